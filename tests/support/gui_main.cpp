// main() of the GUI test programs: one QApplication (offscreen platform)
// for all tests, and an error sink that fails no test by itself but lets
// tests read what the user would have been shown.
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    brevant::widgets::Application app(argc, argv);
    // A test that expects messages installs its own recorder; any other
    // message fails the test instead of opening a box nobody will close.
    brevant::widgets::setErrorSink([](const QString &m) { ADD_FAILURE() << "unexpected message: " << m.toStdString(); });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
