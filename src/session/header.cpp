#include "session/header.h"

#include "session/u_dmCon.h"
#include "widgets/style.h"

namespace brevant::session {

void styleScreenHeader(QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier)
{
    widgets::styleHeader(window, titles, supplier, [] { return dmCon ? dmCon->glB2B_furnizor : QString(); });
}

} // namespace brevant::session
