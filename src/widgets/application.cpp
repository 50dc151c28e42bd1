#include "widgets/application.h"

#include "widgets/busycursor.h"
#include "widgets/errorguard.h"

namespace brevant::widgets {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    installBusyCursor();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace brevant::widgets
