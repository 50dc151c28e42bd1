#include "app/screens.h"

namespace brevant::screens {

ui::Form *orders() { return nullptr; }
ui::Form *remainingToPay() { return nullptr; }
ui::Form *creditLimit() { return nullptr; }
ui::Form *accountAdministration() { return nullptr; }
ui::Form *documentsInPeriod() { return nullptr; }

} // namespace brevant::screens
