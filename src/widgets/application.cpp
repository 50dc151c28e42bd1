#include "widgets/application.h"

namespace brevant::widgets {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

} // namespace brevant::widgets
