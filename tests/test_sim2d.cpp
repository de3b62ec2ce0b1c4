// Whole spectrum calculations through sim2d: analytic limits (isotropic
// tensors give exact Lorentzians at the hyperfine positions), motional
// narrowing, orientation weights, the work levels and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/eigtest_util.h"
#include "tests/matrx_fixture.h"
#include "tests/param_names.h"
#include "tests/transform_ref.h"
#include "fit/fit.h"
#include "sim/sim.h"
#include "store/names.h"
#include "store/units.h"

namespace {

using cvec = std::vector<cplx>;
constexpr double pi = std::numbers::pi;

// gauss to rad/us and rates to gauss at the mean g value, as the engine has them
double fac(double g0) { return g0 * 9.2731e-21 / 6.625179083449371e-27 * 1.0e-6 * 2.0 * pi; }
double wrate(double g0) { return g0 * 9.2731e-21 / 1.05443e-27; }

struct model {
    double g[3] = {2.0061, 2.0061, 2.0061};
    double a[3] = {15.0, 15.0, 15.0};
    double logr = 8.0;      // RX = RY = RZ, log10 of 1/s
    double width = 0.8;     // homogeneous electron width, gauss
    int lemx = 4, lomx = 0, kmx = 2, mmx = 2;
    int iexp = 0, icomb = 1;
    double step1 = 4.0, step2 = 4.0;
    double psi = 0.0, c20 = 0.0, c40 = 0.0;
    int nort = 1;  // orientations the basis is generated for (above 1: tilted elements)
};

double& fp(int code) { return parms.prmval(code, 1, 1); }
int& ip(int pos) { return parms.iprval(pos, 1, 1); }

// The values of spectrum 1 of the site into the working set and their basis
// built as set number site, the site's spectrum 1 on it; the builder's result.
int load_basis(int site) {
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = parms.prmval(k, 1, site);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = parms.iprval(k, 1, site);
    mulcomp.nbasis = site;
    fchar<40> none;
    none.blank();
    int result = -1;
    fbasis(none, 1, result);
    if (result != 0) return result;
    mulcomp.bsindx(1, 1, site) = site;
    parms.iprval(pc::DUM1, 1, site) = mulcomp.ndimoss(site);
    parms.iprval(pc::DUM2, 1, site) = mulcomp.ndimdss(site);
    return 0;
}

// store defaults, the model in spectrum 1 / site 1, and its basis as set 1
void setup(const model& m) {
    kvxinit();
    stdio.outunit = 6;
    for (int i = 0; i < 3; ++i) {
        fp(pc::GXX + i) = m.g[i];
        fp(pc::AXX + i) = m.a[i];
        fp(pc::RX + i) = m.logr;
    }
    const double g0 = (m.g[0] + m.g[1] + m.g[2]) / 3;
    fp(pc::T2EDI) = std::log10(m.width * wrate(g0));
    fp(pc::B0) = 3400.0;
    fp(pc::CGTOL) = 1e-9;
    fp(pc::INIT1) = 0.0;
    fp(pc::STEPT1) = m.step1;
    fp(pc::INIT2) = 0.0;
    fp(pc::STEPT2) = m.step2;
    ip(pc::IN2) = 2;
    ip(pc::LEMX) = m.lemx;
    ip(pc::LOMX) = m.lomx;
    ip(pc::KMX) = m.kmx;
    ip(pc::MMX) = m.mmx;
    ip(pc::IPNMX) = 2;
    ip(pc::NSTEP) = 300;
    ip(pc::IEXP) = m.iexp;
    ip(pc::ICOMB) = m.icomb;
    fp(pc::PSI) = m.psi;
    ip(pc::NORT) = m.nort;
    fp(pc::C20) = m.c20;
    fp(pc::C40) = m.c40;
    eprprm.iexpok = m.iexp >= 3 ? -1 : 0;

    ASSERT_EQ(load_basis(1), 0);
}

struct spec {
    cvec sig, out;
    int n1, n2, ierr;
};

// A calculation into new arrays, or in place into those of an earlier one
// (where its time signal is stored), for spectrum sp and site st.
// The arrays keep their place when returned (moved, not copied).
void run(int icalc, spec& s, int n1, int n2, int sp, int st) {
    s.n1 = n1;
    s.n2 = n2;
    sim2d(icalc, s.sig.data(), s.out.data(), s.n1, s.n2, sp, st, s.ierr);
}
spec calc(int icalc, int n1, int n2, spec* in = nullptr, int sp = 1, int st = 1) {
    if (in) {
        run(icalc, *in, n1, n2, sp, st);
        return *in;
    }
    spec s;
    s.sig.assign(static_cast<size_t>(n1) * n2, 0.0);
    s.out.assign(static_cast<size_t>(n1) * n2, 0.0);
    run(icalc, s, n1, n2, sp, st);
    return s;
}

double peak(const cvec& x) {
    double m = 0.0;
    for (auto v : x) m = std::max(m, std::abs(v));
    return m;
}

// A calculation with DEBUG on, its listing written to file (in the working
// directory) and read back into lines.
spec debug_calc(const char* file, int n1, int n2, std::vector<std::string>& lines) {
    lines.clear();
    if (!units::open(3, file, units::mode::write)) return spec{{}, {}, n1, n2, -1};
    parms.idebug = 1;
    const spec s = calc(2, n1, n2);
    parms.idebug = 0;
    units::close(3);
    if (units::open(9, file, units::mode::read)) {
        std::string line;
        while (units::getline(9, line, 256)) lines.push_back(line);
        units::close(9);
    }
    return s;
}

double maxdiff(const cvec& x, const cvec& y, size_t n) {
    double d = 0.0;
    for (size_t i = 0; i < n; ++i) d = std::max(d, std::abs(x[i] - y[i]));
    return d;
}

// The nitroxide of the examples in slow motion (RBAR 7, LEMX 6), with its
// time axes in steps of 8 ns, for the experiment given.
model nitroxide(int iexp) {
    model m;
    m.g[0] = 2.0089, m.g[1] = 2.0061, m.g[2] = 2.0027;
    m.a[0] = 5.6, m.a[1] = 5.3, m.a[2] = 33.8;
    m.logr = 7.0;
    m.lemx = 6;
    m.iexp = iexp;
    m.step1 = m.step2 = 8.0;
    return m;
}

using tref::refline;

}  // namespace

// Isotropic tensors, no potential: the three L = 0 elements carry the whole
// signal, each an exact exponential of rate f x width and frequency f a0 m.
// The spectrum must be the transform of that analytic signal; the solver
// converges to CGTOL 1e-9, so 1e-6 of the peak is a safe bound.
TEST(Sim2d, IsotropicGivesThreeLorentzians) {
    model m;
    setup(m);
    const int n = 128;
    spec s = calc(2, n, 1);
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(s.n2, 1);
    const double f = fac(2.0061);
    cvec sig(n);
    for (int k = 0; k < n; ++k) {
        const double t = k * m.step1 * 1e-3;
        cplx v = 0.0;
        for (int mi = -1; mi <= 1; ++mi) v += std::exp(-f * cplx(m.width, -15.0 * mi) * t) / 3.0;
        sig[k] = v;
    }
    const cvec ref = refline(sig);
    EXPECT_LT(maxdiff(s.out, ref, n), 1e-6 * peak(ref));

    // the three maxima of |S| lie at the hyperfine positions, 0 and +-a0 in MHz
    const double dnu = 1000.0 / (n * m.step1), a0mhz = 15.0 * f / (2 * pi);
    for (double nu : {-a0mhz, 0.0, a0mhz}) {
        const int p = static_cast<int>(std::lround(nu / dnu)) + n / 2;
        double best = 0;
        int at = -1;
        for (int q = p - 3; q <= p + 3; ++q)
            if (std::abs(s.out[q]) > best) best = std::abs(s.out[q]), at = q;
        EXPECT_LE(std::abs(at - p), 1) << nu;
    }
}

// Fast motion with anisotropic tensors: three lines, the centre one the
// narrowest, so it is the highest; the outer ones are lower.
TEST(Sim2d, FastMotionWidthsGrowWithM) {
    model m;
    m.g[0] = 2.0089, m.g[1] = 2.0061, m.g[2] = 2.0027;
    m.a[0] = 6.0, m.a[1] = 6.0, m.a[2] = 36.0;
    m.logr = 9.5;
    m.width = 0.3;
    m.lemx = 6;
    setup(m);
    const int n = 256;
    spec s = calc(2, n, 1);
    ASSERT_EQ(s.ierr, 0);
    const double f = fac((2.0089 + 2.0061 + 2.0027) / 3);
    const double dnu = 1000.0 / (n * m.step1), a0mhz = 16.0 * f / (2 * pi);
    double h[3];
    for (int i = 0; i < 3; ++i) {
        const int p = static_cast<int>(std::lround((i - 1) * a0mhz / dnu)) + n / 2;
        h[i] = 0;
        for (int q = p - 4; q <= p + 4; ++q) h[i] = std::max(h[i], std::abs(s.out[q]));
    }
    EXPECT_GT(h[1], h[0]);
    EXPECT_GT(h[1], h[2]);
}

// Very slow motion (rates 1e5/s) with an axial hyperfine tensor: the rigid
// limit, whose outermost features (the parallel edges of the m = +-1 lines)
// lie about 2 AZZ apart. With an isotropic g tensor the m = 0 line keeps its
// homogeneous width and stands far above the powder patterns of m = +-1,
// whose edges reach about 15 % of it; maxima above 10 % count. The edges are
// a few bins wide, hence 6 %.
TEST(Sim2d, RigidLimitSpreadsOverTwiceAzz) {
    model m;
    m.a[0] = 6.0, m.a[1] = 6.0, m.a[2] = 36.0;
    m.logr = 5.0;
    m.width = 1.0;
    m.lemx = 40;
    m.step1 = 2.0;
    setup(m);
    ip(pc::NSTEP) = 1000;
    const int n = 256;
    spec s = calc(2, n, 1);
    ASSERT_EQ(s.ierr, 0);
    const double pk = peak(s.out), dnu = 1000.0 / (n * m.step1);
    int lo = -1, hi = -1;
    for (int k = 1; k < n - 1; ++k) {
        const double v = std::abs(s.out[k]);
        if (v > 0.1 * pk && v >= std::abs(s.out[k - 1]) && v >= std::abs(s.out[k + 1])) {
            if (lo < 0) lo = k;
            hi = k;
        }
    }
    ASSERT_GE(lo, 0);
    const double span = (hi - lo) * dnu, expect = 2 * 36.0 * fac(2.0061) / (2 * pi);
    EXPECT_NEAR(span / expect, 1.0, 0.06) << span << " MHz";
}

// Isotropic tensors: every orientation gives the same signal, and the
// orientation sum with weights 0.5, 1, ..., 1, 0.5 is an average, so every
// NORT gives the spectrum of NORT 1 (to the solver's 1e-6 of the peak).
TEST(Sim2d, OrientationSumIsAnAverage) {
    model m;
    m.nort = 4;  // a basis with the elements of a tilted director
    setup(m);
    ip(pc::NORT) = 1;
    const int n = 64;
    const spec one = calc(2, n, 1);
    ASSERT_EQ(one.ierr, 0);
    for (int nort : {2, 3, 4, 10}) {
        ip(pc::NORT) = nort;
        const spec s = calc(2, n, 1);
        ASSERT_EQ(s.ierr, 0);
        EXPECT_LT(maxdiff(s.out, one.out, n), 1e-6 * peak(one.out)) << nort;
        EXPECT_EQ(eprprm.cfval(pc::PSI), 0.0);  // the last orientation
    }
}

// A tilt series of a mixing spectrum in a slow tilted basis: its time signal
// is the mean of those of its two orientations, 90 and 0 degrees, each
// calculated alone in the same basis. At PSI 0 a tilted basis falls apart
// into blocks that the starting vectors do not reach; runs that went on past
// the blocks they span made NaN of that orientation and of the series.
TEST(Sim2d, TiltSeriesOfMixingIsTheMeanOfItsOrientations) {
    model m;
    m.nort = 2;
    m.iexp = 3;
    m.logr = 7.0;
    m.lemx = 6;
    m.c20 = 1.2;
    m.a[0] = m.a[1] = 6.0;
    m.a[2] = 33.0;
    setup(m);
    fp(pc::TFIX) = 50.0;
    ip(pc::NSTEP) = 1000;
    const int n = 32;
    const spec series = calc(2, n, n);
    ASSERT_EQ(series.ierr, 0);
    ip(pc::NORT) = 1;
    fp(pc::PSI) = 90.0;
    const spec perp = calc(2, n, n);
    ASSERT_EQ(perp.ierr, 0);
    fp(pc::PSI) = 0.0;
    const spec par = calc(2, n, n);
    ASSERT_EQ(par.ierr, 0);
    const size_t np = static_cast<size_t>(n) * n;
    cvec mean(np);
    for (size_t i = 0; i < np; ++i) mean[i] = 0.5 * (perp.sig[i] + par.sig[i]);
    const double top = peak(mean);
    ASSERT_TRUE(std::isfinite(peak(series.sig))) << "NaN in the series";
    ASSERT_GT(top, 0.0);
    EXPECT_LT(maxdiff(series.sig, mean, np), 1e-8 * top);
}

namespace {

// A fresh folder under /tmp, current while the object lives (files the
// calculation writes land there), removed with what it holds afterwards.
struct scratch_dir {
    std::string path;
    char old[4096] = {};
    bool ok = false;
    explicit scratch_dir(const char* stem) : path(std::string("/tmp/") + stem + "XXXXXX") {
        ok = mkdtemp(path.data()) != nullptr && getcwd(old, sizeof old) != nullptr && chdir(path.c_str()) == 0;
    }
    ~scratch_dir() {
        if (old[0] != 0 && chdir(old) != 0) ADD_FAILURE() << "cannot return to " << old;
        std::filesystem::remove_all(path);
    }
};

}  // namespace

// Two sites of one spectrum through the objective: site 1 with A 15 G at
// one orientation, site 2 with A 30 G averaged over NORT 10, both isotropic
// and so independent of the orientation, with site weights 2 and 1. The
// combined spectrum must be |2 S1 + S2| / 3 with S2 the single-orientation
// spectrum of site 2: the weights hold whatever NORT is (an unnormalised
// orientation sum made site 2 count nine times over).
TEST(Sim2d, SitesOfDifferentNortCombineByTheirWeights) {
    const scratch_dir dir("sim2d_sites");  // the objective writes its test spectra here
    ASSERT_TRUE(dir.ok);

    model m;
    m.iexp = 1;
    setup(m);
    const int n = 32;
    const spec s1 = calc(2, n, n);
    ASSERT_EQ(s1.ierr, 0);

    // site 2 on a basis set of its own, built for the tilts of NORT 10
    for (int k = 1; k <= MXFPRM; ++k) parms.prmval(k, 1, 2) = fp(k);
    for (int k = 1; k <= MXIPRM; ++k) parms.iprval(k, 1, 2) = ip(k);
    for (int i = 0; i < 3; ++i) parms.prmval(pc::AXX + i, 1, 2) = 30.0;
    parms.iprval(pc::NORT, 1, 2) = 10;
    ASSERT_EQ(load_basis(2), 0);
    parms.iprval(pc::NORT, 1, 2) = 1;
    const spec s2 = calc(2, n, n, nullptr, 1, 2);
    ASSERT_EQ(s2.ierr, 0);
    parms.iprval(pc::NORT, 1, 2) = 10;

    // one data set of both sites, calculated without data
    mulcomp.nspectra = 1;
    mulcomp.ncomps = 2;
    parms.nser = 1;
    expdat.iexp(1) = 1;
    expdat.icomb(1) = 1;
    expdat.npt1(1) = expdat.npt2(1) = n;
    expdat.init1(1) = expdat.init2(1) = expdat.tfix(1) = 0.0;
    expdat.stept1(1) = expdat.stept2(1) = 4.0;
    expdat.weight(1) = 1.0;
    expdat.npt(1) = n * n;
    expdat.ptstart(1) = 1;
    expdat.cwstrt(1) = 1;
    expdat.ishift(1) = 0;
    expdat.nptall = n * n;
    parms.prmval(pc::SITEWG, 1, 1) = 2.0;
    parms.prmval(pc::SITEWG, 1, 2) = 1.0;
    parms.reclev(1) = parms.reclev(2) = 0;
    int iflag = 1;
    pfun(n * n, 0, nullptr, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    EXPECT_EQ(iflag, 1);
    EXPECT_EQ(eprprm.cival(pc::NORT), 10);  // site 2 was averaged over ten tilts

    cvec ref(n * n);
    for (int j = 0; j < n * n; ++j) ref[j] = std::abs(2.0 * s1.out[j] + s2.out[j]) / 3.0;
    double d = 0.0;
    for (int j = 0; j < n * n; ++j) d = std::max(d, std::abs(tdspec.calctot(j + 1) - ref[j].real()));
    EXPECT_LT(d, 1e-6 * peak(ref));

}

// IEXP 3 with isotropic tensors and no exchange, at TFIX 0: the retained
// diagonal-space eigenvectors of the three nuclear populations are complete
// (nuclear relaxation keeps their eigenvalues apart), so the transfer matrix
// is the identity and the 2D peaks lie on the diagonal f1 = f2 only.
TEST(Sim2d, MixingSpectrumPeaksOnDiagonal) {
    model m;
    m.iexp = 3;
    m.step1 = m.step2 = 8.0;
    setup(m);
    fp(pc::T1EDI) = std::log10(0.2 * wrate(2.0061));
    fp(pc::T1NDI) = std::log10(0.05 * wrate(2.0061));
    const int n = 32;
    spec s = calc(2, n, n);
    ASSERT_EQ(s.ierr, 0);
    const double pk = peak(s.out);
    ASSERT_GT(pk, 0.0);
    const double f = fac(2.0061), dnu = 1000.0 / (n * 8.0), a0mhz = 15.0 * f / (2 * pi);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            const int p1 = static_cast<int>(std::lround(i * a0mhz / dnu)) + n / 2;
            const int p2 = static_cast<int>(std::lround(j * a0mhz / dnu)) + n / 2;
            double h = 0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b) h = std::max(h, std::abs(s.out[(p1 + a) + n * (p2 + b)]));
            if (i == j) EXPECT_GT(h, 0.5 * pk) << i;
            else EXPECT_LT(h, 0.1 * pk) << i << "," << j;
        }
}

// Without nuclear and electron spin-lattice relaxation the populations of
// the isotropic model neither decay nor mix: the diagonal-space matrix is
// zero on the Krylov space of its starting vector, which then holds one
// eigenvector of eigenvalue 0. The calculation must still give a finite,
// nonzero spectrum (the zero tridiagonal matrix once gave 0/0).
TEST(Sim2d, MixingWithoutRelaxationIsFinite) {
    model m;
    m.iexp = 3;
    m.step1 = m.step2 = 8.0;
    setup(m);
    const int n = 32;
    spec s = calc(2, n, n);
    ASSERT_EQ(s.ierr, 0);
    for (const cplx& v : s.out) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    EXPECT_GT(peak(s.out), 0.0);
}

namespace {

// The three-line model of the closed forms below: isotropic g 2.0059 and A
// 30 G, IN2 2, rates 1e9/s, an electron T2 rate of 1e7/s, a nuclear
// spin-lattice rate of 1e5/s, no potential; 128 x 128 points of 4 ns from 0,
// TFIX 200 ns, CGTOL 1e-10.
struct iso {
    int iexp, icomb;
    double gib, lib;
    double t1ndi = 5.0, cgtol = 1e-10;
};

constexpr int NISO = 128;
constexpr double ISO_DT = 0.004, ISO_TF = 0.2;  // microseconds

void setup_iso(const iso& c) {
    model m;
    for (int i = 0; i < 3; ++i) m.g[i] = 2.0059, m.a[i] = 30.0;
    m.logr = 9.0;
    m.width = 1e7 / wrate(2.0059);
    m.iexp = c.iexp;
    m.icomb = c.icomb;
    setup(m);
    fp(pc::T2EDI) = 7.0;
    fp(pc::T1NDI) = c.t1ndi;
    fp(pc::TFIX) = 200.0;
    fp(pc::CGTOL) = c.cgtol;
    fp(pc::GIB) = c.gib;
    fp(pc::LIB) = c.lib;
}

// The spectrum of the three-line model in closed form. Line m (m = -1, 0, 1)
// evolves in a coherence period with lambda_m = f (we - i a m), or its
// conjugate in an opposite-sense first period. The mixing period moves the
// populations of the nuclear levels by the rate matrix T1n [[1,-1,0],
// [-1,2,-1],[0,-1,1]] (T1n the nuclear rate over twice the gauss factor),
// whose propagator has the eigenvalues 0, T1n and 3 T1n; the populations
// are reached through the fold of the diagonal space, which carries a factor
// 2 (pidcof squared), and ICOMB signs the transfer.
// The inhomogeneous offset d of a spin adds e^(i d (t2 + ICOMB t1)) in the
// coherence periods, from the second pulse; averaged over a Gaussian and a
// Lorentzian distribution it gives e^(-2 pi^2 g^2 t^2 - r |t|). An echo type
// is taken at tau = t2 - t1 from the echo, so that the opposite-sense echo
// decays with |tau| alone, and is zero beyond the last t2 of the grid.
cvec iso_exact(const iso& c) {
    const double g0 = 2.0059, f = fac(g0), w = wrate(g0);
    // a stored rate of 0 is no relaxation, not a logarithm
    const double we = 1e7 / w, t1n = c.t1ndi > 3e-15 ? std::pow(10.0, c.t1ndi) / (2 * w) : 0.0;
    cplx lam[3], mu[3];
    for (int m = -1; m <= 1; ++m) {
        lam[m + 1] = f * cplx(we, -30.0 * m);
        mu[m + 1] = c.icomb == 1 ? lam[m + 1] : std::conj(lam[m + 1]);
    }
    const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
    const double v[3][3] = {{r3, r3, r3}, {r2, 0, -r2}, {r6, -2 * r6, r6}};
    const double rate[3] = {0.0, 1.0, 3.0};
    auto prop = [&](int i, int j, double t) {
        double p = 0;
        for (int k = 0; k < 3; ++k) p += v[k][i] * v[k][j] * std::exp(-f * t1n * rate[k] * t);
        return p;
    };
    auto signal = [&](double t1, double t2) {
        cplx s = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (c.iexp <= 2) {
                    if (i == j) s += std::exp(-lam[i] * t2 - mu[j] * t1) / 3.0;
                } else {
                    s += 2.0 * c.icomb * std::exp(-lam[i] * t2) * prop(i, j, ISO_TF) *
                         std::exp(-mu[j] * t1) / 3.0;
                }
            }
        return s;
    };
    const double gw = c.gib * f / (2 * pi), r = c.lib * f;
    auto inhom = [&](double t) { return std::exp(-2 * pi * pi * gw * gw * t * t - r * std::abs(t)); };
    const bool echo = c.iexp == 2 || c.iexp == 4;
    cvec x(NISO * NISO);
    for (int k = 0; k < NISO; ++k)
        for (int l = 0; l < NISO; ++l) {
            const double t1 = k * ISO_DT, t = l * ISO_DT;
            if (!echo)
                x[k + NISO * l] = signal(t1, t) * inhom(t + c.icomb * t1);
            else if (k + l < NISO)
                x[k + NISO * l] = signal(t1, t1 + t) * inhom(t1 + t + c.icomb * t1);
        }
    return tref::ref2d(x, NISO, NISO);
}

class IsotropicClosedForm : public ::testing::TestWithParam<iso> {};

std::string isoname(const testing::TestParamInfo<iso>& p) {
    const iso& c = p.param;
    return "iexp" + std::to_string(c.iexp) + (c.icomb == 1 ? "_same" : "_opposite") + "_gib" +
           pname::num(c.gib) + "_lib" + pname::num(c.lib);
}

}  // namespace

// The broadened two-period and mixing spectra, echo types included, against
// their closed forms. The program meets them to 7e-7 of the peak (CGTOL
// 1e-10); 1e-5 is allowed. Broadening the echo types along t2 alone instead
// puts the opposite-sense echo twice as wide along f1 and 25 to 53 % of the
// peak off.
TEST_P(IsotropicClosedForm, MatchesTheExactSpectrum) {
    const iso c = GetParam();
    setup_iso(c);
    const spec s = calc(2, NISO, NISO);
    ASSERT_EQ(s.ierr, 0);
    const cvec ref = iso_exact(c);
    EXPECT_LE(maxdiff(s.out, ref, ref.size()), 1e-5 * peak(ref));
}

INSTANTIATE_TEST_SUITE_P(Cases, IsotropicClosedForm,
                         ::testing::Values(iso{2, -1, 0.5, 0.0}, iso{2, -1, 1.0, 0.0}, iso{2, -1, 0.0, 0.5},
                                           iso{2, 1, 0.5, 0.0}, iso{2, 1, 1.0, 0.0}, iso{2, 1, 0.0, 0.5},
                                           iso{4, -1, 0.5, 0.0}, iso{4, -1, 1.0, 0.0}, iso{4, -1, 0.0, 0.5},
                                           iso{4, 1, 0.5, 0.0}, iso{4, 1, 1.0, 0.0}, iso{4, 1, 0.0, 0.5},
                                           iso{2, -1, 0.0, 0.0}, iso{1, -1, 1.0, 0.5}, iso{3, 1, 1.0, 0.5},
                                           iso{3, -1, 1.0, 0.5}),
                         isoname);

// Slow motion with anisotropic tensors, IEXP 3: a tighter CGTOL runs the
// solver further past the convergence of its first Ritz values, so more of
// them come back as copies. The spectrum must converge as the tolerance
// tightens, not wander: 1e-6 and 1e-9 agree to about 1 % of the peak (3 %
// allowed); copies that each carry a whole amplitude put them 50 % apart.
TEST(Sim2d, SlowMotionConvergesAsCgtolTightens) {
    setup(nitroxide(3));
    ip(pc::NSTEP) = 200;
    const int n = 16;
    fp(pc::CGTOL) = 1e-6;
    spec loose = calc(2, n, n);
    fp(pc::CGTOL) = 1e-9;
    spec tight = calc(2, n, n);
    ASSERT_EQ(loose.ierr, 0);
    ASSERT_EQ(tight.ierr, 0);
    EXPECT_LE(maxdiff(loose.out, tight.out, static_cast<size_t>(n) * n), 0.03 * peak(tight.out));
}

// Levels 1 and 0 reproduce a full calculation with the same parameters:
// level 1 after changing SHFT, HWID, MWID and series values; level 0 after
// GIB and LIB. The decompositions are the same (a new first time axis
// recalculates the mixing type, whose diagonal-space starting vector it
// makes), so the results agree to rounding (1e-13 of the peak).
TEST(Sim2d, WorkLevelsMatchFullCalculation) {
    for (int iexp : {0, 1, 3}) {
        model m;
        m.iexp = iexp;
        m.g[2] = 2.0027;
        m.a[2] = 30.0;
        setup(m);
        fp(pc::TFIX) = 50.0;
        const int n1 = 32, n2 = iexp == 0 ? 1 : 16;
        spec first = calc(2, n1, n2);
        ASSERT_EQ(first.ierr, 0);

        fp(pc::SHFT) = 3.0;
        fp(pc::HWID) = 0.4;
        fp(pc::MWID) = 0.2;
        fp(pc::INIT1) = 12.0;  // series values
        fp(pc::STEPT1) = 6.0;
        fp(pc::TFIX) = 80.0;
        spec lev1 = calc(1, n1, n2, &first);
        spec full1 = calc(2, n1, n2);
        ASSERT_EQ(lev1.ierr, 0);
        const size_t np = static_cast<size_t>(n1) * full1.n2;
        EXPECT_LE(maxdiff(lev1.out, full1.out, np), 1e-13 * peak(full1.out)) << iexp;
        EXPECT_LE(maxdiff(lev1.sig, full1.sig, np), 1e-13 * peak(full1.sig)) << iexp;

        fp(pc::GIB) = 0.7;
        fp(pc::LIB) = 0.3;
        const cvec narrow = full1.out;
        spec lev0 = calc(0, n1, n2, &full1);
        spec full0 = calc(2, n1, n2);
        ASSERT_EQ(lev0.ierr, 0);
        EXPECT_LE(maxdiff(lev0.out, full0.out, np), 1e-13 * peak(full0.out)) << iexp;
        EXPECT_GT(maxdiff(lev0.out, narrow, np), 1e-3 * peak(narrow));  // the widths did act
    }
}

// A reassembly of a mixing type after a full calculation that did not solve
// the diagonal space is done as a full calculation.
TEST(Sim2d, ReassemblyWithoutDiagonalSpaceRecalculates) {
    model m;
    m.iexp = 1;
    setup(m);
    const int n = 16;
    ASSERT_EQ(calc(2, n, n).ierr, 0);
    fp(pc::T1EDI) = std::log10(0.2 * wrate(2.0061));
    ip(pc::IEXP) = 3;
    eprprm.iexpok = -1;
    const spec lev1 = calc(1, n, n);
    const spec full = calc(2, n, n);
    ASSERT_EQ(lev1.ierr, 0);
    EXPECT_GT(peak(full.out), 0.0);
    EXPECT_LE(maxdiff(lev1.out, full.out, n * n), 1e-13 * peak(full.out));
}

// A director antiparallel to the field is the parallel one turned over: with
// a potential of even L only, the spectra at PSI 180 and PSI 0 are the same,
// and a director 0.01 degrees short of antiparallel differs from them only
// by a few 1e-5 of the peak. The basis at 180 must hold the pI = -M elements
// the rotation couples (without them the spectra differ by more than the
// peak). Each converges to CGTOL 1e-9 on its own basis: measured, 180 agrees
// to 1e-6 of the peak and 179.99 to 4e-6 (one period) and 4e-5 (mixing);
// a tilt of 90 shows the test can tell spectra apart. The mixing at 179.99
// is the exception: the 0.01 degree tilt barely excites diagonal-space pairs
// whose starting-vector weight lies at the selection threshold, yet they
// carry a share of the transfer, so which of them are kept follows the
// rounding of the BLAS kernels: 4e-5 with some, 1.7e-3 of the peak with
// others (the limit of mixing in tilted spaces stated in the README).
TEST(Sim2d, AntiparallelDirectorEqualsParallel) {
    struct tcase {
        int iexp;
        double psi;
        double tol;  // largest difference from PSI 0, relative to the peak
        bool same;
    } cases[] = {
        {1, 180.0, 1e-6, true}, {1, 179.99, 2e-5, true}, {1, 90.0, 1e-2, false},
        {3, 180.0, 1e-5, true}, {3, 179.99, 3e-3, true}, {3, 90.0, 1e-2, false},
    };
    auto at = [](int iexp, double psi) {
        model m = nitroxide(iexp);
        if (iexp == 3) m.lemx = 4;
        m.psi = psi;
        m.c20 = 1.5;
        m.c40 = 0.5;
        setup(m);
        ip(pc::NSTEP) = 300;
        fp(pc::CGTOL) = 1e-9;
        const spec s = calc(2, 32, 32);
        EXPECT_EQ(s.ierr, 0) << "IEXP " << iexp << ", PSI " << psi;
        return s;
    };
    const size_t np = 32 * 32;
    for (int iexp : {1, 3}) {
        const spec up = at(iexp, 0.0);
        for (const tcase& c : cases) {
            if (c.iexp != iexp) continue;
            const double d = maxdiff(at(iexp, c.psi).out, up.out, np) / peak(up.out);
            if (c.same)
                EXPECT_LE(d, c.tol) << "IEXP " << iexp << ", PSI " << c.psi;
            else
                EXPECT_GT(d, c.tol) << "IEXP " << iexp << ", PSI " << c.psi;
        }
    }
}

namespace {

// spectrum 2 of site 1 as a copy of spectrum 1, on the same basis set
void copy_spectrum2() {
    for (int k = 1; k <= MXFPRM; ++k) parms.prmval(k, 2, 1) = fp(k);
    for (int k = 1; k <= MXIPRM; ++k) parms.iprval(k, 2, 1) = ip(k);
    mulcomp.bsindx(1, 2, 1) = 1;
}

// Marks the cached decompositions of site 1 by widening every retained
// line by 1 G, so that a calculation that reads them shows it.
void mark_cache() {
    for (int o = 1; o <= MXORIENT; ++o)
        for (int k = 1; k <= eprprm.nevxt(o, 1); ++k) egvcom.egvalx(k, o, 1) += 1.0;
}

}  // namespace

namespace {

extern "C" void zgetrf_(const int* m, const int* n, cplx* a, const int* lda, int* ipiv, int* info);
extern "C" void zgetri_(const int* n, cplx* a, const int* lda, const int* ipiv, cplx* work, const int* lwork,
                        int* info);

// Every eigenvalue of the n x n matrix now in the sparse store, its right
// eigenvectors V (columns) and V^-1 (rows: the dual vectors), so that
// exp(-A t) = V e^(-Lambda t) V^-1 holds within degenerate eigenspaces too.
bool eigen_with_inverse(int n, cvec& ev, cvec& v, cvec& vinv) {
    eigtest::dense a(n), vr(n);
    a.a = mtest::densify(n);
    if (!eigtest::zgeev(a, ev, &vr)) return false;
    v = vr.a;
    vinv = v;
    std::vector<int> ipiv(n);
    int info = 0, lwork = -1;
    cvec work(1);
    zgetrf_(&n, &n, vinv.data(), &n, ipiv.data(), &info);
    if (info != 0) return false;
    zgetri_(&n, vinv.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    lwork = static_cast<int>(work[0].real());
    work.resize(lwork);
    zgetri_(&n, vinv.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    return info == 0;
}

// y := sum over the eigenvalues with a real part below 20 G (the cut of the
// eigen-solver) of v_k exp(-(f lambda_k + c) t) (V^-1 x)_k
void propagate(int n, const cvec& ev, const cvec& v, const cvec& vinv, double f, cplx c, double t,
               const cvec& x, cvec& y) {
    y.assign(n, 0.0);
    for (int k = 0; k < n; ++k) {
        if (ev[k].real() >= 20.0) continue;
        cplx p = 0.0;
        for (int i = 0; i < n; ++i) p += vinv[k + static_cast<size_t>(n) * i] * x[i];
        p *= std::exp(-(f * ev[k] + c) * t);
        for (int i = 0; i < n; ++i) y[i] += v[i + static_cast<size_t>(n) * k] * p;
    }
}

// The off-diagonal vector x onto the diagonal-space rows, as the folding of
// the diagonal-space eigenvectors implies: row r of element i gets
// -pidcof(r) x(i).
cvec unfold(const cvec& x) {
    cvec z(eprprm.ndimd, 0.0);
    int r = 0;
    for (int i = 1; i <= eprprm.ndimo; ++i)
        for (int c = 0; c < pulsep.pid(i); ++c, ++r) z[r] = -pulsep.pidcof(r + 1) * x[i - 1];
    return z;
}


// The mixing spectrum (IEXP 3, ICOMB 1) of the model just calculated, n x n
// points of step ns on both axes, from the exact propagators of its matrices,
//   S(t1, t2) = v(t2)^T F exp(-f A_d TFIX) F^T v(t1),  v(t) = exp(-f A_o t) stvx
// (A_o with i B0), from dense decompositions taken with V^-1, so that the
// degenerate eigenvalues of a diagonal space need no choice of basis; empty
// if a decomposition fails.
cvec dense_mixing(int n, double tfix, double step) {
    int ierr = 0;
    cvec eo, vo, wo, ed, vd, wd;
    matrxo(ierr);
    const int no = eprprm.ndimo, nd = eprprm.ndimd;
    if (ierr != 0 || !eigen_with_inverse(no, eo, vo, wo)) return {};
    matrxd(ierr);
    if (ierr != 0 || !eigen_with_inverse(nd, ed, vd, wd)) return {};

    const double f = fac(eprprm.g0), tf = tfix * 0.001;
    const cplx b0(0.0, f * eprprm.cfval(pc::B0));
    const cvec stvx(stvcom.stvx.data(), stvcom.stvx.data() + no);
    // first-period vectors on the diagonal rows after the mixing time,
    // second-period vectors on the diagonal rows
    std::vector<cvec> first(n), second(n);
    cvec v;
    for (int k = 0; k < n; ++k) {
        const double t = k * step * 0.001;
        propagate(no, eo, vo, wo, f, b0, t, stvx, v);
        second[k] = unfold(v);
        propagate(nd, ed, vd, wd, f, 0.0, tf, second[k], first[k]);
    }
    cvec sig(static_cast<size_t>(n) * n), ref(sig.size());
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) {
            cplx sum = 0.0;
            for (int r = 0; r < nd; ++r) sum += second[l][r] * first[k][r];
            sig[k + static_cast<size_t>(n) * l] = sum;
        }
    convft(sig.data(), ref.data(), n, n);
    return ref;
}

}  // namespace

// The mixing spectrum (IEXP 3, ICOMB 1) of a slow tilted nitroxide against
// the exact propagators of the same matrices (dense_mixing).
// Untilted (57 diagonal rows) the run exhausts its space: 6e-12 of the peak
// measured. Tilted (279 rows) the run of 300 steps gives 1.1e-4 of the peak
// at PSI 30, 2e-5 at 60 and 8.4e-5 at 90 with TFIX 50, and 2.5e-3 at TFIX 0,
// where every diagonal-space pair counts (the same with the Haswell,
// SkylakeX and Sandybridge kernel sets). With a vector of its own for each
// of the eigenvalues that rounding made coincide it gave 9.3e-4, 1.9e-3,
// 1.9e-3 and 2.1e-2.
TEST(Sim2d, MixingMatchesTheDensePropagator) {
    struct tcase {
        double psi, tfix, tol;
    };
    const tcase cases[] = {{0.0, 0.0, 1e-6}, {30.0, 50.0, 4e-4}, {60.0, 50.0, 1e-4}, {90.0, 50.0, 4e-4}, {30.0, 0.0, 1e-2}};
    const int n = 32;
    for (const tcase& c : cases) {
        model m = nitroxide(3);
        m.psi = c.psi;
        m.c20 = 1.5;
        m.c40 = 0.5;
        setup(m);
        fp(pc::TFIX) = eprprm.cfval(pc::TFIX) = c.tfix;
        const spec s = calc(2, n, n);
        ASSERT_EQ(s.ierr, 0) << "PSI " << c.psi;

        const cvec ref = dense_mixing(n, c.tfix, 8.0);
        ASSERT_FALSE(ref.empty());
        const double d = maxdiff(s.out, ref, ref.size()) / peak(ref);
        EXPECT_LE(d, c.tol) << "PSI " << c.psi << ", TFIX " << c.tfix << ", " << eprprm.ndimo << " / "
                            << eprprm.ndimd << " rows";
    }
}

// Without nuclear spin-lattice relaxation the three nuclear populations of
// the three-line model neither relax nor mix: the diagonal space has a
// threefold eigenvalue 0, and a slow relaxation (T1NDI 1) leaves two
// eigenvalues within 1e-6 G. The diagonal run goes on to the end of its
// space with orthogonal Lanczos vectors, which resolves them: every case
// meets the closed form. A small nitroxide (27 / 39 rows) with its runs cut
// to 6 steps by NSTEP leaves the diagonal space incomplete: the pairs kept
// miss 33 % of the transfer, and the spectrum is 46 % of its peak off the
// exact propagators (41 % and 61 % with one run for both parts of the
// diagonal space under the exchange of qI). The notice must
// follow the true error of the spectrum: written where the mixing spectrum
// is 40 % of its peak off and more, silent where it meets the exact one;
// written once for a site, again only after a complete calculation of it
// (the cases run in this order).
TEST(Sim2d, NoticeOfAnIncompleteDiagonalSpace) {
    struct ncase {
        double t1ndi, cgtol;
        int nstep;
        bool noted;  // the small nitroxide, cut to nstep
    } cases[] = {{0.0, 1e-10, 300, false}, {0.0, 1e-10, 6, true}, {5.0, 1e-10, 300, false},
                 {1.0, 1e-10, 300, false}, {1.0, 1e-14, 300, false}};
    const std::string note = "** NOTE: the diagonal-space pairs kept miss ";
    auto count = [&](const std::string& out) {
        int k = 0;
        for (size_t at = out.find(note); at != std::string::npos; at = out.find(note, at + 1)) ++k;
        return k;
    };
    auto small = [](int nstep, double logr) {
        model m = nitroxide(3);
        m.lemx = 4;
        m.lomx = 0;
        m.kmx = 2;
        m.logr = logr;
        setup(m);
        fp(pc::TFIX) = eprprm.cfval(pc::TFIX) = 50.0;
        fp(pc::CGTOL) = 1e-10;
        ip(pc::NSTEP) = nstep;
    };
    const int n = 32;
    // a complete calculation first, whatever earlier ones of the site left
    setup_iso({3, 1, 0.0, 0.0, 5.0});
    ASSERT_EQ(calc(2, 16, 16).ierr, 0);
    for (const ncase& c : cases) {
        const iso model{3, 1, 0.0, 0.0, c.t1ndi, c.cgtol};
        if (c.noted) {
            small(c.nstep, 7.0);
        } else {
            setup_iso(model);
            ip(pc::NSTEP) = c.nstep;
        }
        const int npt = c.noted ? n : NISO;
        testing::internal::CaptureStdout();
        const spec s = calc(2, npt, npt);
        const spec again = calc(2, npt, npt);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(s.ierr, 0);
        ASSERT_EQ(again.ierr, 0);
        const cvec ref = c.noted ? dense_mixing(n, 50.0, 8.0) : iso_exact(model);
        ASSERT_FALSE(ref.empty());
        const double off = maxdiff(s.out, ref, ref.size()) / peak(ref);
        EXPECT_EQ(count(out), c.noted ? 1 : 0) << c.t1ndi << " " << c.cgtol << "\n" << out;
        if (c.noted) {
            EXPECT_GT(off, 0.4);
            // the share missed, then the orientation, in the notice's own lines
            const size_t at = out.find(note);
            ASSERT_NE(at, std::string::npos);
            const double pct = std::stod(out.substr(at + note.size(), 5));
            EXPECT_GT(pct, 30.0);
            EXPECT_LE(pct, 100.0);
            EXPECT_EQ(out.substr(at - 6, 6), "\n     ");
            const std::string tail =
                " % of the signal at\n        zero mixing time (PSI   0.00): IEXP 3 to 5 spectra may be far off **\n";
            EXPECT_EQ(out.substr(at + note.size() + 5, tail.size()), tail);
        } else {
            EXPECT_LT(off, 1e-5) << c.t1ndi;
        }
    }
    // still incomplete after the last notice: not written again
    testing::internal::CaptureStdout();
    small(6, 7.0);
    ASSERT_EQ(calc(2, 16, 16).ierr, 0);
    small(6, 7.01);
    ASSERT_EQ(calc(2, 16, 16).ierr, 0);
    EXPECT_EQ(count(testing::internal::GetCapturedStdout()), 1);
}

// A reassembly of spectrum 2 after a full calculation of spectrum 1 of the
// same site: any value that enters the matrices, the starting vectors or the
// orientations makes it a full calculation, which equals spectrum 2
// calculated alone; values that act only in the assembly leave it a
// reassembly from the stored decompositions (seen through a marked cache).
TEST(Sim2d, ReassemblyOnlyFromTheSameModel) {
    struct rcase {
        const char* what;
        int iexp;
        void (*change)();
        bool recalc;
    } cases[] = {
        {"tilt", 1, [] { parms.prmval(pc::PSI, 2, 1) = 60.0; }, true},
        {"rates", 1, [] { for (int c : {pc::RX, pc::RY, pc::RZ}) parms.prmval(c, 2, 1) = 7.0; }, true},
        {"potential", 1, [] { parms.prmval(pc::C20, 2, 1) = 0.9; }, true},
        {"field", 1, [] { parms.prmval(pc::B0, 2, 1) = 3300.0; }, true},
        {"solver steps", 1, [] { parms.iprval(pc::NSTEP, 2, 1) = 250; }, true},
        {"orientations", 1, [] { parms.iprval(pc::NORT, 2, 1) = 3; }, true},
        {"first axis, mixing", 3, [] { parms.prmval(pc::STEPT1, 2, 1) = 6.0; }, true},
        {"first axis", 1, [] { parms.prmval(pc::STEPT1, 2, 1) = 6.0; }, false},
        {"widths and shift", 1, [] {
             parms.prmval(pc::HWID, 2, 1) = 0.4;
             parms.prmval(pc::MWID, 2, 1) = 0.2;
             parms.prmval(pc::SHFT, 2, 1) = 2.0;
         }, false},
        {"second axis and fixed time", 3, [] {
             parms.prmval(pc::STEPT2, 2, 1) = 6.0;
             parms.prmval(pc::TFIX, 2, 1) = 80.0;
         }, false},
        {"tilt replaced by orientations", 1, [] {
             parms.iprval(pc::NORT, 1, 1) = parms.iprval(pc::NORT, 2, 1) = 2;
             parms.prmval(pc::PSI, 2, 1) = 60.0;
         }, false},
    };
    for (const auto& c : cases) {
        model m;
        m.g[0] = 2.0089, m.g[1] = 2.0061, m.g[2] = 2.0027;
        m.a[0] = 5.6, m.a[1] = 5.3, m.a[2] = 33.8;
        m.logr = 7.4;
        m.iexp = c.iexp;
        m.psi = 30.0;
        m.c20 = 1.2;
        setup(m);
        ip(pc::NSTEP) = 200;
        fp(pc::CGTOL) = 1e-6;
        fp(pc::T1EDI) = std::log10(0.2 * wrate(2.0059));
        copy_spectrum2();
        c.change();
        const int n = 16;
        ASSERT_EQ(calc(2, n, n).ierr, 0) << c.what;
        mark_cache();
        const spec lev1 = calc(1, n, n, nullptr, 2);
        const spec alone = calc(2, n, n, nullptr, 2);
        ASSERT_EQ(lev1.ierr, 0) << c.what;
        ASSERT_EQ(alone.ierr, 0) << c.what;
        const double d = maxdiff(lev1.out, alone.out, static_cast<size_t>(n) * n) / peak(alone.out);
        if (c.recalc) EXPECT_LE(d, 1e-13) << c.what;
        else EXPECT_GT(d, 1e-3) << c.what;
    }
}

// A transform only is done when the stored signal is the one the values
// give apart from the broadening; after any other change the signal is
// assembled again. Its broadening uses the g value of its own site, not that
// of the last site checked. Results against a full calculation, to rounding.
TEST(Sim2d, TransformOnlyOfAKnownSignal) {
    model m;
    m.a[2] = 30.0;
    setup(m);
    fp(pc::GIB) = 0.5;
    const int n = 64;
    for (int k = 1; k <= MXFPRM; ++k) parms.prmval(k, 1, 2) = fp(k);
    for (int k = 1; k <= MXIPRM; ++k) parms.iprval(k, 1, 2) = ip(k);
    for (int i = 0; i < 3; ++i) parms.prmval(pc::GXX + i, 1, 2) = 2.05;
    mulcomp.bsindx(1, 1, 2) = 1;
    spec s1 = calc(2, n, 1);
    spec s2 = calc(2, n, 1, nullptr, 1, 2);
    ASSERT_EQ(s1.ierr, 0);
    ASSERT_EQ(s2.ierr, 0);

    // broadening only: the stored signal is transformed, the marked cache not read
    mark_cache();
    fp(pc::GIB) = 1.5;
    fp(pc::LIB) = 0.4;
    calc(0, n, 1, &s1);
    const spec full = calc(2, n, 1);
    ASSERT_EQ(s1.ierr, 0);
    EXPECT_LE(maxdiff(s1.out, full.out, n), 1e-13 * peak(full.out));

    // a new rate: the transform becomes a calculation
    for (int c : {pc::RX, pc::RY, pc::RZ}) fp(c) = 7.5;
    calc(0, n, 1, &s1);
    const spec slow = calc(2, n, 1);
    ASSERT_EQ(s1.ierr, 0);
    EXPECT_LE(maxdiff(s1.out, slow.out, n), 1e-13 * peak(slow.out));
    EXPECT_GT(maxdiff(slow.out, full.out, n), 1e-2 * peak(full.out));

    // a signal of unknown origin is assembled, not transformed
    spec other;
    other.sig.assign(n, cplx(1.0, 0.0));
    other.out.assign(n, 0.0);
    calc(0, n, 1, &other);
    EXPECT_LE(maxdiff(other.out, slow.out, n), 1e-13 * peak(slow.out));
}

TEST(Sim2d, RefusalsLeaveArraysUntouched) {
    model m;
    setup(m);
    struct rcase {
        int icalc, n1, n2, iexp, site, bs, ierr;
    } cases[] = {
        {2, 16, 1, 0, 1, 0, -1},     // no basis
        {1, 16, 1, 0, 1, 0, -1},     // no basis
        {2, 16, 1, 6, 1, 1, -21},    // IEXP above 5
        {2, 12, 1, 0, 1, 1, -22},    // not a power of two
        {0, 16, 12, 1, 1, 1, -22},   // second axis, also at level 0
        {2, 512, 1, 0, 1, 1, -22},   // above 256
        {2, 16, 1, 0, 3, 1, -20},    // site above 2
    };
    for (const auto& c : cases) {
        mulcomp.bsindx(1, 1, 1) = c.bs;
        ip(pc::IEXP) = c.iexp;
        cvec sig(16 * 16, cplx(1.0, 2.0)), out(16 * 16, cplx(3.0, 4.0));
        std::vector<cplx> big;
        cplx* ps = sig.data();
        cplx* po = out.data();
        if (c.n1 * c.n2 > 256) {
            big.assign(2 * static_cast<size_t>(c.n1) * c.n2, cplx(1.0, 2.0));
            ps = big.data();
            po = big.data() + static_cast<size_t>(c.n1) * c.n2;
        }
        int n2 = c.n2, ierr = 0;
        sim2d(c.icalc, ps, po, c.n1, n2, 1, c.site, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.icalc << " " << c.n1 << " " << c.iexp;
        if (c.n1 * c.n2 <= 256) {
            for (auto v : sig) EXPECT_EQ(v, cplx(1.0, 2.0));
            for (auto v : out) EXPECT_EQ(v, cplx(3.0, 4.0));
        }
    }
    // level 0 without a basis: no refusal, the stored signal is transformed
    mulcomp.bsindx(1, 1, 1) = 0;
    ip(pc::IEXP) = 0;
    cvec sig(8, cplx(1.0, 0.0)), out(8);
    int n2 = 1, ierr = 5;
    sim2d(0, sig.data(), out.data(), 8, n2, 1, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(out[4].real(), 7.5, 1e-12);
}

// With DEBUG on, each orientation is announced on the debug file before its
// off-diagonal (and diagonal) decomposition.
TEST(Sim2d, DebugBannersPerOrientation) {
    const scratch_dir dir("sim2d_debug");  // the decompositions write their dump files here
    ASSERT_TRUE(dir.ok);

    model m;
    m.iexp = 3;
    m.nort = 2;
    setup(m);
    fp(pc::T1EDI) = std::log10(0.2 * wrate(2.0061));
    std::vector<std::string> lines;
    const spec s = debug_calc("sim2d.deb", 8, 8, lines);
    EXPECT_EQ(s.ierr, 0);
    const std::string hashes(70, '#');
    std::vector<std::string> want[2];
    for (int o = 0; o < 2; ++o)
        want[o] = {"", hashes, std::string("     Orientation  ") + char('1' + o) + "  : psi = " + (o == 0 ? "90.00" : " 0.00"),
                   hashes, "", "### OFF-DIAGONAL ###"};
    // each banner appears once, in orientation order, followed later by the diagonal header
    size_t at = 0;
    for (int o = 0; o < 2; ++o) {
        while (at + 6 <= lines.size() && !std::equal(want[o].begin(), want[o].end(), lines.begin() + at)) ++at;
        ASSERT_LE(at + 6, lines.size()) << "orientation " << o + 1;
        at += 6;
        while (at < lines.size() && lines[at] != "### DIAGONAL ###") ++at;
        ASSERT_LT(at, lines.size()) << "diagonal header of orientation " << o + 1;
    }
}

// Small untilted spaces, whose runs go on to their dimension: there rounding
// brings in further vectors of the degenerate eigenspaces (populations of
// the same symmetry), which the starting vector does not reach, and T gets
// eigenvalues that coincide to rounding. How far it does depends on the
// rounding of the run (in one such case the run of 81 diagonal rows ended at
// 80 steps at RBAR 7 and at 81 at RBAR 7.000000001). A run that ends short
// goes on from a fresh vector, and a run that spans its space keeps a basis
// of each such eigenspace, so the spectrum is that of the exact propagators
// at both values (1e-9 in log RBAR moves it by about 1e-9 of its peak).
// With the reached vector of each cluster alone it was 7e-4 to 1.3e-3 of the
// peak off at RBAR 7 and 1e-2 at RBAR 6.5, and it jumped by 1.3e-3 between
// the two values once the full basis was kept without the fresh start.
TEST(Sim2d, MixingOfSmallSpacesRunToTheirDimension) {
    struct tcase {
        int lemx, lomx, kmx;
        double logr;
    };
    const tcase cases[] = {{4, 0, 2, 7.0}, {6, 3, 4, 7.0}, {8, 5, 4, 7.0},
                           {4, 0, 2, 6.5}, {6, 3, 4, 6.5}, {8, 5, 4, 6.5}};
    const int n = 32;
    for (const tcase& c : cases) {
        spec at[2];
        for (int k = 0; k < 2; ++k) {
            model m = nitroxide(3);
            m.lemx = c.lemx;
            m.lomx = c.lomx;
            m.kmx = c.kmx;
            m.logr = c.logr + k * 1e-9;
            setup(m);
            fp(pc::TFIX) = eprprm.cfval(pc::TFIX) = 50.0;
            at[k] = calc(2, n, n);
            ASSERT_EQ(at[k].ierr, 0);
        }
        const cvec ref = dense_mixing(n, 50.0, 8.0);
        ASSERT_FALSE(ref.empty());
        const std::string what = std::to_string(c.lemx) + " " + std::to_string(c.lomx) + " " +
                                 std::to_string(c.kmx) + " 2, RBAR " + std::to_string(c.logr);
        EXPECT_LE(maxdiff(at[1].out, ref, ref.size()) / peak(ref), 1e-9) << what;
        EXPECT_LE(maxdiff(at[1].out, at[0].out, ref.size()) / peak(ref), 1e-7) << what;
    }
}

// A small tilted space without an ordering potential: at C20 0 the tilt
// leaves degenerate eigenspaces of which the starting vector reaches one
// vector each, and just above 0 eigenvalues that coincide to rounding. The
// diagonal run spans its 231 rows (a fresh start where it ends short, a basis
// of each cluster), so the mixing spectrum is the exact one all along. With
// the reached vector of each cluster alone it was 6e-4 of the peak off at
// C20 0 and 6e-3 at 1e-8 (TFIX 50), 7.7e-2 at 1e-8 with TFIX 0.
TEST(Sim2d, TiltedSpaceWithoutPotentialMixesExactly) {
    const int n = 32;
    for (double tfix : {0.0, 50.0})
        for (double c20 : {0.0, 1e-10, 1e-8, 1e-6, 1.2}) {
            model m = nitroxide(3);
            m.logr = 7.0;
            m.lemx = 4;
            m.lomx = 3;
            m.kmx = 2;
            m.psi = 30.0;
            m.c20 = c20;
            setup(m);
            ip(pc::NSTEP) = 400;
            fp(pc::TFIX) = eprprm.cfval(pc::TFIX) = tfix;
            const spec s = calc(2, n, n);
            ASSERT_EQ(s.ierr, 0);
            const cvec ref = dense_mixing(n, tfix, m.step1);
            ASSERT_FALSE(ref.empty());
            EXPECT_LE(maxdiff(s.out, ref, ref.size()) / peak(ref), 1e-9) << "C20 " << c20 << ", TFIX " << tfix;
        }
}

namespace {

// The slow tilted nitroxide of examples/calc.cmd (RBAR 6.5, truncation
// 10 7 6 2 2: 540 / 1026 rows), 4 ns steps, CGTOL 1e-8, TFIX 50, set up.
void slow_tilted(int iexp, double psi, double c20, int nstep, double rbar = 6.5) {
    model m = nitroxide(iexp);
    m.logr = rbar;
    m.width = std::pow(10.0, 6.5) / wrate((m.g[0] + m.g[1] + m.g[2]) / 3);
    m.lemx = 10;
    m.lomx = 7;
    m.kmx = 6;
    m.psi = psi;
    m.c20 = c20;
    m.step1 = m.step2 = 4.0;
    setup(m);
    ip(pc::NSTEP) = nstep;
    fp(pc::CGTOL) = 1e-8;
    fp(pc::TFIX) = 50.0;
}

// IEXP 3 spectra of the slow tilted nitroxide at PSI 30 and C20 = c20 + k h,
// k = 0 .. count - 1, n x n points
std::vector<spec> mixing_over_c20(double c20, double h, int count, int nstep, int n) {
    std::vector<spec> at(count);
    for (int k = 0; k < count; ++k) {
        slow_tilted(3, 30.0, c20 + k * h, nstep);
        at[k] = calc(2, n, n);
    }
    return at;
}

}  // namespace

// The two-period spectrum (IEXP 1, ICOMB 1) of a slow tilted nitroxide
// (RBAR 6.5, 540 off-diagonal rows) at the default run length of 400 steps
// against the exact propagator of the same matrix: for ICOMB 1 the signal is
// stvx^T exp(-f A (t1 + t2)) stvx, from a dense decomposition with V^-1
// (eigenvalues below the 20 G cut). The run keeps 397 and 389 pairs, and
// the spectrum is 3.5e-10 of its peak off; with caches of 256 columns the
// pairs of least weight were dropped and it was 1.2e-4 and 9.7e-5 off.
TEST(Sim2d, TwoPeriodsKeepEveryPairOfTheDefaultRun) {
    const int n = 64;
    for (double psi : {30.0, 60.0}) {
        slow_tilted(1, psi, 1.2, 400);
        const spec s = calc(2, n, n);
        ASSERT_EQ(s.ierr, 0);
        ASSERT_GT(eprprm.nevxt(1, 1), 256);

        int ierr = 0;
        cvec ev, v, vinv;
        matrxo(ierr);
        const int no = eprprm.ndimo;
        ASSERT_EQ(ierr, 0);
        ASSERT_TRUE(eigen_with_inverse(no, ev, v, vinv));
        const double f = fac(eprprm.g0);
        const cplx b0(0.0, f * eprprm.cfval(pc::B0));
        const cvec stvx(stvcom.stvx.data(), stvcom.stvx.data() + no);
        cvec g(2 * n - 1), y;
        for (int t = 0; t < 2 * n - 1; ++t) {
            propagate(no, ev, v, vinv, f, b0, t * 4.0 * 0.001, stvx, y);
            for (int i = 0; i < no; ++i) g[t] += stvx[i] * y[i];
        }
        cvec sig(static_cast<size_t>(n) * n), ref(sig.size());
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < n; ++l) sig[k + static_cast<size_t>(n) * l] = g[k + l];
        convft(sig.data(), ref.data(), n, n);
        const double d = maxdiff(s.out, ref, ref.size()) / peak(ref);
        EXPECT_LE(d, 1e-8) << "PSI " << psi;
    }
}

// A slow tilted nitroxide (RBAR 6.5, PSI 30, 540 / 1026 rows) with a long
// diagonal-space run (NSTEP 900): rounding has brought second vectors of
// degenerate eigenspaces into the run, whose pairs then moved the mixing
// spectrum by 3e-5 of the peak between C20 values 1e-9 apart; such a step
// moves it by about 2e-9 of its peak.
TEST(Sim2d, LongRunsGiveNeighbouringValuesTheSameSpectrum) {
    const std::vector<spec> at = mixing_over_c20(1.2, 1e-9, 2, 900, 64);
    for (const spec& s : at) ASSERT_EQ(s.ierr, 0);
    const double d = maxdiff(at[1].out, at[0].out, at[0].out.size()) / peak(at[0].out);
    EXPECT_LE(d, 1e-7);
}

// A perpendicular director also mirrors the diagonal space (M against -M,
// matched to rounding), and its starting vector, made from the off-diagonal
// pairs, is even: with the run kept there, the mixing spectrum at RBAR 7 over
// C20 steps of 1e-6 has second differences of 1.5e-8 of the peak; they were
// 1.7e-5 while the rounding of the odd part drove the run. A tilt a
// thousandth of a degree off has no such mirror.
TEST(Sim2d, PerpendicularDirectorMirrorsTheDiagonalSpace) {
    std::vector<spec> at(3);
    for (int k = 0; k < 3; ++k) {
        slow_tilted(3, 90.0, 1.2 + k * 1e-6, 400, 7.0);
        at[k] = calc(2, 64, 64);
        ASSERT_EQ(at[k].ierr, 0);
    }
    double d2 = 0.0;
    for (size_t i = 0; i < at[0].out.size(); ++i)
        d2 = std::max(d2, std::abs(at[2].out[i] - 2.0 * at[1].out[i] + at[0].out[i]));
    EXPECT_LE(d2 / peak(at[1].out), 1e-7);

    // the mirror of the last diagonal-space run, looked for again
    int ierr = 0;
    matrxd(ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_TRUE(find_mirror(false, eprprm.ndimd, stvcom.stvz()));
    std::vector<int> perm(eprprm.ndimd);
    int moved = 0;
    for (int i = 0; i < eprprm.ndimd; ++i) {
        perm[i] = mirror.perm(i + 1) - 1;
        moved += perm[i] != i;
    }
    for (int i = 0; i < eprprm.ndimd; ++i) {
        EXPECT_EQ(perm[perm[i]], i) << i;
        if (perm[i] != i) {
            EXPECT_EQ(indexd.qnd(perm[i] + 1, 8), -indexd.qnd(i + 1, 8)) << i;
        }
    }
    EXPECT_GT(moved, eprprm.ndimd / 2);
    mirror.on = false;

    slow_tilted(3, 89.999, 1.2, 400, 7.0);
    ASSERT_EQ(calc(2, 8, 8).ierr, 0);
    matrxd(ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_FALSE(find_mirror(false, eprprm.ndimd, stvcom.stvz()));
    EXPECT_FALSE(mirror.on);
}

// Diagonal-space runs whose pairs have not converged in NSTEP steps, where
// NSTEP is at least half of their part, go on to span it. Stopped at NSTEP,
// the larger qI part (684 of 1026 rows) ended where its pairs still forming
// followed the rounding: over C20 steps of 1e-5 the second differences of
// the mixing spectrum were 2.9e-5 of the peak at RBAR 6.5, PSI 60, NSTEP 500
// (1.0e-3 off the exact spectrum) and 3.0e-7 at RBAR 7, PSI 60, NSTEP 400.
TEST(Sim2d, UnconvergedDiagonalRunsSpanTheirParts) {
    struct tcase {
        double rbar, psi;
        int nstep;
        bool exact;  // the off-diagonal run is converged or spans too
    };
    const int n = 32;
    for (const tcase& c : {tcase{6.5, 60.0, 500, true}, tcase{7.0, 60.0, 400, false}}) {
        std::vector<spec> at(3);
        for (int k = 0; k < 3; ++k) {
            slow_tilted(3, c.psi, 1.2 + k * 1e-5, c.nstep, c.rbar);
            at[k] = calc(2, n, n);
            ASSERT_EQ(at[k].ierr, 0);
        }
        double d2 = 0.0;
        for (size_t i = 0; i < at[0].out.size(); ++i)
            d2 = std::max(d2, std::abs(at[2].out[i] - 2.0 * at[1].out[i] + at[0].out[i]));
        const std::string what = "RBAR " + std::to_string(c.rbar) + ", NSTEP " + std::to_string(c.nstep);
        EXPECT_LE(d2 / peak(at[1].out), 1e-8) << what;
        if (!c.exact) continue;
        const cvec ref = dense_mixing(n, 50.0, 4.0);
        ASSERT_FALSE(ref.empty());
        EXPECT_LE(maxdiff(at[2].out, ref, ref.size()) / peak(ref), 1e-7) << what;
    }
}

// At PSI 90 the diagonal space has the mirror and the exchange of qI, which
// commute: the runs of the two qI parts of the mirror's even part keep to 360
// and 180 of the 1026 rows of the slow tilted space, which the default run
// length spans, so the mixing spectrum is that of the exact propagators. With
// one run for the even part it was 0.40 % of the peak off, and over C20 steps
// of 1e-5 its second differences reached 6.5e-3 of the peak at RBAR 6.5.
TEST(Sim2d, PerpendicularDirectorRunsSpanTheirParts) {
    const int n = 32;
    std::vector<spec> at(3);
    for (int k = 0; k < 3; ++k) {
        slow_tilted(3, 90.0, 1.2 + k * 1e-5, 400);
        at[k] = calc(2, n, n);
        ASSERT_EQ(at[k].ierr, 0);
    }
    double d2 = 0.0;
    for (size_t i = 0; i < at[0].out.size(); ++i)
        d2 = std::max(d2, std::abs(at[2].out[i] - 2.0 * at[1].out[i] + at[0].out[i]));
    EXPECT_LE(d2 / peak(at[1].out), 1e-8);
    const cvec ref = dense_mixing(n, 50.0, 4.0);
    ASSERT_FALSE(ref.empty());
    EXPECT_LE(maxdiff(at[2].out, ref, ref.size()) / peak(ref), 1e-8);
}

// A run kept to a part runs in the part's own basis: at PSI 90 the even part
// under both the mirror and the exchange of qI has 360 of the 1026 diagonal
// rows, the packed matrix acts on a vector of the part as the whole matrix
// does, and packing and unpacking give the vector back.
TEST(Sim2d, PartsRunInTheirOwnBasis) {
    slow_tilted(3, 90.0, 1.2, 400);
    ASSERT_EQ(calc(2, 8, 8).ierr, 0);
    int ierr = 0;
    matrxd(ierr);
    ASSERT_EQ(ierr, 0);
    const int n = eprprm.ndimd;
    ASSERT_TRUE(find_mirror(false, n, stvcom.stvz()));
    ASSERT_TRUE(find_split(n, qpart));
    const int d = pack_part(n);
    EXPECT_EQ(d, 360);
    EXPECT_EQ(mirror_dim(n), d);
    cvec x(d), full(n), y(d), ay(n), back(d), want(d);
    for (int k = 0; k < d; ++k) x[k] = cplx(std::cos(0.3 * k), std::sin(0.7 * k + 1.0));
    unpack(x.data(), full.data());
    cvec even = full;
    mirror_even(even.data(), n);
    EXPECT_LE(maxdiff(even, full, full.size()), 1e-15);
    pack(full.data(), back.data());
    EXPECT_LE(maxdiff(back, x, x.size()), 1e-15);
    part_mvm(x.data(), y.data());
    scmvm(full.data(), ay.data(), n);
    pack(ay.data(), want.data());
    EXPECT_LE(maxdiff(y, want, want.size()) / peak(want), 1e-13);
    mirror.on = qpart.on = false;
}

// The diagonal space falls apart into two parts under the exchange of qI
// with -qI, and its starting vector has a share in each. Eigenvalues that
// both parts have were reached by one run as one combination of their
// vectors: at the default run length the slow tilted mixing spectrum (PSI 60)
// was 37 % of its peak off the exact propagators. With a run for each part
// it is 0.57 % off.
TEST(Sim2d, BothPartsOfTheDiagonalSpaceGetRunsOfTheirOwn) {
    const int n = 32;
    slow_tilted(3, 60.0, 1.2, 400);
    const spec s = calc(2, n, n);
    ASSERT_EQ(s.ierr, 0);
    const cvec ref = dense_mixing(n, 50.0, 4.0);
    ASSERT_FALSE(ref.empty());
    EXPECT_LE(maxdiff(s.out, ref, ref.size()) / peak(ref), 1e-2);

    int ierr = 0;
    matrxd(ierr);
    ASSERT_EQ(ierr, 0);
    mirror_state parts;
    ASSERT_TRUE(find_split(eprprm.ndimd, parts));
    double even = 0.0, odd = 0.0;
    for (int i = 1; i <= eprprm.ndimd; ++i) {
        const cplx b = stvcom.stvz()[i - 1], pb = parts.sign(i) * stvcom.stvz()[parts.perm(i) - 1];
        EXPECT_EQ(indexd.qnd(parts.perm(i), 3), -indexd.qnd(i, 3)) << i;
        even += std::norm(b + pb);
        odd += std::norm(b - pb);
    }
    EXPECT_GT(odd, 1e-3 * even);
    EXPECT_GT(even, 1e-3 * odd);
}

// A round of the off-diagonal run on that goes on stops its inverse
// iterations once the weighted residual of the pairs passes the bound; with
// DEBUG on, every round solves all its pairs (the listing prints the whole
// residual). The slow tilted run goes on four times before NSTEP ends it,
// and both give the same spectrum to the bit.
TEST(Sim2d, RoundsThatGoOnDecideAsWholeRoundsWould) {
    const scratch_dir dir("sim2d_rounds");  // DEBUG writes its dump files here
    ASSERT_TRUE(dir.ok);
    slow_tilted(1, 30.0, 1.2, 400);
    const spec plain = calc(2, 32, 32);
    ASSERT_EQ(plain.ierr, 0);
    slow_tilted(1, 30.0, 1.2, 400);
    std::vector<std::string> lines;
    const spec whole = debug_calc("rounds.deb", 32, 32, lines);
    ASSERT_EQ(whole.ierr, 0);
    for (size_t i = 0; i < plain.out.size(); ++i) {
        ASSERT_EQ(plain.sig[i], whole.sig[i]) << i;
        ASSERT_EQ(plain.out[i], whole.out[i]) << i;
    }

    // the rounds of the off-diagonal space: the first table of the listing
    int rounds = -1;
    for (const std::string& line : lines) {
        if (line.find("** Ritz pairs **") != std::string::npos) {
            if (rounds >= 0) break;
            rounds = 0;
        } else if (rounds >= 0 && line.find("Eigenvalues") != std::string::npos) {
            break;
        } else if (rounds >= 0 && line.find("residual") == std::string::npos && !line.empty()) {
            ++rounds;
        }
    }
    EXPECT_EQ(rounds, 5);
}

// The mixing spectrum of the slow tilted nitroxide at the default run length
// keeps every diagonal-space pair of weight (356 of 400); the vectors of T
// of the pairs of small weight take a second solve. Over C20 steps of 1e-5
// the largest second difference is 1e-9 of the peak; with the vectors of
// one solve it was 6.4e-5 to 2e-4 here.
TEST(Sim2d, EveryPairOfTheDefaultRunGivesASmoothMixingSpectrum) {
    const std::vector<spec> at = mixing_over_c20(0.8476, 1e-5, 3, 400, 64);
    for (const spec& s : at) ASSERT_EQ(s.ierr, 0);
    ASSERT_GT(eprprm.nevzt(1, 1), 256);
    double d2 = 0.0;
    for (size_t i = 0; i < at[0].out.size(); ++i)
        d2 = std::max(d2, std::abs(at[2].out[i] - 2.0 * at[1].out[i] + at[0].out[i]));
    EXPECT_LE(d2 / peak(at[1].out), 1e-7);
}
