/*
 * Keeps window geometry and grid column layouts in one INI file through QSettings. The file path
 * is process-wide state set by setLayoutFile; while it is empty every save, restore and forget
 * returns at once. Windows are stored under "windows/" by object name, or class name when unnamed;
 * grids under "grids/" by the caller's key. Each call opens the file anew, so only setting the
 * file must come first.
 */
#include "widgets/layoutstore.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace brevant::widgets {

namespace {

// Function-local static: empty until setLayoutFile, and empty means storing is off.
QString &fileName()
{
    static QString name;
    return name;
}

// Unnamed windows of one class share a key, and so one stored geometry.
QString windowKey(const QWidget *window)
{
    const QString name =
        window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
    return QStringLiteral("windows/") + name;
}

} // namespace

void setLayoutFile(const QString &path) { fileName() = path; }
QString layoutFile() { return fileName(); }

QString defaultLayoutFile()
{
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/brevant/layout.ini"));
}

void saveWindowLayout(const QWidget *window)
{
    if (fileName().isEmpty() || !window)
        return;
    QSettings settings(fileName(), QSettings::IniFormat);
    // geometry() is the inner area without the frame, which setGeometry takes back in restore.
    settings.setValue(windowKey(window) + QStringLiteral("/geometry"), window->geometry());
}

void restoreWindowLayout(QWidget *window)
{
    if (fileName().isEmpty() || !window)
        return;
    const QSettings settings(fileName(), QSettings::IniFormat);
    QRect kept = settings.value(windowKey(window) + QStringLiteral("/geometry")).toRect();
    // Nothing stored gives an invalid rectangle, and the window keeps its default place.
    if (!kept.isValid() || kept.isEmpty())
        return;
    // E.g. a kept 1600x1000 window whose centre lies on no screen, with a primary area of
    // 1280x1024, becomes 1280x1000 placed 20,40 from that area's top-left.
    if (!QGuiApplication::screenAt(kept.center())) {
        // Its screen is gone: the same size, on the primary screen.
        const QScreen *primary = QGuiApplication::primaryScreen();
        const QRect available = primary ? primary->availableGeometry() : QRect();
        if (available.isValid()) {
            kept.setSize(kept.size().boundedTo(available.size()));
            kept.moveTopLeft(available.topLeft() + QPoint(20, 40));
        }
    }
    window->setGeometry(kept);
}

void saveGridLayout(const QString &key, const QHeaderView *header, const QStringList &fields)
{
    if (fileName().isEmpty() || !header)
        return;
    QSettings settings(fileName(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("grids/") + key);
    // The fields are stored so that restore can tell the columns are the same.
    settings.setValue(QStringLiteral("fields"), fields);
    QStringList widths, order;
    for (int i = 0; i < header->count(); ++i) {
        // Widths go by logical index, order by visual position: order[v] is the logical column
        // shown at position v.
        widths << QString::number(header->sectionSize(i));
        order << QString::number(header->logicalIndex(i));
    }
    settings.setValue(QStringLiteral("widths"), widths);
    settings.setValue(QStringLiteral("order"), order);
}

bool restoreGridLayout(const QString &key, QHeaderView *header, const QStringList &fields)
{
    if (fileName().isEmpty() || !header)
        return false;
    QSettings settings(fileName(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("grids/") + key);
    // A layout kept for another set of columns is not applied; false leaves the caller's specified
    // widths.
    if (settings.value(QStringLiteral("fields")).toStringList() != fields)
        return false;
    const QStringList widths = settings.value(QStringLiteral("widths")).toStringList();
    const QStringList order = settings.value(QStringLiteral("order")).toStringList();
    const int count = header->count();
    if (widths.size() != count || order.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        header->resizeSection(i, std::clamp(widths[i].toInt(), 8, 4000));
    // Positions fill left to right, so a column moved into place is not disturbed by later moves;
    // out-of-range entries are skipped.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = order[visual].toInt();
        if (logical >= 0 && logical < count)
            header->moveSection(header->visualIndex(logical), visual);
    }
    return true;
}

void forgetGridLayout(const QString &key)
{
    if (fileName().isEmpty())
        return;
    QSettings settings(fileName(), QSettings::IniFormat);
    // Removing the group drops fields, widths and order together.
    settings.remove(QStringLiteral("grids/") + key);
}

} // namespace brevant::widgets
