#include "widgets/application.h"

#include "widgets/busycursor.h"

namespace brevant::widgets {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { installBusyCursor(); }

} // namespace brevant::widgets
