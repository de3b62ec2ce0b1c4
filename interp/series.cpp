// SERIES and DATA: the experiment settings of the spectra of the series, and
// the measured data sets read into one common buffer and normalised once the
// last one is in. Every message goes to the terminal.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "fit/fit.h"
#include "interp/interp.h"
#include "store/files.h"
#include "store/fmt.h"
#include "store/stores.h"

namespace {

// Rounds to the nearest integer, halves away from zero; values beyond the
// integer range stop at its ends.
int nint(double v) {
    // The half is added away from zero before truncating, so 2.5 gives 3 and -2.5 gives -3.
    double r = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    // The limits are compared while the value is still a double, because casting one beyond the
    // int range is undefined.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// Points of a set, npt1 x npt2, kept within the integer range.
int points(int n1, int n2) {
    // One factor is widened before multiplying, so the product itself can't overflow an int: 70000
    // x 70000 is formed as 4900000000 and then cut to INT_MAX.
    long long p = static_cast<long long>(n1) * n2;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

// The position in this table plus one is the case number in the switch of series(), so the two
// must keep the same order.
const char* const srname[10] = {"IEXP", "ICOMB", "NPT1", "NPT2", "INIT1",
                                "INIT2", "STEPT1", "STEPT2", "TFIX", "WEIGHT"};

// An entry's position plus one is the case number in datac(). Words match by prefix and the first
// hit wins, so the order also settles short forms: "S" means SCALE, "SH" means SHIFT and "NOS"
// means NOSCALE.
const char* const datkw[8] = {"ASCII", "BINARY", "SCALE", "NOSCALE", "SHIFT", "NOSHIFT", "STORE", "NOSTORE"};

// Length of the cw-equivalent row of data set k: npt2 values, npt1 for a
// one-period spectrum, none for a type without a row.
int cwlen(int k) {
    // A negative result counts as no row, so running offsets into cwdata never step backwards.
    // datac() advances by this length and nrmgrp() sums it again, so both have to use the same
    // rule.
    return std::max(0, cwrow(expdat.npt1(k), expdat.npt2(k), expdat.iexp(k), expdat.icomb(k),
                             expdat.stept1(k), expdat.stept2(k), nullptr));
}

// Normalises the data sets first..last with one factor from their header maxima.
void nrmgrp(int first, int last) {
    // Starting from zero means that negative maxima never win the comparison.
    double m = 0.0;
    for (int k = first; k <= last; ++k)
        if (expdat.dscale(k) > m) m = expdat.dscale(k);
    // datac() appends sets back to back in both buffers, so the start of the first set and the
    // summed lengths cover the whole group.
    const int p0 = expdat.ptstart(first);
    const int c0 = expdat.cwstrt(first);
    int np = 0, nc = 0;
    for (int k = first; k <= last; ++k) {
        np += expdat.npt(k);
        nc += cwlen(k);
    }
    double big = 0.0;
    for (int p = p0; p < p0 + np; ++p) big = std::fmax(big, std::fabs(expdat.datbuf(p)));
    // Headers that state no positive maximum (or one so small that the
    // factor would overflow) give no finite factor: the group's largest
    // magnitude stands in for it, and a group of zeros keeps the factor 1.
    if (!(m > 0.0) || !std::isfinite(1000.0 / m * big)) m = big;
    // The largest header maximum maps to 1000: with 250 the factor is 4, and a sample of 50
    // becomes 200.
    const double factor = m > 0.0 ? 1000.0 / m : 1.0;
    // From here on dscale holds the factor applied instead of the header maximum, so a second pass
    // over the same sets would compute its factor from the wrong numbers.
    for (int k = first; k <= last; ++k) expdat.dscale(k) = factor;
    for (int p = p0; p < p0 + np; ++p) expdat.datbuf(p) *= factor;
    for (int p = c0; p < c0 + nc; ++p) expdat.cwdata(p) *= factor;
}

// With the low bit of iunif clear, the whole series shares one factor and idepnd is ignored.
// Otherwise a group is a set plus the directly following sets whose idepnd is 1: flags 0,1,0,0
// give the groups 1-2, 3 and 4.
void normlz() {
    const int nser = parms.nser;
    if ((parms.iunif & 1) == 0) {
        nrmgrp(1, nser);
        return;
    }
    // Set 1 opens a group whatever its own flag says, as there is no earlier set to join.
    int k = 1;
    while (k <= nser) {
        int last = k;
        while (last + 1 <= nser && expdat.idepnd(last + 1) == 1) ++last;
        nrmgrp(k, last);
        k = last + 1;
    }
}

}  // namespace

// Parses the whole line before storing anything, so a wrong name or a surplus value leaves the
// settings as they were. Once enough commands have completed, it also derives the point counts and
// buffer starts.
void series(line80& line) {
    std::string tk;
    int lth;
    gettkn(line, tk, lth, 6);
    if (lth == 0) {
        fmt::write(6, "(\"*** No SERIES variable specified ***\")");
        return;
    }
    touppr(tk, lth);
    int ivar = 0;
    for (int k = 0; k < 10 && ivar == 0; ++k)
        if (tk == srname[k]) ivar = k + 1;
    if (ivar == 0) {
        fmt::write(6, "(\"*** \",a,\" : Not a SERIES variable ***\")", {tk});
        return;
    }

    double vals[MXSPEC + 1];
    int nval = 0;
    for (;;) {
        gettkn(line, tk, lth);
        if (lth == 0) break;
        if (tk == "=") continue;
        double v;
        if (!ftoken(tk, lth, v)) {
            fmt::write(6, "(\"*** \",a,\" : Not a real value ***\")", {tk});
            // The bad token takes up no position, so later values move forward: "10 x 20" fills
            // spectra 1 and 2.
            continue;
        }
        // Tested before the store below, which keeps the 1-based index within vals as long as
        // nspectra is at most MXSPEC.
        if (nval >= mulcomp.nspectra) {
            fmt::write(6, "(\"*** SERIES may not have more than\",i2,\" values: did you set nspectra? ***\")",
                       {mulcomp.nspectra});
            return;
        }
        vals[++nval] = v;
    }

    // The series length is taken from nspectra only until the first command completes; later
    // commands keep that length.
    if (parms.nsrset == 0) parms.nser = mulcomp.nspectra;
    const int nser = parms.nser;
    if (nval < nser) {
        fmt::write(6, "(\"*** Not enough SERIES values : last repeated ***\")");
        // with no value at all there is nothing to repeat: the values stay
        if (nval > 0)
            for (int j = nval + 1; j <= nser; ++j) vals[j] = vals[nval];
    }
    // By now vals is filled up to nser: for three spectra, "5 7" has become 5, 7, 7.
    if (nval > 0) {
        for (int j = 1; j <= nser; ++j) {
            const double v = vals[j];
            switch (ivar) {
                case 1:
                    expdat.iexp(j) = nint(v);
                    if (v >= 3.0) eprprm.iexpok = -1;
                    break;
                case 2: expdat.icomb(j) = nint(v); break;
                case 3: expdat.npt1(j) = nint(v); break;
                case 4: expdat.npt2(j) = nint(v); break;
                case 5: expdat.init1(j) = v; break;
                case 6: expdat.init2(j) = v; break;
                case 7: expdat.stept1(j) = v; break;
                case 8: expdat.stept2(j) = v; break;
                case 9: expdat.tfix(j) = v; break;
                case 10: expdat.weight(j) = v; break;
            }
        }
    }
    parms.nsrset += 1;

    if (parms.nsrset >= 9) {
        // The running start is 64 bits wide so that summing large counts can't overflow; only the
        // stored copy is capped. Counts of 100 and 200 give starts 1 and 101.
        long long start = 1;
        for (int j = 1; j <= mulcomp.nspectra; ++j) {
            expdat.npt(j) = points(expdat.npt1(j), expdat.npt2(j));
            expdat.ptstart(j) = static_cast<int>(start < INT_MAX ? start : INT_MAX);
            start += expdat.npt(j);
            expdat.setname(j).set("simu" + std::to_string(j));
        }
    }
}

// Each call reads one data set into the next slot, and the call that fills the last slot triggers
// normalisation of the whole series.
void datac(line80& line) {
    if (parms.nsrset < 9) {
        fmt::write(6, "(\"*** Series parameters not properly set ***\",i3)", {parms.nsrset});
        return;
    }
    std::string tk;
    int lth;
    gettkn(line, tk, lth, 30);
    // A line without a name only resets the buffer. A name given when the series is already full
    // resets it too, but then goes on to be read as set 1.
    if (lth == 0 || expdat.ndread >= parms.nser) {
        expdat.ndread = 0;
        expdat.nptall = 0;
        expdat.nptot2 = 0;
        fmt::write(6, "(\"*** Data buffer has been reset *** \")");
        if (lth == 0) return;
    }

    // The slot is claimed before reading, so every failure exit below must set ndread back to i -
    // 1; the next command then reuses the slot.
    const int i = expdat.ndread + 1;
    expdat.ndread = i;
    expdat.setname(i).set(tk);
    expdat.npt(i) = points(expdat.npt1(i), expdat.npt2(i));
    expdat.idepnd(i) = 0;
    expdat.idepnd(i + 1) = 0;
    expdat.ishift(i) = 1;
    bool store = false;

    for (;;) {
        gettkn(line, tk, lth, 8);
        if (lth == 0) break;
        touppr(tk, lth);
        int kw = 0;
        for (int k = 0; k < 8 && kw == 0; ++k)
            if (std::string_view(datkw[k]).starts_with(tk)) kw = k + 1;
        switch (kw) {
            case 0: fmt::write(6, "(\"*** Unrecognized DATA keyword: '\",a,\"' ***\")", {tk}); break;
            case 1: break;
            case 2: fmt::write(6, "(\"*** Binary format for input data is not supported ***\")"); break;
            case 3: expdat.idepnd(i) = 0; break;
            case 4: expdat.idepnd(i) = 1; break;
            case 5: expdat.ishift(i) = 1; break;
            case 6: expdat.ishift(i) = 0; break;
            case 7: store = true; break;
            case 8: store = false; break;
        }
    }

    setdat(expdat.setname(i));

    // the reader and the shift search hold at most 256 points on an axis
    if (expdat.npt1(i) < 1 || expdat.npt1(i) > MXAXIS || expdat.npt2(i) < 1 || expdat.npt2(i) > MXAXIS) {
        fmt::write(6, "(13x,\"*** NPT1 and NPT2 must lie between 1 and\",i4,\" ***\")", {MXAXIS});
        expdat.ndread = i - 1;
        return;
    }
    // The axis check above has to come first: it keeps this set's count positive and small enough
    // for the sum.
    if (expdat.nptall + expdat.npt(i) > MXPT) {
        fmt::write(6, "(\"*** Maximum number of data points (\",i6,\") exceeded ***\")", {MXPT});
        expdat.ndread = i - 1;
        return;
    }

    // The data go just past the points accepted so far. The totals move only after success, so
    // whatever a failed read leaves there lies outside the counted data and the next read starts
    // at the same place.
    int ierr = getdat(kvxnam.spcfil, expdat.npt1(i), expdat.npt2(i), expdat.iexp(i), expdat.icomb(i),
                      expdat.stept1(i), expdat.stept2(i), expdat.dscale(i), &expdat.datbuf(expdat.nptall + 1),
                      &expdat.cwdata(expdat.nptot2 + 1), wkspcm.xabsc.data(),
                      reinterpret_cast<double*>(wkspcm.tdiag.data()), reinterpret_cast<double*>(wkspcm.toffd.data()),
                      reinterpret_cast<double*>(wkspcm.cgt.data()), reinterpret_cast<double*>(wkspcm.lanvec.data()),
                      reinterpret_cast<double*>(wkspcm.zprod.data()), 0);
    if (ierr != 0) {
        std::string fname = kvxnam.spcfil.full().substr(0, static_cast<std::size_t>(kvxnam.ldroot));
        switch (ierr) {
            case -1: fmt::write(6, "(13x,\"*** Error opening or reading datafile '\",a,\"' ***\")", {fname}); break;
            case -2: fmt::write(6, "(13x,\"*** Too many data points in datafile '\",a,\"' ***\")", {fname}); break;
            case -3: fmt::write(6, "(13x,\"*** Data pts outside input range in '\",a,\"' ***\")", {fname}); break;
            case -4: fmt::write(6, "(13x,\"*** Can not extract cw-equivalent spectrum ***\")"); break;
            // Other nonzero codes print nothing here, yet the set is still dropped below.
            default: break;
        }
        expdat.ndread = i - 1;
        return;
    }

    if (store) {
        // The lower limit stays 0 and the upper one never falls below 0. The points are written
        // before normalisation, with nptall still marking the end of the previous set.
        double smin = 0.0;
        double smax = 0.0;
        for (int p = 1; p <= expdat.npt(i); ++p) smax = std::fmax(smax, expdat.datbuf(expdat.nptall + p));
        wrfit(&expdat.datbuf(expdat.nptall + 1), i, smin, smax, kvxnam.nspfil);
    }

    // Starts are taken before the totals grow: after a first set of 100 points, the second starts
    // at 101.
    expdat.ptstart(i) = expdat.nptall + 1;
    expdat.cwstrt(i) = expdat.nptot2 + 1;
    expdat.spshft(i) = 0.0;
    expdat.nptall += expdat.npt(i);
    expdat.nptot2 += cwlen(i);

    // Normalisation has to wait for the last set, since a group's factor depends on the maxima of
    // all its members. It also needs the starts stored just above.
    if (i == parms.nser) {
        normlz();
        parms.idata = -1;
    }
}
