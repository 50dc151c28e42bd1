#pragma once

#include <QApplication>

namespace brevant::widgets {

// The program's QApplication. Errors are caught where each handler is wired
// (errorguard.h), never here: Qt's GUI libraries do not clean up when an
// exception passes through them, so one caught after crossing Qt's frames
// has already leaked or half-undone what Qt was doing with the event.
// Blocking database and report service calls show the wait cursor.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
};

} // namespace brevant::widgets
