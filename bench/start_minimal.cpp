// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a window. With BREVANT_EXIT_AFTER_PAINT it ends once the
// window has painted; "--version" ends it before anything of Qt starts.
// With "--text" the window shows one line of text: the fonts' first set-up,
// which any window with text pays and an empty one does not, is then on
// this side too.

#include "app/firstpaint.h"

#include <QApplication>
#include <QLabel>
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
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("Comenzi B2B"), &window))->move(20, 20);
    brevant::ExitAfterFirstPaint::installIfAsked(&window);
    window.show();
    return app.exec();
}
