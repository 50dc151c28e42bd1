#include "widgets/application.h"
#include "widgets/errorguard.h"

#include <QLocale>
#include <gtest/gtest.h>

// The GUI tests need no display: they run on the offscreen platform, with
// the program's own Application, which catches nothing: an error that
// escapes a handler into Qt fails the test that raised it.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale::c());
    brevant::widgets::Application app(argc, argv);
    // A message box would block the run: an error no test expects fails the test instead.
    brevant::widgets::setErrorSink([](const QString &message) {
        ADD_FAILURE() << "unexpected error shown: " << message.toStdString();
    });
    return RUN_ALL_TESTS();
}
