/*
 * A QApplication whose every event delivery runs inside guarded.
 */
#include "ui/application.h"

#include "ui/errorguard.h"

namespace brevant::ui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // handled stays false unless notify returns normally.
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace brevant::ui
