// FIT: reads the least-squares settings from its keywords and runs the fit
// driver until a run converges or MAXFIT runs are done.
#include <cmath>
#include <string>

#include "fit/fit.h"
#include "interp/interp.h"
#include "store/fmt.h"

namespace {

constexpr int NKEY = 9;
// The position in this table is the key number fitc acts on: 1 to 7 take a value, 8 and 9 stand
// alone. Entries are padded to eight characters so that comparing up to eight never reads past
// their end.
const char* const KEYWRD[NKEY] = {"FTOL    ", "GTOL    ", "XTOL    ", "BOUND   ", "MAXFUN  ",
                                  "MAXITR  ", "MAXFIT  ", "TRACE   ", "JACOBI  "};

// Truncation toward zero, held within the range of the counter.
int truncate(double v) {
    // Only NaN is unequal to itself. It and out-of-range values are caught first because
    // converting them to int is undefined: 3e9 gives 2147483647, -2.7 gives -2.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483647.0) return -2147483647;
    return static_cast<int>(v);
}

}  // namespace

void fitc(line80& line) {
    bool sizeonly = false;
    if (!prmsok(6, &sizeonly)) {
        // a space beyond the working tables has been named with its limit
        if (!sizeonly) fmt::write(6, "(\"*** Initial parameter values are required before\",\" a fit ***\")");
        return;
    }
    // Each spectrum must share the basis of spectrum 1 for the same component; bases may differ
    // between components.
    for (int c = 1; c <= mulcomp.ncomps; ++c) {
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            if (mulcomp.bsindx(1, s, c) != mulcomp.bsindx(1, 1, c)) {
                fmt::listw(6, {"Error, multiple basis sets not allowed"});
                fmt::listw(6, {"except for different sites."});
                return;
            }
        }
    }

    std::string token;
    int lth = 0;
    for (;;) {
        gettkn(line, token, lth);
        if (lth == 0) break;
        if (lth > 8) lth = 8;
        token.resize(static_cast<std::size_t>(lth));
        touppr(token, lth);
        int key = 0;
        // Keywords may be shortened, and the first entry that begins with the word wins: MAX or
        // MAXF selects MAXFUN, and MAXFIT needs at least MAXFI.
        for (int k = 1; k <= NKEY && key == 0; ++k)
            if (std::string(KEYWRD[k - 1], static_cast<std::size_t>(lth)) == token) key = k;
        if (key == 0) {
            fmt::write(6, "(\"*** Unrecognized FIT keyword: '\",a,\"' ***\")", {token});
            return;
        }
        if (key <= 7) {
            std::string value;
            int vl = 0;
            gettkn(line, value, vl);
            if (vl == 0) {
                fmt::write(6, "(\"*** No value given for '\",a,\"' ***\")", {KEYWRD[key - 1]});
                return;
            }
            double v = 0.0;
            // A bad number leaves its setting unchanged and reading goes on, while a missing value
            // ends the command before any run. Settings already read stay in force either way.
            if (!ftoken(value, vl, v)) {
                fmt::write(6, "(\"*** Numeric value expected: '\",a,\"' ***\")", {value.substr(0, vl)});
                continue;
            }
            switch (key) {
                case 1: lmcom.ftol = v; break;
                case 2: lmcom.gtol = v; break;
                case 3: lmcom.xtol = v; break;
                case 4: lmcom.bound = v; break;
                case 5: lmcom.maxfun = truncate(v); break;
                case 6: lmcom.maxitr = truncate(v); break;
                case 7: lmcom.maxfit = truncate(v); break;
            }
        } else if (key == 8) {
            if (stdio.outunit == 6) {
                fmt::write(6, "(\"*** A log file must be opened before using TRACE ***\")");
                lmcom.itrace = 0;
            } else {
                lmcom.itrace = 1;
            }
        } else {
            lmcom.ijacob = 1;
        }
    }

    int runs = 0;
    // One run is made even when MAXFIT is 0. With MAXFIT 3, info 5 and then 2 ends after two runs.
    do {
        fitp();
        ++runs;
    } while (runs < lmcom.maxfit && !(lmcom.info >= 1 && lmcom.info <= 3));
}
