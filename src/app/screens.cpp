#include "app/screens.h"

#include "orders/u_wCmdB2B.h"

namespace brevant::screens {

ui::Form *orders() { return wCmdB2B; }
ui::Form *remainingToPay() { return nullptr; }
ui::Form *creditLimit() { return nullptr; }
ui::Form *accountAdministration() { return nullptr; }
ui::Form *documentsInPeriod() { return nullptr; }

} // namespace brevant::screens
