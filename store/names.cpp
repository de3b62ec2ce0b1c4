// The parameter vocabulary: names in code order, tensor aliases, form names,
// model keywords and change levels; the two lookups and the change test.
#include "store/names.h"

#include <cmath>
#include <string_view>

#include "store/stores.h"

namespace {

constexpr fchar<6> n6(std::string_view s) {
    fchar<6> f{};
    for (int i = 0; i < 6; ++i) f.c[i] = i < static_cast<int>(s.size()) ? s[i] : ' ';
    return f;
}
constexpr fchar<10> n10(std::string_view s) {
    fchar<10> f{};
    for (int i = 0; i < 10; ++i) f.c[i] = i < static_cast<int>(s.size()) ? s[i] : ' ';
    return f;
}

// True when the first n characters of the token equal the start of the
// blank-padded entry; a token longer than the entry, or empty, matches nothing.
template <int W>
bool prefix(const std::string& token, int n, const fchar<W>& entry) {
    if (n < 1 || n > W) return false;
    for (int i = 0; i < n; ++i) {
        char c = i < static_cast<int>(token.size()) ? token[i] : ' ';
        if (c != entry.c[i]) return false;
    }
    return true;
}

}  // namespace

const lpnaa_tables lpnaa = {
    // kwval
    {0, 0, 1, 2, 1, 0},
    // chglev: GIB LIB 2; HWID MWID 1; tensors, rates, angles, potential and
    // widths 0; SITEWG 4; B0 0; GAMMAN 3; SHFT 1; FIELDI FIELDF 3;
    // CGTOL SHIFTR SHIFTI 0; PTOL 3; time axes, TFIX and WEIGHT 1
    {0,
     2, 2, 1, 1,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     4, 0, 3, 1, 3, 3, 0, 0, 0, 3,
     1, 1, 1, 1, 1, 1},
    // fpname
    {n6(""),
     n6("GIB"), n6("LIB"), n6("HWID"), n6("MWID"),
     n6("GXX"), n6("GYY"), n6("GZZ"), n6("AXX"), n6("AYY"), n6("AZZ"),
     n6("RX"), n6("RY"), n6("RZ"), n6("PML"), n6("PMXY"), n6("PMZZ"),
     n6("DJF"), n6("DJFPRP"), n6("OSS"), n6("PSI"),
     n6("ALD"), n6("BED"), n6("GAD"), n6("ALM"), n6("BEM"), n6("GAM"),
     n6("C20"), n6("C22"), n6("C40"), n6("C42"), n6("C44"),
     n6("T2EDI"), n6("T2NDI"), n6("T2EFI"), n6("T1EDI"), n6("T1NDI"),
     n6("SITEWG"), n6("B0"), n6("GAMMAN"), n6("SHFT"), n6("FIELDI"), n6("FIELDF"),
     n6("CGTOL"), n6("SHIFTR"), n6("SHIFTI"), n6("PTOL"),
     n6("INIT1"), n6("STEPT1"), n6("INIT2"), n6("STEPT2"), n6("TFIX"), n6("WEIGHT")},
    // ipname
    {n6(""),
     n6("IN2"), n6("IPDF"), n6("IST"), n6("ITYPE"), n6("NORT"),
     n6("IGSPH"), n6("IASPH"), n6("IRSPH"), n6("ML"), n6("MXY"), n6("MZZ"),
     n6("LEMX"), n6("LOMX"), n6("KMX"), n6("MMX"), n6("IPNMX"), n6("JKMN"), n6("JMMN"),
     n6("NSTEP"), n6("NFIELD"), n6("IEXP"), n6("ICOMB"), n6("SPTST"), n6("DUM1"), n6("DUM2")},
    // alias1: spherical
    {n6(""), n6("G1"), n6("G2"), n6("G3"), n6("A1"), n6("A2"), n6("A3"), n6("RBAR"), n6("N"), n6("NXY")},
    // alias2: axial
    {n6(""), n6("GPRP"), n6("GRHM"), n6("GPLL"), n6("APRP"), n6("ARHM"), n6("APLL"), n6("RPRP"),
     n6("RRHM"), n6("RPLL")},
    // formname
    {n10(""), n10("CARTESIAN"), n10("SPHERICAL"), n10("AXIAL")},
    // kwname
    {n10(""), n10("BROWNIAN"), n10("NONBROWNIA"), n10("ANISOVISCO"), n10("FREE"), n10("JUMP")},
};

void ipfind(int& code, const std::string& name, int lth, int& level) {
    code = 0;
    if (lth < 1) {
        level = -1;
        return;
    }
    for (int k = 1; k <= MXFPRM; ++k) {
        if (prefix(name, lth, lpnaa.fpname[k])) {
            code = k;
            level = lpnaa.chglev[k];
            return;
        }
    }
    // the aliases alternate: spherical j, then axial j
    for (int j = 1; j <= 9; ++j) {
        if (prefix(name, lth, lpnaa.alias1[j])) {
            code = -(4 + j);
            level = 1;
            return;
        }
        if (prefix(name, lth, lpnaa.alias2[j])) {
            code = -(104 + j);
            level = 1;
            return;
        }
    }
    for (int k = 1; k <= MXIPRM; ++k) {
        if (prefix(name, lth, lpnaa.ipname[k])) {
            code = 100 + k;  // integers have no change level: left as it was
            return;
        }
    }
    level = -1;
}

int isfind(const std::string& keyword, int lth) {
    for (int k = 1; k <= 5; ++k)
        if (prefix(keyword, lth, lpnaa.kwname[k])) return k;
    return -1;
}

bool vchange(double newval, double oldval) {
    // a relative change above the single-precision 1e-6 of the original
    // tables, measured against the larger magnitude, so that a change of
    // sign always counts; two values within the zero tolerance of zero on
    // the same side count as equal
    const double tol = static_cast<double>(1.0e-6f);
    if ((newval > 0.0 && oldval < 0.0) || (newval < 0.0 && oldval > 0.0)) return true;
    const double big = std::fmax(std::fabs(newval), std::fabs(oldval));
    if (big <= RNDOFF) return false;
    return std::fabs(newval - oldval) > tol * big;
}
