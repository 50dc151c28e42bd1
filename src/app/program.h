#pragma once

#include "desktop/config.h"

#include <memory>

namespace brevant {

class TdmCon;
class TdmB2B;
class TwMenuB2Bvrd;
class TmLoginB2B;
class TwCmdB2B;
class TwRestDePlata;
class TwLimitaCreditare;
class TmArticolCautaB2B;
class TwSchimbaParolaU;
class TfmxProcedures;
class TwConfirm;
class TwAdministrareCont;
class TwDocumenteInPerioada;

// The program's modules and windows. Each exists once for the whole run and
// is reached through its program-wide reference (dmCon, wMenuB2Bvrd, ...).
// They are created in a fixed order and released in the reverse order; each
// is handed the modules it uses (the login dialog's queries name dmCon's
// connections), and one that uses a module made after it gets that module's
// owner below.
class Program {
public:
    explicit Program(const desktop::Config &config);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

private:
    std::unique_ptr<TdmCon> dmCon_;
    std::unique_ptr<TdmB2B> dmB2B_;
    std::unique_ptr<TwMenuB2Bvrd> wMenuB2Bvrd_;
    std::unique_ptr<TmLoginB2B> mLoginB2B_;
    std::unique_ptr<TwCmdB2B> wCmdB2B_;
    std::unique_ptr<TwRestDePlata> wRestDePlata_;
    std::unique_ptr<TwLimitaCreditare> wLimitaCreditare_;
    std::unique_ptr<TmArticolCautaB2B> mArticolCautaB2B_;
    std::unique_ptr<TwSchimbaParolaU> wSchimbaParolaU_;
    std::unique_ptr<TfmxProcedures> fmxProcedures_;
    std::unique_ptr<TwConfirm> wConfirm_;
    std::unique_ptr<TwAdministrareCont> wAdministrareCont_;
    std::unique_ptr<TwDocumenteInPerioada> wDocumenteInPerioada_;
};

} // namespace brevant
