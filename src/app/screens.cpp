#include "app/screens.h"

#include "account/u_wAdministrareCont.h"
#include "orders/u_wCmdB2B.h"

namespace brevant::screens {

widgets::Form *orders() { return wCmdB2B; }
widgets::Form *remainingToPay() { return nullptr; }
widgets::Form *creditLimit() { return nullptr; }
widgets::Form *accountAdministration() { return wAdministrareCont; }
widgets::Form *documentsInPeriod() { return nullptr; }

} // namespace brevant::screens
