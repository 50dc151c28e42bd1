// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a window. With BREVANT_EXIT_AFTER_PAINT it ends once the
// window has painted; "--version" ends it before anything of Qt starts.

#include "app/firstpaint.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("start_minimal");
        return 0;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(384, 555); // the menu's size: as many pixels to paint
    brevant::ExitAfterFirstPaint::installIfAsked(&window);
    window.show();
    return app.exec();
}
