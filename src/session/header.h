#pragma once

#include <initializer_list>

class QLabel;
class QWidget;

namespace brevant {
class TdmCon;
}

namespace brevant::session {

// Styles a screen's header (title labels, supplier label) and shows the
// chosen supplier's name in it each time the screen is shown.
void styleScreenHeader(const TdmCon &con, QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier);

} // namespace brevant::session
