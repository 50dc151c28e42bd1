/*
 * Gives the menu's working screens as plain forms, read from the program-wide window references,
 * so each is null until the program creates that window and again after it releases it.
 */
#include "app/screens.h"

#include "account/u_wAdministrareCont.h"
#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wLimitaCreditare.h"
#include "account/u_wRestDePlata.h"
#include "orders/u_wCmdB2B.h"

namespace brevant::screens {

widgets::Form *orders() { return wCmdB2B; }
widgets::Form *remainingToPay() { return wRestDePlata; }
widgets::Form *creditLimit() { return wLimitaCreditare; }
widgets::Form *accountAdministration() { return wAdministrareCont; }
widgets::Form *documentsInPeriod() { return wDocumenteInPerioada; }

} // namespace brevant::screens
