#include "app/program.h"

#include "account/u_wAdministrareCont.h"
#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wLimitaCreditare.h"
#include "account/u_wRestDePlata.h"
#include "account/u_wSchimbaParolaU.h"
#include "app/u_wMenuB2B_vrd.h"
#include "orders/u_dmB2B.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wCmdB2B.h"
#include "orders/u_wConfirm.h"
#include "reports/u_fmxProcedures.h"
#include "session/u_dmCon.h"
#include "session/u_mLoginB2B.h"

#include <utility>

namespace brevant {
namespace {

// Creates one program object and publishes it under its program-wide reference.
template <typename T, typename... Args>
void create(std::unique_ptr<T> &owner, T *&reference, Args &&...args)
{
    owner = std::make_unique<T>(std::forward<Args>(args)...);
    reference = owner.get();
}

// Withdraws the reference before the object goes, so nothing reaches a dead one.
template <typename T>
void release(std::unique_ptr<T> &owner, T *&reference)
{
    reference = nullptr;
    owner.reset();
}

} // namespace

Program::Program(const desktop::Config &config)
{
    create(dmCon_, dmCon, config);
    TdmCon &con = *dmCon_;
    create(dmB2B_, dmB2B, con);
    // The menu is the first window and the main one; every other window is
    // created hidden. A window that uses one made after it gets its owner.
    create(
        wMenuB2Bvrd_, wMenuB2Bvrd, con,
        MenuWindows{mLoginB2B_, wCmdB2B_, wRestDePlata_, wLimitaCreditare_, wAdministrareCont_, wDocumenteInPerioada_});
    create(mLoginB2B_, mLoginB2B, con);
    create(wCmdB2B_, wCmdB2B, con, *dmB2B_, mArticolCautaB2B_, wConfirm_);
    create(wRestDePlata_, wRestDePlata, con, fmxProcedures_);
    create(wLimitaCreditare_, wLimitaCreditare, con);
    create(mArticolCautaB2B_, mArticolCautaB2B, con);
    create(wSchimbaParolaU_, wSchimbaParolaU, con);
    create(fmxProcedures_, fmxProcedures, con);
    create(wConfirm_, wConfirm);
    create(wAdministrareCont_, wAdministrareCont, con, *wSchimbaParolaU_);
    create(wDocumenteInPerioada_, wDocumenteInPerioada, con, *fmxProcedures_);
}

Program::~Program()
{
    release(wDocumenteInPerioada_, wDocumenteInPerioada);
    release(wAdministrareCont_, wAdministrareCont);
    release(wConfirm_, wConfirm);
    release(fmxProcedures_, fmxProcedures);
    release(wSchimbaParolaU_, wSchimbaParolaU);
    release(mArticolCautaB2B_, mArticolCautaB2B);
    release(wLimitaCreditare_, wLimitaCreditare);
    release(wRestDePlata_, wRestDePlata);
    release(wCmdB2B_, wCmdB2B);
    release(mLoginB2B_, mLoginB2B);
    release(wMenuB2Bvrd_, wMenuB2Bvrd);
    release(dmB2B_, dmB2B);
    release(dmCon_, dmCon);
}

} // namespace brevant
