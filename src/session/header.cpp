#include "session/header.h"

#include "session/u_dmCon.h"
#include "widgets/style.h"

namespace brevant::session {

void styleScreenHeader(const TdmCon &con, QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier)
{
    widgets::styleHeader(window, titles, supplier, [&con] { return con.glB2B_furnizor; });
}

} // namespace brevant::session
