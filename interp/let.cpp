// LET: assigns values to named parameters; the test of the tensor form a
// name implies, and the CARTESIAN, SPHERICAL and AXIAL commands.
#include <algorithm>
#include <cmath>
#include <string>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"
#include "store/tensor.h"

namespace {

constexpr int MXLEFT = 10;  // names on the left of one LET

// Table name of a floating parameter or alias code, blank-padded to six.
std::string prmname(int code) {
    if (code >= 1 && code <= MXFPRM) return lpnaa.fpname[code].full();
    // Alias codes map to table entries 1 to 9: -5 gives 1 and -13 gives 9 here, and -105 to -113
    // do the same in the second table.
    if (code <= -5 && code >= -13) return lpnaa.alias1[-code - 4].full();
    if (code <= -105 && code >= -113) return lpnaa.alias2[-code - 104].full();
    return std::string(6, ' ');
}

// Ten-character form name; a form field holding anything but 1..3 (it is
// an ordinary integer parameter) shows as blanks.
std::string formof(int iform) {
    if (iform >= 1 && iform <= 3) return lpnaa.formname[iform].full();
    return std::string(10, ' ');
}

// Indexed by the tensor number 0, 1, 2, the same order as the form fields that start at IGSPH.
const char tletter[3] = {'G', 'A', 'R'};

// Sets the form field of tensor it (0 g, 1 A, 2 R) for the spectra and sites in use.
void setform(int it, int iform) {
    for (int i = 1; i <= mulcomp.ncomps; ++i)
        for (int s = 1; s <= mulcomp.nspectra; ++s) parms.iprval(pc::IGSPH + it, s, i) = iform;
}

bool selected(int ix, int n) { return ix == 0 || ix == n; }

}  // namespace

// Decides whether a parameter name fits the form its tensor is in. The sign and size of the code
// carry the form: positive is Cartesian (1), -1 to -99 spherical (2), anything lower axial (3).
// Codes that belong to no tensor pass. A tensor without a form takes the implied one, so a
// successful test can change the store; a conflict is reported on unit and gives false.
bool tcheck(int code, const std::string& name6, int unit) {
    int implied = code > 0 ? 1 : (code >= -99 ? 2 : 3);
    // Dropping the hundreds leaves the storage index that the three forms share: -7 and -107 both
    // give 7.
    int k = std::abs(code) % 100;
    if (k < pc::GXX || k > pc::RZ) return true;
    // Each tensor has three consecutive indices, so GXX + 4 falls in tensor 1, the A tensor.
    int it = (k - pc::GXX) / 3;
    // Spectrum 1, site 1 stands for all the others here.
    int current = parms.iprval(pc::IGSPH + it, 1, 1);
    if (current == 0) {
        fmt::write(unit, "(\" *** \",a,\" form assumed for \",a,\" tensor ***\")",
                   {formof(implied), std::string(1, tletter[it])});
        setform(it, implied);
        return true;
    }
    if (current == implied) {
        // Writing the form again brings the other spectra and sites in use into line with spectrum
        // 1, site 1; convtc refuses a tensor whose form fields differ.
        setform(it, implied);
        return true;
    }
    std::string nm = name6;
    nm.resize(6, ' ');
    fmt::write(unit, "(\" *** Cannot modify '\",a,\"': \",a,\" form\",\" has been specified ***\")",
               {nm, formof(current)});
    return false;
}

// Names are collected up to the "=", then each value goes to the name at the same position: LET
// GXX GYY = 2.0 2.1 stores 2.0 in GXX and 2.1 in GYY. A value is stored as soon as it is read, so
// an error further along the line leaves the earlier assignments in place.
void letcmc(line80& line) {
    int leftid[MXLEFT], leftspec[MXLEFT], leftsite[MXLEFT];
    int nname = 0, nval = 0;
    bool aftereq = false, logpend = false;
    std::string tk;
    int lth;
    for (;;) {
        gettkn(line, tk, lth);
        touppr(tk, lth);
        if (lth == 0) {
            fmt::write(6, "(\"*** not enough values ***\")");
            return;
        }
        if (tk == "(" || tk == ")") {
            fmt::write(6, "(\"*** Unexpected ( or ) ***\")");
            return;
        }
        if (tk == "LOG") {
            if (!aftereq) {
                fmt::write(6, "(\"*** Log before =? ***\")");
                return;
            }
            // LOG applies to the next floating value only; each further value to be converted
            // needs its own LOG.
            logpend = true;
            continue;
        }
        if (tk == "=") {
            aftereq = true;
            continue;
        }
        if (!aftereq) {
            if (nname == MXLEFT) {
                fmt::write(6, "(\"*** Too many parmeters in let'\",a,\"' ***\")", {tk});
                return;
            }
            std::string name6 = tk.substr(0, 6);
            int code, level;
            ipfind(code, name6, static_cast<int>(name6.size()), level);
            if (code == 0) {
                fmt::write(6, "(\"*** '\",a,\"' is not a parameter ***\")", {name6});
                continue;
            }
            int s, t;
            indtkn(line, s, t);
            if (s == -1 || t == -1) {
                fmt::listw(6, {"error in indtkn "});
                return;
            }
            leftid[nname] = code;
            leftspec[nname] = s;
            leftsite[nname] = t;
            ++nname;
            continue;
        }
        // The command returns as soon as the last name has its value, so this holds only when no
        // name was accepted before the "=".
        if (nval == nname) {
            fmt::write(6, "(\"*** too many right hand side values ***\")");
            return;
        }
        int code = leftid[nval], ixs = leftspec[nval], ixt = leftsite[nval];
        // Codes below 100, including the negative alias codes, are floating parameters; the others
        // are integer parameters, stored at index code - 100.
        if (code < 100) {
            double v;
            if (!ftoken(tk, lth, v)) {
                fmt::write(6, "(\"*** Real value expected: '\",a,\"' ***\")", {tk});
                return;
            }
            if (logpend) {
                // Written as a negated test so that NaN is refused along with zero and negative
                // values. LOG 1e7 stores 7.
                if (!(v > 0.0)) {
                    fmt::write(6, "(\" *** Illegal log argument:\",g12.5,\" ***\")", {v});
                    return;
                }
                v = std::log10(v);
                logpend = false;
            }
            std::string prmid = prmname(code);
            // The form must be settled before the store: an alias and its Cartesian name share one
            // storage index, and only the form field tells how the number there is to be read.
            if (!tcheck(code, prmid, stdio.outunit)) {
                fmt::listw(stdio.outunit, {"Tcheck failure in letcmc"});
                return;
            }
            int k = std::abs(code) % 100;
            int s1 = ixs == 0 ? 1 : ixs, i1 = ixt == 0 ? 1 : ixt;
            // an index outside the store selects nothing (and has no reference slot)
            if (s1 >= 1 && s1 <= MXSPEC && i1 >= 1 && i1 <= MXSITE) {
                // The first selected spectrum and site give the reference, index 0 counting as 1.
                // Places tied to another varied parameter are reported and skipped, while the rest
                // are still assigned: if spectrum 1 has slot 3 and spectrum 2 has slot 0, a value
                // for all spectra reaches only spectrum 1.
                int ref = parms.ivslot(k, s1, i1);
                for (int i = 1; i <= mulcomp.ncomps; ++i) {
                    if (!selected(ixt, i)) continue;
                    for (int s = 1; s <= mulcomp.nspectra; ++s) {
                        if (!selected(ixs, s)) continue;
                        if (parms.ivslot(k, s, i) != ref) {
                            fmt::write(6, "(\" *** Parm variation inconsistent:\",a,\" ***\")", {prmid});
                            continue;
                        }
                        // The comparison needs the old value, so it comes before the store. The
                        // level is only ever lowered here, which keeps a stronger recalculation
                        // request left by an earlier change.
                        if (vchange(v, parms.prmval(k, s, i)))
                            parms.reclev(i) = std::min(parms.reclev(i), lpnaa.chglev[k]);
                        parms.prmval(k, s, i) = v;
                    }
                }
            }
        } else {
            int v;
            std::string kw = tk.substr(0, 6);
            // A word from the keyword table is tried first and stands for its integer value; only
            // other tokens are read as numbers.
            int kpos = isfind(kw, static_cast<int>(kw.size()));
            if (kpos > 0) {
                v = lpnaa.kwval[kpos];
            } else if (!itoken(tk, lth, v)) {
                fmt::write(6, "(\"*** Integer value expected: '\",a,\"' ***\")", {tk});
                return;
            }
            // A larger step count is reduced rather than refused: 5000 is stored as 1022.
            if (code == 100 + pc::NSTEP && v > 1022) {
                fmt::listw(6, {"nstep too big, set to ", 1022});
                v = 1022;
            }
            for (int i = 1; i <= mulcomp.ncomps; ++i) {
                if (!selected(ixt, i)) continue;
                for (int s = 1; s <= mulcomp.nspectra; ++s) {
                    if (!selected(ixs, s)) continue;
                    // integer parameters have no change level: a new value
                    // (orientations, model, solver steps) needs everything again
                    if (parms.iprval(code - 100, s, i) != v) parms.reclev(i) = 0;
                    parms.iprval(code - 100, s, i) = v;
                }
            }
        }
        ++nval;
        if (nval == nname) return;
    }
}

// Puts one tensor into form iform (1 Cartesian, 2 spherical, 3 axial) for the spectra and sites in
// use. The values are converted only if the tensor already had a different form.
void convtc(line80& line, int iform) {
    static const char* labels[3][3] = {
        {"gxx,gyy,gzz", "g1,g2,g3", "gprp,grhm,gpll"},
        {"Axx,Ayy,Azz", "A1,A2,A3", "Aprp,Arhm,Apll"},
        {"log(Rx,Ry,Rz)", "log(Rbar,N,Nxy)", "log(Rprp,Rrhm,Rpll)"},
    };
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    touppr(tk, lth);
    if (lth == 0) {
        fmt::write(6, "(\"*** No tensor specified ***\")");
        return;
    }
    // Only the first letter counts, so G and GXX both choose the g tensor.
    int it = tk[0] == 'G' ? 0 : tk[0] == 'A' ? 1 : tk[0] == 'R' ? 2 : -1;
    if (it < 0) {
        const char* lay = "(\"*** Unknown tensor: '\",a,\"' ***\")";
        fmt::write(stdio.outunit, lay, {tk.substr(0, 1)});
        if (stdio.outunit != 6) fmt::write(6, lay, {tk.substr(0, 1)});
        return;
    }
    int field = pc::IGSPH + it;
    // The conversion below starts from this one form everywhere, so a tensor with mixed forms is
    // turned away before anything is changed.
    int current = parms.iprval(field, 1, 1);
    for (int i = 1; i <= mulcomp.ncomps; ++i) {
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            if (parms.iprval(field, s, i) != current) {
                fmt::listw(6, {"in convtc, error, multiple symmetries "});
                return;
            }
        }
    }
    std::string letter(1, tletter[it]);
    // With no earlier form there is nothing to convert from: the numbers stay as they are and are
    // read in the new form from now on.
    if (current == 0) {
        setform(it, iform);
        fmt::write(6, "(\"*** \",a1,\" tensor set for all spec,comps to \",a,\" ***\")",
                   {letter, formof(iform)});
        return;
    }
    if (current == iform) {
        fmt::listw(6, {"in convtc, symmetry unchanged, nothing changed"});
        return;
    }
    // a converted tensor is no longer driven by any varied parameter
    int k0 = pc::GXX + 3 * it;
    // The slot is looked up afresh at each step instead of being saved, so that changes a removal
    // makes to the list are taken into account.
    for (int k = k0; k < k0 + 3; ++k)
        for (int i = 1; i <= mulcomp.ncomps; ++i)
            for (int s = 1; s <= mulcomp.nspectra; ++s)
                if (parms.ivslot(k, s, i) != 0) rmvprm(parms.ivslot(k, s, i));
    for (int i = 1; i <= mulcomp.ncomps; ++i) {
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            // The three values are converted together in a copy and then written back. As iform is
            // 1, 2 or 3, exactly one conversion runs, and current tells it the form it starts
            // from.
            double t[3] = {parms.prmval(k0, s, i), parms.prmval(k0 + 1, s, i), parms.prmval(k0 + 2, s, i)};
            if (iform == 1) tocart(t, current);
            if (iform == 2) tosphr(t, current);
            if (iform == 3) toaxil(t, current);
            for (int j = 0; j < 3; ++j) parms.prmval(k0 + j, s, i) = t[j];
            parms.iprval(field, s, i) = iform;
        }
    }
    const char* lay = "(\"*** \",a1,\" tensor converted to \",a,\" ***\")";
    fmt::write(stdio.outunit, lay, {letter, formof(iform)});
    if (stdio.outunit != 6) fmt::write(6, lay, {letter, formof(iform)});
    // The label is built into the layout itself, with the tensor as row and the form as column,
    // which leaves the site number and three values as arguments.
    std::string report = "(\"spec 1, site \",i2,\": \",\"" + std::string(labels[it][iform - 1]) +
                         "\",\" = \",2(f9.6,\",\"),f9.6)";
    // Only the values of spectrum 1 are listed, one line per component, though all spectra in use
    // were converted.
    auto write_report = [&](int unit) {
        fmt::listw(unit, {"in convtc ", mulcomp.ncomps, iform});
        for (int i = 1; i <= mulcomp.ncomps; ++i) {
            fmt::listw(unit, {"For component # ", i});
            fmt::write(unit, report,
                       {i, parms.prmval(k0, 1, i), parms.prmval(k0 + 1, 1, i), parms.prmval(k0 + 2, 1, i)});
        }
    };
    // With the log open the report goes to both the log and the terminal; otherwise outunit is
    // already 6 and the test prevents a second copy.
    write_report(stdio.outunit);
    if (stdio.outunit != 6) write_report(6);
}
