#include "app/firstpaint.h"
#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "core/error.h"
#include "desktop/config.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"
#include "widgets/layoutstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

struct Options {
    QCommandLineOption help;
    QCommandLineOption version;
};

Options describe(QCommandLineParser &parser)
{
    // "-platform" stays one word, not the letters -p -l -a ... (one of them could read as -h or -v).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral(
            "Comenzi B2B la furnizorii firmei.\n\nConfiguratia: %1\n(chei si variabile de mediu: man brevant)")
            .arg(QDir::toNativeSeparators(brevant::desktop::Config::defaultPath())));
    return {parser.addHelpOption(), parser.addVersionOption()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("brevant"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVANT_VERSION));

    // Help and version are answered before any platform plugin loads: they
    // need neither a display nor a database. Qt's own options (-platform,
    // -style, ...) are unknown here; the QApplication takes them out below.
    // A QCoreApplication is made only for the help, which names the program
    // through it: every other start goes on without building one in vain.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QCommandLineParser parser;
        const Options options = describe(parser);
        parser.parse(arguments);
        if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
            QCoreApplication early(argc, argv);
            if (parser.isSet(options.help))
                parser.showHelp(0);
            parser.process(early); // lists Qt's options too, and exits
        }
        if (parser.isSet(options.version))
            parser.showVersion();
    }

    brevant::widgets::Application app(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    parser.process(app); // an unknown option ends the program with its message
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(
            stderr, "%s\n",
            qPrintable(QStringLiteral("brevant: argument necunoscut: %1").arg(parser.positionalArguments().first())));
        return 1;
    }

    std::optional<brevant::desktop::Config> config;
    // Without a readable configuration the program cannot reach any database.
    if (!brevant::widgets::guarded([&] { config = brevant::desktop::Config::load(); }))
        return 1;
    for (const QString &warning : config->warnings)
        qWarning("%s", qUtf8Printable(warning));
    // Window places and grid columns as the user left them last time.
    brevant::widgets::setLayoutFile(brevant::widgets::defaultLayoutFile());
    // A module or window that cannot be built says why instead of ending the program silently.
    std::optional<brevant::Program> program;
    if (!brevant::widgets::guarded([&] { program.emplace(*config); }))
        return 1;
    brevant::ExitAfterFirstPaint::installIfAsked(brevant::wMenuB2Bvrd);
    brevant::wMenuB2Bvrd->show();
    return app.exec();
}
