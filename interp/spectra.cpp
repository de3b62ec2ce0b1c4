// SPECTRA and COMPONENTS: the number of spectra in the series and of sites
// (components) in each spectrum. Messages go to the terminal only.
#include <string>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/stores.h"

void spectra(line80& line) {
    std::string tk;
    int lth;
    int n;
    gettkn(line, tk, lth);
    if (lth == 0) {
        fmt::listw(6, {"Number of spectra expected"});
        return;
    }
    // a count below 1 would leave every loop over the spectra empty
    if (!itoken(tk, lth, n) || n < 1) {
        fmt::write(6, "(\"*** number of spectra expected: '\",a,\"' ***\")", {tk});
        return;
    }
    if (n > MXSPEC) {
        fmt::write(6, "(\"*** Maximum of '\",i2,\"' spectra allowed ***\")", {MXSPEC});
        n = MXSPEC;
    }
    mulcomp.nspectra = n;
}

void comps(line80& line) {
    std::string tk;
    int lth;
    int n;
    gettkn(line, tk, lth);
    if (lth == 0) {
        fmt::listw(6, {"Number of components expected"});
        return;
    }
    if (!itoken(tk, lth, n) || n < 1) {
        fmt::write(6, "(\"*** number of components expected: '\",a,\"' ***\")", {tk});
        return;
    }
    // every per-site store has two slots: a larger count is clamped
    if (n > MXSITE) {
        fmt::write(6, "(\"*** Maximum of '\",i2,\"' components allowed ***\")", {MXSITE});
        n = MXSITE;
    }
    mulcomp.ncomps = n;
}
