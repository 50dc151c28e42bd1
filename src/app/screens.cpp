#include "app/screens.h"

#include "orders/u_wCmdB2B.h"

namespace brevant::screens {

widgets::Form *orders() { return wCmdB2B; }
widgets::Form *remainingToPay() { return nullptr; }
widgets::Form *creditLimit() { return nullptr; }
widgets::Form *accountAdministration() { return nullptr; }
widgets::Form *documentsInPeriod() { return nullptr; }

} // namespace brevant::screens
