#pragma once

#include <QApplication>

namespace brevant::widgets {

// The program's QApplication: an error that still escapes an event handler
// or a slot is shown through the error sink and the event loop goes on;
// blocking database and report service calls show the wait cursor.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace brevant::widgets
