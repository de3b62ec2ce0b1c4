// SEARCH: minimises the deviation between calculated and measured spectra
// along one floating parameter. A one-entry varied list is put in place for
// the objective, the minimum is bracketed inside the permitted range (unless
// START gives the bracket) and narrowed by Brent's method; the best value is
// stored and the list that FIT uses is put back as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "interp/interp.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"

namespace {

// keyword table of the command, 8 characters an entry, matched by prefix
const char* const keywrd[5] = {"TOL     ", "STEP    ", "MIN     ", "MAX     ", "START   "};
enum { KTOL = 1, KSTEP, KMIN, KMAX, KSTART };

int keyword(const std::string& tk) {
    int n = static_cast<int>(tk.size());
    if (n == 0) return 0;
    for (int i = 0; i < 5; ++i)
        if (tk.compare(0, std::string::npos, keywrd[i], static_cast<std::size_t>(n)) == 0) return i + 1;
    return 0;
}

void both(std::string_view layout, const std::vector<fmt::arg>& args) {
    fmt::write(stdio.outunit, layout, args);
    if (stdio.outunit != 6) fmt::write(6, layout, args);
}

// the varied map of the series while the temporary list is in place
farr3<int, MXFPRM, MXSPEC, MXSITE> ixxsv;

// the searched row of the series before the search, put back when it fails
farr2<double, MXSPEC, MXSITE> prmsv;

// stores a value exactly into one entry of row k; any difference from the
// last evaluated value makes its site recalculate, so that the next
// calculation is made at the value stored
void put(int k, int s, int c, double x) {
    if (x != parms.prmval(k, s, c)) parms.reclev(c) = std::min(parms.reclev(c), lpnaa.chglev[k]);
    parms.prmval(k, s, c) = x;
}

bool selected(int s, int c, int is, int ic) { return (is == 0 || is == s) && (ic == 0 || ic == c); }

// the result into the searched entries; without one (v null) their old values
void store(int k, int is, int ic, const double* v) {
    for (int c = 1; c <= mulcomp.ncomps; ++c)
        for (int s = 1; s <= mulcomp.nspectra; ++s)
            if (selected(s, c, is, ic)) put(k, s, c, v ? *v : prmsv(s, c));
}

void restore(int nvsave, int vrsave) {
    parms.nvary = nvsave;
    parms.vrprm(1) = vrsave;
    for (int s = 1; s <= mulcomp.nspectra; ++s)
        for (int c = 1; c <= mulcomp.ncomps; ++c)
            for (int k = 1; k <= MXFPRM; ++k) parms.ivslot(k, s, c) = ixxsv(k, s, c);
}

}  // namespace

void srchc(line80& line) {
    const int ns = mulcomp.nspectra;
    const int nc = mulcomp.ncomps;

    // basis sets: every spectrum and site needs one, and all spectra of a
    // site must share it
    bool ok = true;
    for (int c = 1; c <= nc; ++c)
        for (int s = 1; s <= ns; ++s)
            if (mulcomp.bsindx(1, s, c) == 0) ok = false;
    eprprm.ibasok = ok ? -1 : 0;
    for (int c = 1; c <= nc; ++c) {
        for (int s = 1; s <= ns; ++s) {
            if (mulcomp.bsindx(1, s, c) != mulcomp.bsindx(1, 1, c)) {
                fmt::listw(6, {"Error, multiple basis sets not allowed"});
                fmt::listw(6, {"except for different sites."});
                return;
            }
        }
    }
    if (!ok) {
        both("(/,\"** Basis sets not properly set **\")", {});
        return;
    }

    bool sizeonly = false;
    if (!prmsok(6, &sizeonly)) {
        // a space beyond the working tables has been named with its limit
        if (!sizeonly) fmt::write(6, "(\"*** Initial parameter values are required before\",\" a fit ***\")");
        return;
    }
    // without a complete data series the deviation has no meaning
    if (expdat.nptall <= 0 || !datain()) {
        fmt::write(6, "(\"*** Data are required before a search ***\")");
        return;
    }

    // the parameter
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    if (lth > 6) {
        tk.resize(6);
        lth = 6;
    }
    touppr(tk, lth);
    int code, level;
    ipfind(code, tk, lth, level);
    if (code == 0 || code > MXFPRM) {
        fmt::write(6, "(\"*** '\",a,\"' is not a variable parameter ***\")", {tk});
        return;
    }
    std::string prmid;
    if (code > 0) prmid = lpnaa.fpname[code].full();
    else if (code >= -13) prmid = lpnaa.alias1[-code - 4].full();
    else prmid = lpnaa.alias2[-code - 104].full();

    // the entries searched: all spectra, and all sites or one
    int is, ic;
    indtkn(line, is, ic);
    if (is == -1 && ic == -1) return;  // reported by the index reader
    if (is != 0 && ns > 1) {
        fmt::listw(6, {"Error, search must apply to all spectra."});
        fmt::listw(6, {"Search may apply to one site."});
        return;
    }
    // an index outside the series names no entry of the store
    if (is < 0 || is > ns || ic < 0 || ic > nc) {
        fmt::write(6, "(\"*** Index out of range: (\",i0,\",\",i0,\") ***\")", {is, ic});
        return;
    }

    if (!tcheck(code, prmid, 6)) return;

    const int k = std::abs(code) % 100;
    const int s0 = is == 0 ? 1 : is;
    const int c0 = ic == 0 ? 1 : ic;
    const double v = parms.prmval(k, s0, c0);
    parms.srcur = v;
    parms.srmax = v + 1.0;
    parms.srmin = k == pc::C20 ? 0.01 : v - 1.0;

    bool given = false;
    for (;;) {
        gettkn(line, tk, lth);
        if (lth == 0) break;
        if (lth > 8) {
            tk.resize(8);
            lth = 8;
        }
        touppr(tk, lth);
        int kw = keyword(tk);
        if (kw == 0) {
            fmt::write(6, "(\"*** Unrecognized SEARCH keyword: '\",a,\"' ***\")", {tk});
            return;
        }
        std::string val;
        int vl;
        gettkn(line, val, vl);
        if (vl == 0) {
            fmt::write(6, "(\"*** No value given for '\",a,\"' ***\")", {keywrd[kw - 1]});
            return;
        }
        double x;
        if (!ftoken(val, vl, x)) {
            fmt::write(6, "(\"*** Numeric value expected: '\",a,\"' ***\")", {val});
            continue;
        }
        switch (kw) {
            case KTOL: parms.srtol = x; break;
            case KSTEP: parms.srstep = x; break;
            case KMIN: parms.srmin = x; break;
            case KMAX: parms.srmax = x; break;
            case KSTART:
                parms.srcur = x;
                given = true;
                break;
        }
    }
    if (parms.srmin > v) parms.srmin = v - 1.0;
    if (v > parms.srmax) parms.srmax = v + 1.0;
    // bracketing needs a second start point above the first and inside the
    // range: a step too small to change the value would never leave it
    if (!given && !(parms.srstep > 0.0)) {
        fmt::write(6, "(\"*** SEARCH step must be above 0 ***\")");
        return;
    }
    if (!given && !(v + parms.srstep > v)) {
        fmt::write(6, "(\"*** SEARCH step too small to change the value ***\")");
        return;
    }
    if (!given && !(parms.srmax > v)) {
        fmt::write(6, "(\"*** SEARCH maximum must lie above the value ***\")");
        return;
    }

    // the temporary one-entry list
    const int nvsave = parms.nvary;
    const int vrsave = parms.vrprm(1);
    parms.vrprm(1) = k;
    parms.nvary = 1;
    for (int s = 1; s <= ns; ++s) {
        for (int c = 1; c <= nc; ++c) {
            for (int j = 1; j <= MXFPRM; ++j) {
                ixxsv(j, s, c) = parms.ivslot(j, s, c);
                parms.ivslot(j, s, c) = 0;
            }
            if (selected(s, c, is, ic)) parms.ivslot(k, s, c) = 1;
        }
    }

    // the objective writes every trial value into the store
    for (int s = 1; s <= ns; ++s)
        for (int c = 1; c <= nc; ++c) prmsv(s, c) = parms.prmval(k, s, c);

    double ax, bx, cx;
    int iflag = 1;
    if (!given) {
        both("(/,4x,\"Initial Range  : \",g13.6,2x,g13.6,2x,g13.6)", {parms.srmin, v, parms.srmax});
        double fa, fb, fc;
        ax = v;
        bx = std::min(v + parms.srstep, parms.srmax);
        mnbrak(ax, bx, cx, fa, fb, fc, p1pfun, parms.srmin, parms.srmax, iflag);
        if (iflag < 0) {
            restore(nvsave, vrsave);
            store(k, is, ic, nullptr);
            return;
        }
        both("(4x,\"Search Bracket : \",g13.6,2x,g13.6,2x,g13.6,/,4x,\"Rms Deviation  : \",g13.6,2x,"
             "g13.6,2x,g13.6)",
             {cx, bx, ax, fc, fb, fa});
        if (iflag == 1) {
            std::vector<fmt::arg> msg = {"error returned from mnbrak ", iflag};
            fmt::listw(stdio.outunit, msg);
            if (stdio.outunit != 6) fmt::listw(6, msg);
            restore(nvsave, vrsave);
            store(k, is, ic, nullptr);
            return;
        }
    } else {
        both("(/,4x,\"Initial Range  : \",g13.6,2x,g13.6,2x,g13.6)", {parms.srmin, parms.srcur, parms.srmax});
        ax = parms.srmin;
        bx = parms.srcur;
        cx = parms.srmax;
    }

    double xmin = bx;
    brent(ax, bx, cx, p1pfun, parms.srtol, xmin, prmid, iflag);
    restore(nvsave, vrsave);
    if (iflag < 0) {
        // a failed search stores nothing: the values before it come back
        store(k, is, ic, nullptr);
        return;
    }
    store(k, is, ic, &xmin);
}
