// A fit the way its users judge one: a spectrum that the program calculated
// at known values (a slow-motion nitroxide, one 2D spectrum, IEXP 3, 32 x 32
// points) is written to its ".fit" file, read back as the data, and fitted
// from a start away from the known values. Run through the command layer in
// the current folder; shared by the test and the benchmark.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "store/names.h"
#include "store/stores.h"

namespace recovery {

struct varied {
    const char* name;  // parameter name as VARY takes it
    double truth;      // value the data were calculated with
    double start;      // start of the fit
    const char* keys;  // VARY keywords
};

struct result {
    int info = 0, iter = 0;
    std::vector<double> x, err;  // final values and reported uncertainties
};

// a number as a command token (the reader takes ten digits at most)
inline std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

inline void command(const std::string& text) {
    line80 line;
    line.set(text);
    docmd(line);
}

inline void setup(double cgtol) {
    kvxinit();
    for (const char* c : {"let gxx,gyy,gzz = 2.0089,2.0061,2.0027", "let axx,ayy,azz = 5.6,5.3,33.8",
                          "let in2,b0 = 2,3400", "let t2edi = 6.5", "let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2",
                          "let nstep = 200", "let rbar,n,nxy = 7.4,0.2,0", "let gib = 0.6", "let c20 = 1.2",
                          "series iexp 3", "series icomb 1", "series npt1 32", "series npt2 32",
                          "series init1 0", "series stept1 8", "series init2 0", "series stept2 8",
                          "series tfix 50", "series weight 1"})
        command(c);
    command("let cgtol = " + num(cgtol));
    command("basis");
}

// Calculates the data at the known values and fits the varied parameters back.
inline result run(double cgtol, const std::vector<varied>& vary) {
    setup(cgtol);
    command("fit");  // nothing varied, no data: the calculation into simu1.fit
    std::remove("dat.spc");
    std::rename("simu1.fit", "dat.spc");
    command("data dat noshift");
    for (const varied& v : vary) {
        command(std::string("let ") + v.name + " = " + num(v.start));
        command(std::string("vary ") + v.name + " " + v.keys);
    }
    command("fit maxitr 30");
    result r;
    r.info = lmcom.info;
    r.iter = parms.iter;
    for (int k = 1; k <= parms.nvary; ++k) {
        r.x.push_back(lmcom.xvary(k));
        r.err.push_back(parms.vrerr(k));
    }
    return r;
}

}  // namespace recovery
