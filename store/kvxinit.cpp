// Defaults of every store, at start-up and on RESET. Only the fields listed
// here are set: file names, the DEBUG VECTOR switch, the data-present flag,
// the entries of the varied list, data, basis elements, caches and open
// files keep what they hold. The large arrays are never touched here, so
// they stay untouched static storage until a calculation uses them.
#include "store/names.h"
#include "store/stores.h"

// Values that hold from program start until a command changes them and that
// RESET leaves alone: a spectrum's SERIES weight starts at 1 (the default of
// WEIGHT), so a series given without SERIES WEIGHT still counts in the fit.
void kvxstart() {
    for (int s = 1; s <= MXSPEC; ++s) expdat.weight(s) = 1.0;
}

void kvxinit() {
    mulcomp.nspectra = 1;
    mulcomp.ncomps = 1;
    for (int t = 1; t <= MXSITE; ++t)
        for (int s = 1; s <= MXSPEC; ++s)
            for (int j = 1; j <= 5; ++j) mulcomp.bsindx(j, s, t) = 0;
    mulcomp.nbasis = 0;
    for (int b = 1; b <= MXBASIS; ++b) mulcomp.bsmade(b) = {};

    stdio.inunit = 5;
    stdio.echunit = 6;
    stdio.outunit = 6;
    filcom.ncmdf = 0;

    for (int t = 1; t <= MXSITE; ++t) {
        for (int s = 1; s <= MXSPEC; ++s) {
            for (int k = 1; k <= MXFPRM; ++k) {
                parms.prmval(k, s, t) = 0.0;
                parms.ivslot(k, s, t) = 0;
            }
            parms.prmval(pc::SITEWG, s, t) = 1.0;
            parms.prmval(pc::CGTOL, s, t) = 1.0e-4;
            parms.prmval(pc::SHIFTR, s, t) = 0.1;
            parms.prmval(pc::WEIGHT, s, t) = 1.0;
            for (int k = 1; k <= MXIPRM; ++k) parms.iprval(k, s, t) = 0;
            parms.iprval(pc::ITYPE, s, t) = 1;
            parms.iprval(pc::NORT, s, t) = 1;
            parms.iprval(pc::LEMX, s, t) = 8;
            parms.iprval(pc::LOMX, s, t) = 5;
            parms.iprval(pc::KMX, s, t) = 4;
            parms.iprval(pc::MMX, s, t) = 2;
            parms.iprval(pc::IPNMX, s, t) = 2;
        }
        parms.reclev(t) = 0;
    }
    parms.nvary = 0;
    parms.nser = 0;
    parms.nsrset = 0;
    parms.idebug = 0;
    parms.iunif = 0;
    parms.srtol = 0.001;
    parms.srstep = 0.05;

    eprprm.lstep = 1;
    eprprm.kstep = 1;
    eprprm.iexpok = 0;
    eprprm.ivalok = 0;

    expdat.ndread = 0;
    expdat.nptall = 0;
    expdat.nptot2 = 0;

    mindexo.mptro(1) = 1;
    mindexo.ibload = 0;
    mindexd.mptrd(1) = 1;

    lmcom.ftol = 1.0e-6;
    lmcom.gtol = 1.0e-8;
    lmcom.xtol = 1.0e-6;
    lmcom.bound = 100.0;
    lmcom.maxfun = 100;
    lmcom.maxitr = 10;
    lmcom.maxfit = 1;
    lmcom.itrace = 0;
}
