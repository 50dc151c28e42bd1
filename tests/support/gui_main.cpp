// main() of the GUI test programs: one QApplication (offscreen platform)
// for all tests, and an error sink that fails no test by itself but lets
// tests read what the user would have been shown.
#include "ui/application.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    brevant::ui::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
