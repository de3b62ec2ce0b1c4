// The varied-parameter list: VARY adds an entry, FIX (REMOVE) removes
// entries; addprm and rmvprm keep the list and the map ivslot of driven
// cells consistent.
#include <cmath>
#include <limits>
#include <string>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"

namespace {

constexpr int MXVCODE = 41;  // floating parameters 1..41 can be varied

// Looks the code up in one of three tables: -5 to -13 index alias1[1] to alias1[9], and -105 to
// -113 index alias2[1] to alias2[9], so -107 gives alias2[3]. Other negative codes, like 0, give
// six blanks.
std::string prmname(int code) {
    if (code >= 1 && code <= MXFPRM) return lpnaa.fpname[code].full();
    if (code <= -5 && code >= -13) return lpnaa.alias1[-code - 4].full();
    if (code <= -105 && code >= -113) return lpnaa.alias2[-code - 104].full();
    return std::string(6, ' ');
}

// Index 0 is the wildcard that selects every spectrum or site; real indices start at 1.
bool selected(int ix, int n) { return ix == 0 || ix == n; }

// A message that goes to outunit and, while that is the log, to the terminal too.
void both(const char* layout, std::initializer_list<fmt::arg> args) {
    fmt::write(stdio.outunit, layout, args);
    if (stdio.outunit != 6) fmt::write(6, layout, args);
}

// The order matches val in varyc, and the padding to eight characters lets varyc compare the first
// n characters for any n up to 8.
const char* const vkw[4] = {"MINIMUM ", "MAXIMUM ", "SCALE   ", "FDSTEP  "};

}  // namespace

// The list and ivslot are written here only after the checks have passed, so a rejected request
// leaves no partial entry.
void addprm(int code, double vmin, double vmax, double vscl, double vstep, const std::string& name6, int s,
            int t) {
    std::string nm = name6;
    nm.resize(6, ' ');
    if (parms.nvary >= MXVAR) {
        both("(\"*** Limit of\",i2,\" variable parameters exceeded ***\")", {MXVAR});
        return;
    }
    // an index beyond the series selects no cell and has no reference value
    if (s < 0 || s > mulcomp.nspectra || t < 0 || t > mulcomp.ncomps) {
        fmt::write(6, "(\"*** Parameter '\",a,\"' index out of range ***\")", {nm});
        return;
    }
    if (!tcheck(code, nm, 6)) {
        fmt::listw(6, {"axis information inconsistent in addprm"});
        return;
    }
    // An alias code folds onto the slot of a floating parameter: -7 and -107 both give 7.
    int k = std::abs(code) % 100;
    // One cell already driven rejects the whole request, since a cell holds a single list position
    // and a second entry would overwrite it.
    for (int i = 1; i <= mulcomp.ncomps; ++i) {
        for (int j = 1; j <= mulcomp.nspectra; ++j) {
            if (selected(t, i) && selected(s, j) && parms.ivslot(k, j, i) != 0) {
                fmt::write(6, "(\"*** Parameter '\",a,\"' already varied ***\")", {nm});
                return;
            }
        }
    }
    int m = parms.nvary + 1;
    parms.nvary = m;
    parms.vrprm(m) = k;
    double ref = parms.prmval(k, s == 0 ? 1 : s, t == 0 ? 1 : t);
    const double reltol = static_cast<double>(1.0e-5f);
    for (int i = 1; i <= mulcomp.ncomps; ++i) {
        if (!selected(t, i)) continue;
        for (int j = 1; j <= mulcomp.nspectra; ++j) {
            if (!selected(s, j)) continue;
            parms.ivslot(k, j, i) = m;
            // A mismatch is only reported; the cell stays linked to the entry. With a reference of
            // 0 the tolerance is 0 too, so any nonzero value is reported.
            if (std::fabs(ref - parms.prmval(k, j, i)) > reltol * std::fabs(ref)) {
                fmt::write(6, "(\"*** Parameter '\",a,\"' not consistent ***\")", {nm});
                fmt::listw(6, {"values ", ref, parms.prmval(k, j, i)});
            }
        }
    }
    parms.vrmin(m) = vmin;
    parms.vrmax(m) = vmax;
    parms.vrscl(m) = vscl;
    // vstep is relative to the reference value: 1.0e-5 with a value of 3000 gives a step of 0.03.
    // When the product is nearly zero, as for a value of 0, vstep itself is taken as the absolute
    // step.
    parms.vrstep(m) = std::fabs(ref * vstep) < 3.0e-12 ? vstep : ref * vstep;
    parms.vrname(m).set(nm);
    both("(i3,\" parameters now being varied\")", {parms.nvary});
}

// m is a position in the list, not a parameter code; with a nonempty list, a position outside
// 1..nvary is ignored without a message.
void rmvprm(int m) {
    if (parms.nvary == 0) {
        fmt::write(6, "(\"*** No parameters are being varied ***\")");
        return;
    }
    if (m < 1 || m > parms.nvary) return;
    fmt::write(6, "(\"*** Parameter '\",a,\"' fixed: \",i3,\" variable parameters remaining ***\")",
               {parms.vrname(m).full(), parms.nvary - 1});
    // Saved now because the shift below replaces vrprm(m) with the next entry's parameter.
    int k = parms.vrprm(m);
    for (int j = m; j < parms.nvary; ++j) {
        parms.vrprm(j) = parms.vrprm(j + 1);
        parms.vrname(j) = parms.vrname(j + 1);
        parms.vrmin(j) = parms.vrmin(j + 1);
        parms.vrmax(j) = parms.vrmax(j + 1);
        parms.vrscl(j) = parms.vrscl(j + 1);
        parms.vrstep(j) = parms.vrstep(j + 1);
    }
    // The whole map is renumbered, not only the spectra and sites in use, so
    // that no link survives a shrunken series pointing past the list.
    for (int i = 1; i <= MXSITE; ++i) {
        for (int j = 1; j <= MXSPEC; ++j) {
            // The removed links are cleared before higher ones move down. With m = 2, a link 3 in
            // the same row k becomes 2 and would be cleared as well if the order were reversed.
            if (parms.ivslot(k, j, i) == m) parms.ivslot(k, j, i) = 0;
            for (int r = 1; r <= MXFPRM; ++r)
                if (parms.ivslot(r, j, i) > m) parms.ivslot(r, j, i) -= 1;
        }
    }
    parms.nvary -= 1;
}

namespace {

// The largest magnitude of the values a VARY entry would drive.
double largest(int code, int s, int t) {
    const int k = std::abs(code) % 100;
    double big = 0.0;
    for (int i = 1; i <= mulcomp.ncomps && i <= MXSITE; ++i)
        for (int j = 1; j <= mulcomp.nspectra && j <= MXSPEC; ++j)
            if ((t == 0 || t == i) && (s == 0 || s == j)) big = std::fmax(big, std::fabs(parms.prmval(k, j, i)));
    return big;
}

}  // namespace

// Whether the bounded map of limits lo, hi can carry the value of a fit: the
// values it gives lie about 4 machine epsilons of the larger limit apart
// (p = lo + w s(u), and the way back through p - lo), and that spacing must
// stay a thousandth of the smallest change the fit makes on purpose, the
// finite-difference step, or of the relative change that counts as one at
// the value's magnitude, whichever is larger. Unbounded entries need nothing.
bool resolvable(double lo, double hi, double step, double value) {
    if (!(std::fabs(lo) + std::fabs(hi) > 1e-7)) return true;
    const double spacing = 4.0 * std::numeric_limits<double>::epsilon() * std::fmax(std::fabs(lo), std::fabs(hi));
    const double change = std::fmax(std::fabs(step), static_cast<double>(1.0e-6f) * std::fabs(value));
    return spacing <= 1.0e-3 * change;
}

void varyc(line80& line) {
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    std::string name6 = tk.substr(0, 6);
    touppr(name6, static_cast<int>(name6.size()));
    int code, level;
    ipfind(code, name6, static_cast<int>(name6.size()), level);
    if (code == 0 || code > MXVCODE) {
        fmt::write(6, "(\"*** '\",a,\"' is not a variable parameter ***\")", {name6});
        return;
    }
    std::string entry = prmname(code);
    int s, t;
    indtkn(line, s, t);
    if (s == -1 || t == -1) return;
    double val[4] = {0.0, 0.0, 1.0, 1.0e-5};
    for (;;) {
        gettkn(line, tk, lth);
        if (lth == 0) break;
        std::string kw = tk.substr(0, 8);
        int n = static_cast<int>(kw.size());
        touppr(kw, n);
        int ik = -1;
        for (int j = 0; j < 4 && ik < 0; ++j)
            if (std::string(vkw[j], static_cast<std::size_t>(n)) == kw) ik = j;
        if (ik < 0) {
            fmt::write(6, "(\"*** Unrecognized VARY keyword: '\",a,\"' ***\")", {kw});
            return;
        }
        gettkn(line, tk, lth);
        if (lth == 0) {
            fmt::write(6, "(\"*** No value given for '\",a,\"' ***\")", {std::string(vkw[ik])});
            return;
        }
        double v;
        if (!ftoken(tk, lth, v)) {
            fmt::write(6, "(\"*** Real value expected: '\",a,\"' ***\")", {tk});
            continue;
        }
        val[ik] = v;
    }
    if (s != 0 && mulcomp.nspectra > 1) {
        fmt::listw(6, {"Vary parameter must apply to all spectra."});
        fmt::listw(6, {"but may apply to only one site if you wish."});
        return;
    }
    // the bounded transform works on the width of the limits
    if (!std::isfinite(val[1] - val[0])) {
        fmt::write(6, "(\"*** Limits of '\",a,\"' too far apart ***\")", {entry});
        return;
    }
    if (!resolvable(val[0], val[1], val[3], largest(code, s, t))) {
        fmt::write(6, "(\"*** Limits of '\",a,\"' too far apart to resolve its value ***\")", {entry});
        return;
    }
    addprm(code, val[0], val[1], val[2], val[3], entry, s, t);
}

void fixc(line80& line) {
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    if (lth == 0) return;
    std::string name6 = tk.substr(0, 6);
    touppr(name6, static_cast<int>(name6.size()));
    if (name6 == "ALL") {
        // the whole map is cleared, so that no link outlives the list
        parms.nvary = 0;
        for (int i = 1; i <= MXSITE; ++i)
            for (int j = 1; j <= MXSPEC; ++j)
                for (int k = 1; k <= MXFPRM; ++k) parms.ivslot(k, j, i) = 0;
        return;
    }
    int code, level;
    ipfind(code, name6, static_cast<int>(name6.size()), level);
    int k = std::abs(code) % 100;
    // k is folded as in addprm, but codes above 100 must be refused separately: 105 would fold to
    // 5 and pass as that parameter.
    if (code == 0 || code > 100 || k > MXVCODE) {
        fmt::write(6, "(\"*** '\",a,\"' is not a variable parameter ***\")", {name6});
        return;
    }
    int s, t;
    indtkn(line, s, t);
    if (s == -1 || t == -1) return;
    bool removed = false;
    for (int i = 1; i <= mulcomp.ncomps; ++i) {
        if (!selected(t, i)) continue;
        for (int j = 1; j <= mulcomp.nspectra; ++j) {
            if (!selected(s, j)) continue;
            // The map is read afresh for each cell because rmvprm clears the removed links and
            // renumbers the rest. If two sites hold 2 and 3, removing 2 leaves the second site at
            // 2, which is removed in turn. Fixing one cell of a wider entry frees its other cells
            // too.
            if (parms.ivslot(k, j, i) != 0) {
                rmvprm(parms.ivslot(k, j, i));
                removed = true;
            }
        }
    }
    if (removed) return;
    if (s == 0 && t == 0) {
        fmt::write(6, "(\"*** '\",a,\"(*,*)\",\"' is not a variable parameter ***\")", {name6});
    } else if (s == 0) {
        fmt::write(6, "(\"*** '\",a,\" *,\",i1,\"' is not a variable parameter ***\")", {name6, t});
    } else if (t == 0) {
        fmt::write(6, "(\"*** '\",a,i2,\",*\",\"' is not a variable parameter ***\")", {name6, s});
    } else {
        fmt::write(6, "(\"*** '\",a,\"(\",i2,\",\",i1,\")\",\"' is not a variable parm ***\")", {name6, s, t});
    }
}
