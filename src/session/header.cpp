/*
 * Hands the shared widget helpers lambdas that read the session when they are called, so a
 * screen's header and list heading follow whichever supplier and firm the login chose.
 */
#include "session/header.h"

#include "session/u_dmCon.h"
#include "widgets/gridlink.h"
#include "widgets/gridmenu.h"
#include "widgets/style.h"

#include <QLabel>

namespace brevant::session {

void styleScreenHeader(const TdmCon &con, QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier)
{
    widgets::styleHeader(window, titles, supplier, [&con] { return con.glB2B_furnizor; });
}

void describeList(const TdmCon &con, widgets::GridLink &link, const QLabel *title, std::function<QString()> period)
{
    // Captures con by reference, so the session must outlive the grid; period is called only when
    // it is set, else heading.period keeps its default.
    link.menu()->setHeading([&con, title, period = std::move(period)] {
        widgets::ListHeading heading;
        heading.title = title->text();
        heading.supplier = con.glB2B_furnizor;
        heading.firm = con.glB2B_client;
        if (period)
            heading.period = period();
        return heading;
    });
}

} // namespace brevant::session
