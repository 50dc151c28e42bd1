#pragma once

#include <QString>
#include <QStringList>

class QHeaderView;
class QWidget;

namespace brevant::widgets {

// Window places and sizes and grid column layouts, kept in one INI file of
// the user's. Until the program names the file, nothing is kept or restored.
void setLayoutFile(const QString &path);
QString layoutFile();
// The file in the user's XDG configuration folder.
QString defaultLayoutFile();

// A window's place and size as last left; one on a screen that is gone
// opens on the primary screen. Keyed by the window's object name.
void saveWindowLayout(const QWidget *window);
void restoreWindowLayout(QWidget *window);

// A grid's column widths and order, kept for one set of columns (`fields`):
// when the grid's columns change, the kept layout no longer applies.
void saveGridLayout(const QString &key, const QHeaderView *header, const QStringList &fields);
bool restoreGridLayout(const QString &key, QHeaderView *header, const QStringList &fields);
void forgetGridLayout(const QString &key);

} // namespace brevant::widgets
