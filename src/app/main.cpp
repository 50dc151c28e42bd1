#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "core/error.h"
#include "desktop/config.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include <optional>

int main(int argc, char *argv[])
{
    brevant::widgets::Application app(argc, argv);
    std::optional<brevant::desktop::Config> config;
    // Without a readable configuration the program cannot reach any database.
    if (!brevant::widgets::guarded([&] { config = brevant::desktop::Config::load(); }))
        return 1;
    for (const QString &warning : config->warnings)
        qWarning("%s", qUtf8Printable(warning));
    // A module or window that cannot be built says why instead of ending the program silently.
    std::optional<brevant::Program> program;
    if (!brevant::widgets::guarded([&] { program.emplace(*config); }))
        return 1;
    brevant::wMenuB2Bvrd->show();
    return app.exec();
}
