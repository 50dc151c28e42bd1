/*
 * Constructing the application calls installWaitWindow as soon as the QApplication base exists.
 */
#include "widgets/application.h"

#include "widgets/waitwindow.h"

namespace brevant::widgets {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { installWaitWindow(); }

} // namespace brevant::widgets
