#include "app/program.h"

#include "app/u_wMenuB2B_vrd.h"
#include "orders/u_dmB2B.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wCmdB2B.h"
#include "orders/u_wConfirm.h"
#include "reports/u_fmxProcedures.h"
#include "session/u_dmCon.h"
#include "session/u_mLoginB2B.h"

namespace brevant {

Program::Program(const desktop::Config &config)
{
    dmCon = (dmCon_ = std::make_unique<TdmCon>(config)).get();
    dmB2B = (dmB2B_ = std::make_unique<TdmB2B>()).get();
    // The menu is the first window and the main one; every other window is created hidden.
    wMenuB2Bvrd = (wMenuB2Bvrd_ = std::make_unique<TwMenuB2Bvrd>()).get();
    mLoginB2B = (mLoginB2B_ = std::make_unique<TmLoginB2B>()).get();
    wCmdB2B = (wCmdB2B_ = std::make_unique<TwCmdB2B>()).get();
    mArticolCautaB2B = (mArticolCautaB2B_ = std::make_unique<TmArticolCautaB2B>()).get();
    fmxProcedures = (fmxProcedures_ = std::make_unique<TfmxProcedures>()).get();
    wConfirm = (wConfirm_ = std::make_unique<TwConfirm>()).get();
}

Program::~Program()
{
    wConfirm = nullptr;
    wConfirm_.reset();
    fmxProcedures = nullptr;
    fmxProcedures_.reset();
    mArticolCautaB2B = nullptr;
    mArticolCautaB2B_.reset();
    wCmdB2B = nullptr;
    wCmdB2B_.reset();
    mLoginB2B = nullptr;
    mLoginB2B_.reset();
    wMenuB2Bvrd = nullptr;
    wMenuB2Bvrd_.reset();
    dmB2B = nullptr;
    dmB2B_.reset();
    dmCon = nullptr;
    dmCon_.reset();
}

} // namespace brevant
