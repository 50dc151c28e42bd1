#include "account/overduechart.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace brevant::account {

namespace {

using Make = QWidget *(*)(QWidget *);
using Draw = void (*)(QWidget *, const OverdueAnalysis *);

struct Module {
    Make make = nullptr;
    Draw draw = nullptr;
    QString failure; // why no place had it, when none had
};

// Where the module is: beside an installed program, in its library folder;
// else where it was built, for the program and the tests run in the build tree.
QStringList modulePlaces()
{
    const QString file = QStringLiteral(BREVANT_OVERDUE_CHART_FILE);
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/" BREVANT_MODULE_DIR_FROM_PROGRAM "/") + file,
            QStringLiteral(BREVANT_OVERDUE_CHART_BUILT_DIR "/") + file};
}

// Opened once, on the first chart; kept open for the rest of the run.
const Module &module()
{
    static const Module opened = [] {
        QStringList reasons;
        for (const QString &place : modulePlaces()) {
            QLibrary library(place);
            if (!library.load()) {
                reasons << library.errorString();
                continue;
            }
            Module m{reinterpret_cast<Make>(library.resolve(BREVANT_OVERDUE_CHART_MAKE)),
                     reinterpret_cast<Draw>(library.resolve(BREVANT_OVERDUE_CHART_DRAW)),
                     {}};
            if (m.make && m.draw)
                return m;
            reasons << library.errorString();
            library.unload();
        }
        return Module{nullptr, nullptr, reasons.join(QStringLiteral("; "))};
    }();
    if (!opened.make)
        throw Error(QStringLiteral("Graficul nu poate fi afisat: modulul %1 lipseste sau este deteriorat (%2).")
                        .arg(QStringLiteral(BREVANT_OVERDUE_CHART_FILE), opened.failure));
    return opened;
}

} // namespace

QWidget *makeOverdueChart(QWidget *parent) { return module().make(parent); }

void drawOverdueChart(QWidget *view, const OverdueAnalysis &analysis) { module().draw(view, &analysis); }

} // namespace brevant::account
