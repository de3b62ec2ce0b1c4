// STATUS: the settings that govern the next fit or search, the varied
// parameters, the basis truncation of the working set and the deviation of
// the last fit. The command loop always passes the terminal.
#include <cmath>
#include <string>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/stores.h"

void statc(int unit) {
    fmt::write(unit, "(/,2x,\"FIT parameters : \")");
    fmt::write(unit, "(5x,\"xtol = \",1p,e8.1,3x,\"ftol = \",1p,e8.1,3x,\"gtol = \",1p,e8.1)",
               {lmcom.xtol, lmcom.ftol, lmcom.gtol});
    fmt::write(unit, "(5x,\"maximum iterations = \",i2)", {lmcom.maxitr});
    fmt::write(unit, "(5x,\"maximum function evaluations = \",i3)", {lmcom.maxfun});
    fmt::write(unit, "(5x,\"initial step bound in parameter search = \",f8.1)", {lmcom.bound});

    fmt::write(unit, "(/,2x,\"SEARCH parameters : \")");
    fmt::write(unit,
               "(5x,\"tol = \",1p,e8.1,3x,\"step = \",1p,e8.1,3x,\"min = \",1p,e8.1,3x,"
               "\"max = \",1p,e8.1)",
               {parms.srtol, parms.srstep, parms.srmin, parms.srmax});

    if (parms.nvary >= 1) {
        // the count takes as many columns as it has digits
        std::string count = std::to_string(parms.nvary);
        fmt::write(unit, "(/,2x,\"VARY parameters : \",a,\" variables\")", {count});
        fmt::write(unit,
                   "(2x,56(\"-\"),/,6x,\"VARIABLE\",8x,\"VALUE\",10x,\"SCALE\",5x,\"JC STEP\",/,"
                   "2x,56(\"-\"))");
        for (int m = 1; m <= parms.nvary; ++m) {
            fmt::write(unit, "(7x,a6,5x,g14.7,3x,f6.1,5x,1p,e8.1)",
                       {parms.vrname(m).full(), parms.prmval(parms.vrprm(m), 1, 1), parms.vrscl(m),
                        parms.vrstep(m)});
        }
    } else {
        fmt::write(unit, "(/,2x,\"No variables are being varied.\")");
    }

    fmt::write(unit, "(/,2x,\"MTS lemx,lomx,kmx,mmx,ipnmx = \",i3,4(\",\",i2))",
               {eprprm.cival(pc::LEMX), eprprm.cival(pc::LOMX), eprprm.cival(pc::KMX),
                eprprm.cival(pc::MMX), eprprm.cival(pc::IPNMX)});

    // spectrum 1, site 1 without a basis set has no dimensions: shown as 0
    int nb = mulcomp.bsindx(1, 1, 1);
    int ndo = 0;
    int ndd = 0;
    if (nb >= 1 && nb <= MXBASIS) {
        ndo = mulcomp.ndimoss(nb);
        ndd = mulcomp.ndimdss(nb);
    }
    fmt::write(unit, "(2x,\"Dimension of matrix: ndimoss = \",i4,\" ndimdss = \",i4)", {ndo, ndd});

    // without data points there is no deviation yet: shown as 0
    double rms = expdat.nptall > 0 ? parms.resnrm / std::sqrt(static_cast<double>(expdat.nptall)) : 0.0;
    fmt::write(unit, "(/,2x,\"Rms Deviation = \",g14.7,/)", {rms});
}
