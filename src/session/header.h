#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

class QLabel;
class QWidget;

namespace brevant {
class TdmCon;
}
namespace brevant::widgets {
class GridLink;
}

namespace brevant::session {

// Styles a screen's header (title labels, supplier label) and shows the
// chosen supplier's name in it each time the screen is shown.
void styleScreenHeader(const TdmCon &con, QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier);

// What the grid's printed list and proposed file names say of the screen:
// the title label's text, the session's supplier and firm and, where the
// screen has one, its period.
void describeList(const TdmCon &con, widgets::GridLink &link, const QLabel *title,
                  std::function<QString()> period = {});

} // namespace brevant::session
