#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "core/error.h"
#include "desktop/config.h"
#include "ui/application.h"
#include "ui/errorguard.h"

#include <optional>

int main(int argc, char *argv[])
{
    brevant::ui::Application app(argc, argv);
    std::optional<brevant::desktop::Config> config;
    // Without a readable configuration the program cannot reach any database.
    if (!brevant::ui::guarded([&] { config = brevant::desktop::Config::load(); }))
        return 1;
    // A module or window that cannot be built says why instead of ending the program silently.
    std::optional<brevant::Program> program;
    if (!brevant::ui::guarded([&] { program.emplace(*config); }))
        return 1;
    brevant::wMenuB2Bvrd->show();
    return app.exec();
}
