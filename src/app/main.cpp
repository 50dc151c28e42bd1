#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "desktop/config.h"
#include "ui/application.h"

int main(int argc, char *argv[])
{
    brevant::ui::Application app(argc, argv);
    brevant::Program program(brevant::desktop::Config::load());
    brevant::wMenuB2Bvrd->show();
    return app.exec();
}
