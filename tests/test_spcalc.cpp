// spcalc on a hand-made eigen-eigsys against the direct sums of each
// experiment type.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/param_names.h"

namespace {

using cvec = std::vector<cplx>;
constexpr double pi = std::numbers::pi;
// The three sizes differ from one another, so a swapped count, index or leading dimension changes
// the sums instead of passing unnoticed.
constexpr int NDIM = 7, NEVX = 4, NEVZ = 3;

// egvx and egvz hold eigenvalues, evx and evz the matching vectors by column, and stv the starting
// vector. Everything is zero-based here, while stvcom.stvx counts from 1, so tests copy stv with
// an index shift.
struct eigsys {
    cvec egvx, egvz, evx, evz, stv;
};

// eigenvalues with positive real parts (decaying), random vectors in the
// column layout of the caches (leading dimension MXDIM)
eigsys makesys(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    eigsys s;
    s.egvx.resize(MXDIM);
    s.egvz.resize(MXDIM);
    // Columns are MXDIM apart, but only the first NDIM rows of each get random values; the rest
    // stay zero.
    s.evx.assign(static_cast<size_t>(MXDIM) * NEVX, 0.0);
    s.evz.assign(static_cast<size_t>(MXDIM) * NEVZ, 0.0);
    // u + 1 lies between 0 and 2, so the real parts fall between 0.5 and 1.5 here and between 0.2
    // and 0.8 for egvz. The exponentials therefore decay at positive times.
    for (int i = 0; i < NEVX; ++i) s.egvx[i] = cplx(0.5 + 0.5 * (u(gen) + 1), 30.0 * u(gen));
    for (int i = 0; i < NEVZ; ++i) s.egvz[i] = cplx(0.2 + 0.3 * (u(gen) + 1), 5.0 * u(gen));
    for (int j = 0; j < NEVX; ++j)
        for (int r = 0; r < NDIM; ++r) s.evx[r + MXDIM * j] = cplx(u(gen), u(gen));
    for (int j = 0; j < NEVZ; ++j)
        for (int r = 0; r < NDIM; ++r) s.evz[r + MXDIM * j] = cplx(u(gen), u(gen));
    s.stv.resize(NDIM);
    for (auto& v : s.stv) v = cplx(u(gen), 0.0);
    return s;
}

// One parameter set. icomb picks equal (1) or conjugated (-1) first-period evolution and also
// scales the mixing types; hwid and mwid combine into one extra decay rate.
struct settings {
    int iexp, icomb;
    double hwid, mwid;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter when a
// case fails.
void PrintTo(const settings& c, std::ostream* os) {
    *os << "iexp " << c.iexp << ", icomb " << c.icomb << ", hwid " << c.hwid << ", mwid " << c.mwid;
}

// All four fields go into the name because GoogleTest requires unique names: two cases share iexp
// 1 and icomb 1 and differ only in the widths.
std::string sname(const testing::TestParamInfo<settings>& p) {
    const settings& c = p.param;
    return "iexp" + pname::num(c.iexp) + "_icomb" + pname::num(c.icomb) + "_hwid" + pname::num(c.hwid) + "_mwid" +
           pname::num(c.mwid);
}

// Fills the global eprprm that spcalc and mixcap work from. Call it before any override of a count
// or time, since it resets them all. It leaves stvcom alone, so each test loads the starting
// vector itself.
void setwork(const settings& c) {
    eprprm.g0 = 2.0061;
    eprprm.ndimo = NDIM;
    eprprm.nevx = NEVX;
    eprprm.nevz = NEVZ;
    eprprm.cival(pc::IEXP) = c.iexp;
    eprprm.cival(pc::ICOMB) = c.icomb;
    eprprm.cfval(pc::SHFT) = 3.5;
    eprprm.cfval(pc::HWID) = c.hwid;
    eprprm.cfval(pc::MWID) = c.mwid;
    // direct() and the Mixcap test repeat these times as literals a thousand times smaller (40.0
    // becomes 0.040), so a change here must be made there too.
    eprprm.cfval(pc::INIT1) = 40.0;
    eprprm.cfval(pc::STEPT1) = 6.0;
    eprprm.cfval(pc::INIT2) = 30.0;
    eprprm.cfval(pc::STEPT2) = 9.0;
    eprprm.cfval(pc::TFIX) = 100.0;
}

// S(t1, t2) written out from the sums of each experiment type
cvec direct(const eigsys& s, const settings& c, int n1, int n2) {
    // Comes to about 17.64 and turns eigenvalues into rates for times on the scaled-down axis used
    // below.
    const double f = 2.0061 * 9.2731e-21 / 6.625179083449371e-27 * 1e-6 * 2 * pi;
    const double ws = 2 * pi * 3.5, tf = 0.1;
    // The guard avoids a division by a vanishing mwid. For hwid 0.4 and mwid 0.2 the exponential
    // is exp(-0.5) = 0.607, so hw is about 0.157.
    const double hw = std::abs(c.mwid) > 1e-10 ? std::abs(c.hwid) * (1 - std::exp(-tf / std::abs(c.mwid))) : 0.0;
    const bool same = c.icomb == 1;
    auto ex = [&](int r, int i) { return s.evx[r + MXDIM * i]; };
    // ey serves the t1 side. The conjugation is explicit here because the products in dot() and in
    // a and b are all unconjugated.
    auto ey = [&](int r, int i) { return same ? ex(r, i) : std::conj(ex(r, i)); };
    auto ez = [&](int r, int m) { return s.evz[r + MXDIM * m]; };
    cvec lx(NEVX), ly(NEVX), lz(NEVZ), a(NEVX, 0.0), b(NEVX, 0.0);
    for (int i = 0; i < NEVX; ++i) {
        // The width adds to the decay and the offset shifts only the frequency. Conjugating lx for
        // ly then reverses the phase but keeps the decay.
        lx[i] = cplx(f * (s.egvx[i].real() + hw), f * s.egvx[i].imag() - ws);
        ly[i] = same ? lx[i] : std::conj(lx[i]);
        for (int r = 0; r < NDIM; ++r) {
            a[i] += ex(r, i) * s.stv[r];
            b[i] += ey(r, i) * s.stv[r];
        }
    }
    // The diagonal-space rates take neither the width nor the offset.
    for (int m = 0; m < NEVZ; ++m) lz[m] = f * s.egvz[m];
    auto dot = [&](auto u, auto v, int i, int j) {
        cplx t = 0.0;
        for (int r = 0; r < NDIM; ++r) t += u(r, i) * v(r, j);
        return t;
    };
    // Column-major like sig: t1 runs fastest, and point (k, l) sits at k + n1 * l.
    cvec out(static_cast<size_t>(n1) * n2, 0.0);
    for (int k = 0; k < n1; ++k) {
        const double t1 = 0.040 + k * 0.006;
        for (int l = 0; l < n2; ++l) {
            const double t2 = c.iexp >= 1 ? 0.030 + l * 0.009 : 0.0;
            cplx v = 0.0;
            for (int i = 0; i < NEVX; ++i)
                for (int j = 0; j < NEVX; ++j) {
                    if (c.iexp <= 0) {
                        // The single-period signal is a sum over j alone, so it is taken for one i
                        // only; otherwise each term would count NEVX times.
                        if (i == 0) v += b[j] * b[j] * std::exp(-ly[j] * t1);
                    } else if (c.iexp <= 2) {
                        // Read as a chain: projection on the starting vector, decay over t2,
                        // overlap of the two vector sets, decay over t1, projection again.
                        v += a[i] * std::exp(-lx[i] * t2) * dot(ey, ex, j, i) * std::exp(-ly[j] * t1) * b[j];
                    } else {
                        // The direct overlap is replaced by a sum over the diagonal-space pairs m,
                        // each decaying during the mixing time.
                        for (int m = 0; m < NEVZ; ++m) {
                            const cplx x1 = dot(ex, ez, i, m), x2 = dot(ey, ez, j, m);
                            // Types 3 and 4 hold the mixing time at tf and step both outer
                            // periods. The last branch steps the mixing time with t1, fixes the ey
                            // period at tf and lets the ex period last tf + t2.
                            if (c.iexp <= 4)
                                v += double(c.icomb) * a[i] * std::exp(-lx[i] * t2) * x1 * std::exp(-lz[m] * tf) * x2 *
                                     std::exp(-ly[j] * t1) * b[j];
                            else
                                v += double(c.icomb) * a[i] * std::exp(-lx[i] * (tf + t2)) * x1 *
                                     std::exp(-lz[m] * t1) * x2 * std::exp(-ly[j] * tf) * b[j];
                        }
                    }
                }
            out[k + n1 * l] = v;
        }
    }
    return out;
}

}  // namespace

class SpcalcTypes : public ::testing::TestWithParam<settings> {};

// Tolerance 1e-11 of the largest value: sums of a few dozen products of
// order-one numbers, through BLAS in one order and plain loops in another.
TEST_P(SpcalcTypes, MatchesDirectSum) {
    const settings c = GetParam();
    const eigsys s = makesys(11u);
    setwork(c);
    for (int r = 1; r <= NDIM; ++r) stvcom.stvx(r) = s.stv[r - 1];
    const int n1 = 8;
    // Not const, because spcalc takes it by reference and sets it to 1 for the single-period
    // types.
    int n2 = 4;
    const double w = 0.5;
    // The non-zero fill and the weight of 0.5 show that spcalc adds w times the signal to what is
    // there, rather than overwriting it.
    std::vector<cplx> sig(static_cast<size_t>(n1) * n2, cplx(1.0, -2.0));
    spcalc(w, s.egvx.data(), s.egvz.data(), s.evx.data(), s.evz.data(), sig.data(), n1, n2);
    if (c.iexp <= 0) {
        EXPECT_EQ(n2, 1);
    }
    // Uses n2 as spcalc left it, so the reference has one column for IEXP 0 and below.
    const cvec ref = direct(s, c, n1, n2);
    double big = 0.0;
    for (auto v : ref) big = std::max(big, std::abs(v));
    // ICOMB 0 zeroes the mixing types
    if (c.icomb != 0 || c.iexp < 3) {
        // The tolerance scales with big, so a signal that vanished by accident has to be ruled out
        // first.
        ASSERT_GT(big, 1e-3);
    }
    for (int l = 0; l < n2; ++l)
        for (int k = 0; k < n1; ++k) {
            const size_t p = k + static_cast<size_t>(n1) * l;
            // With ICOMB 0 big is 0 and so is the bound; the comparison must then allow equality,
            // and sig has to keep its fill exactly.
            EXPECT_LE(std::abs(sig[p] - (cplx(1.0, -2.0) + w * ref[p])), 1e-11 * big) << k << "," << l;
        }
    // IEXP 0: only the first column was touched
    if (c.iexp <= 0) {
        for (size_t p = n1; p < sig.size(); ++p) EXPECT_EQ(sig[p], cplx(1.0, -2.0));
    }
}

// The last case sets mwid to exactly 1e-10, which is not above the threshold in direct(), so hw is
// 0 and the large hwid of 5.0 must have no effect.
INSTANTIATE_TEST_SUITE_P(Types, SpcalcTypes,
                         ::testing::Values(settings{0, 1, 0.0, 0.0}, settings{-1, -1, 0.0, 0.0},
                                           settings{1, 1, 0.0, 0.0}, settings{1, -1, 0.4, 0.2},
                                           settings{2, 1, 0.0, 0.0}, settings{2, -1, 0.0, 0.0},
                                           settings{3, 1, 0.3, 0.05}, settings{3, -1, 0.0, 0.0},
                                           settings{4, -1, 0.0, 0.0}, settings{5, 1, 0.0, 0.0},
                                           settings{5, -1, 0.2, 1.0}, settings{3, 0, 0.0, 0.0},
                                           settings{1, 1, 5.0, 1e-10}),
                         sname);

// Orthonormal (unconjugated) eigenvectors make M the identity: with ICOMB 1
// and INIT2 0, the first t2 column of IEXP 1 is the single-period signal.
TEST(Spcalc, IdentityTransferGivesSinglePeriodColumn) {
    eigsys s = makesys(3u);
    for (auto& v : s.evx) v = 0.0;
    // Unit columns make the overlap of vectors i and j 1 for i = j and 0 otherwise, so the double
    // sum collapses to b[j] * b[j] * exp(-ly[j] * t1) once t2 is 0.
    for (int i = 0; i < NEVX; ++i) s.evx[i + MXDIM * i] = 1.0;
    setwork({1, 1, 0.0, 0.0});
    // Must follow setwork, which sets INIT2 to 30.
    eprprm.cfval(pc::INIT2) = 0.0;
    for (int r = 1; r <= NDIM; ++r) stvcom.stvx(r) = s.stv[r - 1];
    const int n1 = 8;
    int n2 = 2;
    std::vector<cplx> two(n1 * n2, 0.0), one(n1, 0.0);
    spcalc(1.0, s.egvx.data(), s.egvz.data(), s.evx.data(), s.evz.data(), two.data(), n1, n2);
    eprprm.cival(pc::IEXP) = 0;
    int m2 = 1;
    spcalc(1.0, s.egvx.data(), s.egvz.data(), s.evx.data(), s.evz.data(), one.data(), n1, m2);
    for (int k = 0; k < n1; ++k) EXPECT_LT(std::abs(two[k] - one[k]), 1e-13 * std::abs(one[0])) << k;
}

// No retained eigenvalue on the side a type needs: nothing is added.
TEST(Spcalc, EmptyCountsAddNothing) {
    const eigsys s = makesys(5u);
    for (int r = 1; r <= NDIM; ++r) stvcom.stvx(r) = s.stv[r - 1];
    for (int iexp = -1; iexp <= 5; ++iexp) {
        for (int which = 0; which < 2; ++which) {
            // Restores both counts on each pass, so only one of them is zero at a time.
            setwork({iexp, -1, 0.0, 0.0});
            if (which == 0) eprprm.nevx = 0;
            else eprprm.nevz = 0;
            // Types below 3 do not use the diagonal-space pairs, so a zero nevz would not silence
            // them.
            if (which == 1 && iexp < 3) continue;
            int n2 = 4;
            std::vector<cplx> sig(8 * 4, cplx(0.25, 0.5));
            spcalc(1.0, s.egvx.data(), s.egvz.data(), s.evx.data(), s.evz.data(), sig.data(), 8, n2);
            for (auto v : sig) EXPECT_EQ(v, cplx(0.25, 0.5)) << iexp;
            // The column count is still cut to 1 for the single-period types, even when there is
            // nothing to sum.
            EXPECT_EQ(n2, iexp <= 0 ? 1 : 4);
        }
    }
}

// The measure of the missed transfer, against its definition written out:
// the two-period signals through the complete transfer (the squared fold
// factors of each row) and through the retained pairs at zero mixing time,
// for both senses of the first period; the larger relative difference counts.
TEST(Mixcap, MatchesItsDefinition) {
    const eigsys s = makesys(7u);
    setwork({3, 1, 0.0, 0.0});
    for (int r = 1; r <= NDIM; ++r) stvcom.stvx(r) = s.stv[r - 1];
    // rows of one and of two diagonal-space rows, with their fold factors
    std::vector<double> fold(NDIM);
    // Runs through pidcof separately from r: a row with pid 1 takes one entry, a row with pid 2
    // takes two. Rows 1, 4 and 7 have pid 1, which gives 3 + 8 = 11 entries.
    int mrow = 1;
    for (int r = 1; r <= NDIM; ++r) {
        pulsep.pid(r) = r % 3 == 1 ? 1 : 2;
        if (pulsep.pid(r) == 1) {
            pulsep.pidcof(mrow++) = std::sqrt(2.0);
            fold[r - 1] = 2.0;
        } else {
            pulsep.pidcof(mrow++) = 1.0;
            // The sign drops out of the fold factor, which is the sum of squares: 1 + 1 = 2, the
            // same as sqrt(2) squared.
            pulsep.pidcof(mrow++) = r % 2 == 0 ? -1.0 : 1.0;
            fold[r - 1] = 2.0;
        }
    }
    // Without this every fold factor would be 2, and a constant in place of the per-row factors
    // would pass.
    pulsep.pidcof(1) = 0.5;  // one row of another factor
    fold[0] = 0.25;
    const int n = 6;
    // The offset set by setwork is left out below: it gives all terms at one (t1, t2) the same
    // phase, which cancels in the absolute values.
    const double f = 2.0061 * 9.2731e-21 / 6.625179083449371e-27 * 1e-6 * 2 * pi;
    auto ex = [&](int r, int i) { return s.evx[r + MXDIM * i]; };
    auto ez = [&](int r, int m) { return s.evz[r + MXDIM * m]; };
    for (int nevz : {NEVZ, 1, 0}) {
        double worst = 0.0;
        for (int sense = 0; sense < 2; ++sense) {
            auto ey = [&](int r, int i) { return sense == 0 ? ex(r, i) : std::conj(ex(r, i)); };
            // The two maxima are taken separately over the grid, so they may come from different
            // time points.
            double dmax = 0.0, fmax = 0.0;
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) {
                    const double t1 = 0.040 + k * 0.006, t2 = 0.030 + l * 0.009;
                    cplx full = 0.0, kept = 0.0;
                    for (int i = 0; i < NEVX; ++i)
                        for (int j = 0; j < NEVX; ++j) {
                            cplx a = 0.0, b = 0.0, tf = 0.0, tk = 0.0;
                            for (int r = 0; r < NDIM; ++r) {
                                a += ex(r, i) * s.stv[r];
                                b += ey(r, j) * s.stv[r];
                                // Here tf is the complete transfer element between i and j, not a
                                // time; tk is its counterpart built from the retained pairs.
                                tf += ey(r, j) * fold[r] * ex(r, i);
                            }
                            // At zero mixing time each pair's exponential is 1, so no
                            // diagonal-space eigenvalue enters.
                            for (int m = 0; m < nevz; ++m) {
                                cplx x1 = 0.0, x2 = 0.0;
                                for (int r = 0; r < NDIM; ++r) {
                                    x1 += ex(r, i) * ez(r, m);
                                    x2 += ey(r, j) * ez(r, m);
                                }
                                tk += x2 * x1;
                            }
                            const cplx lx = f * s.egvx[i], ly = sense == 0 ? f * s.egvx[j] : std::conj(f * s.egvx[j]);
                            const cplx e = a * std::exp(-lx * t2) * std::exp(-ly * t1) * b;
                            full += e * tf;
                            kept += e * tk;
                        }
                    dmax = std::max(dmax, std::abs(kept - full));
                    fmax = std::max(fmax, std::abs(full));
                }
            worst = std::max(worst, dmax / fmax);
        }
        const double got = mixcap(s.egvx.data(), s.evx.data(), s.evz.data(), NEVX, nevz, NDIM, n);
        EXPECT_NEAR(got, worst, 1e-12 * worst) << nevz;
        // with no pair kept, all of the signal is missed
        if (nevz == 0) {
            // With nevz 0 kept stays 0, so dmax equals fmax and the ratio is 1 for either sense.
            EXPECT_NEAR(got, 1.0, 1e-14);
        }
    }
}
