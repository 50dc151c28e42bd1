// main() of the GUI test programs: one QApplication of the program's own
// kind on the offscreen platform (it catches nothing: an error that escapes a
// handler into Qt fails the test that raised it), and numbers and dates in
// the C locale whatever the machine's.
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale::c());
    brevant::widgets::Application app(argc, argv);
    // A test that expects messages records them (support/error_recorder.h);
    // any other message fails the test instead of opening a box nobody closes.
    brevant::widgets::setErrorSink(
        [](const QString &message) { ADD_FAILURE() << "unexpected message: " << message.toStdString(); });
    return RUN_ALL_TESTS();
}
