// Unconjugated kernels, the sparse product and the conjugate-gradient
// tridiagonalisation, against direct loops, a densified matrix and LAPACK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "store/units.h"
#include "tests/eigtest_util.h"

using eigtest::dense;

namespace {

std::vector<cplx> randvec(int n, eigtest::rng& r, double scale = 1.0) {
    std::vector<cplx> v(n);
    for (auto& x : v) x = r.c(scale);
    return v;
}

// (A + sigma I) x by a dense loop
std::vector<cplx> densemul(const dense& a, const std::vector<cplx>& x, cplx sigma = 0.0) {
    std::vector<cplx> y(a.n);
    for (int i = 1; i <= a.n; ++i) {
        cplx s = sigma * x[i - 1];
        for (int j = 1; j <= a.n; ++j) s += a(i, j) * x[j - 1];
        y[i - 1] = s;
    }
    return y;
}

double maxdiff(const std::vector<cplx>& a, const cplx* b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

}  // namespace

// Kernels against the loops they stand for, on vectors of several lengths.
// Tolerance 1e-14 relative: sums of at most 17 products of O(1) numbers.
TEST(Kernels, AgainstDirectLoops) {
    eigtest::rng r(11);
    for (int n : {1, 2, 5, 17}) {
        auto x = randvec(n, r), y = randvec(n, r);
        const cplx a = r.c();
        cplx dot;
        zdotu2(dot, x.data(), y.data(), n);
        cplx ref = 0;
        for (int j = 0; j < n; ++j) ref += x[j] * y[j];
        EXPECT_LT(std::abs(dot - ref), 1e-14 * n) << n;

        auto y1 = y;
        zaxpy2(x.data(), y1.data(), a, n);
        for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(y1[j] - (y[j] + a * x[j])), 1e-15);
        auto y2 = y;
        zaypx(x.data(), y2.data(), a, n);
        for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(y2[j] - (x[j] + a * y[j])), 1e-15);

        cplx nu;
        znormu(nu, x.data(), n);
        cplx xtx = 0;
        for (int j = 0; j < n; ++j) xtx += x[j] * x[j];
        EXPECT_LT(std::abs(nu * nu - xtx), 1e-14 * n) << n;
        EXPECT_GE(nu.real(), -1e-15);  // the principal root
    }
}

TEST(Kernels, ZeroingAndEdgeCases) {
    // each part below 3e-15 of the operand norms is an exact zero
    cplx x1[1] = {cplx(1.0, 0.0)}, y1[1] = {cplx(1e-16, 1.0)};
    cplx dot;
    zdotu2(dot, x1, y1, 1);
    EXPECT_EQ(dot.real(), 0.0);
    EXPECT_EQ(dot.imag(), 1.0);
    // a zero operand returns the plain (zero) sum
    cplx z0[2] = {0.0, 0.0};
    zdotu2(dot, z0, y1, 1);
    EXPECT_EQ(dot, cplx(0.0, 0.0));
    // n <= 0: dot and norm are 0, updates change nothing
    dot = cplx(5, 5);
    zdotu2(dot, x1, y1, 0);
    EXPECT_EQ(dot, cplx(0.0, 0.0));
    cplx yy[1] = {cplx(3, 4)};
    zaxpy2(x1, yy, cplx(2, 0), 0);
    zaypx(x1, yy, cplx(2, 0), -1);
    EXPECT_EQ(yy[0], cplx(3, 4));

    // x^T x = -4 gives 2i
    cplx x2[1] = {cplx(0.0, 2.0)};
    cplx nu;
    znormu(nu, x2, 1);
    EXPECT_NEAR(nu.real(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(nu.imag(), 2.0);
    znormu(nu, z0, 2);
    EXPECT_EQ(nu, cplx(0.0, 0.0));
    // a self-orthogonal vector (x^T x = 0, x not 0) has norm exactly 0
    cplx x3[2] = {cplx(1.0, 0.0), cplx(0.0, 1.0)};
    znormu(nu, x3, 2);
    EXPECT_EQ(nu, cplx(0.0, 0.0));
}

// The sparse product against the dense matrix it was filled from, including
// rows without elements, purely real and purely imaginary couplings.
// Tolerance 1e-13: row sums of up to 40 terms of size up to 20.
TEST(Scmvm, AgainstDensifiedMatrix) {
    eigtest::rng r(5);
    for (int n : {1, 3, 12, 40}) {
        dense a = eigtest::liouville_like(n, r, 0.4);
        if (n >= 3) {  // one row and column with no couplings at all
            for (int j = 1; j <= n; ++j)
                if (j != 2) a(2, j) = a(j, 2) = 0.0;
        }
        eigtest::fill_scmat(a);
        auto x = randvec(n, r);
        std::vector<cplx> y(n, cplx(99, 99));
        scmvm(x.data(), y.data(), n);
        EXPECT_LT(maxdiff(densemul(a, x), y.data()), 1e-13) << n;
    }
}

TEST(Scmvm, DiagonalOnlyAndEmpty) {
    dense a(3);
    a(1, 1) = cplx(1, 2);
    a(2, 2) = cplx(-3, 0.5);
    a(3, 3) = cplx(0, 7);
    eigtest::fill_scmat(a);
    EXPECT_EQ(eprprm.nsmel, 0);
    cplx x[3] = {cplx(1, 1), cplx(2, 0), cplx(0, -1)};
    cplx y[3];
    scmvm(x, y, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(y[i], a(i + 1, i + 1) * x[i]);
    y[0] = cplx(4, 4);
    scmvm(x, y, 0);
    EXPECT_EQ(y[0], cplx(4, 4));
}

namespace {

struct cgrun {
    int ndone = 0, ndmin = -7;
    double err = 0, errmin = 1e20;
    std::vector<cplx> x;
};

cgrun runcg(const std::vector<cplx>& b, int nstep, double tol, cplx sigma, double errmin = 1e20) {
    const int n = static_cast<int>(b.size());
    std::vector<cplx> w(n);
    cgrun c;
    c.x.assign(n, cplx());
    c.errmin = errmin;
    cscg(b.data(), n, nstep, tol, sigma, c.x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
         wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(),
         c.ndone, c.err, c.errmin, c.ndmin);
    return c;
}

}  // namespace

// A full run on a small matrix: the solution solves the shifted system, the
// Lanczos vectors are unconjugated-orthonormal, T = Q^T A Q, and the
// eigenvalues of T (n steps) are those of A by zgeev. Tolerances: 1e-9 on
// identities that lose orthogonality only slowly over n = 10 steps.
TEST(Cscg, TridiagonalisesSmallMatrix) {
    eigtest::rng r(3);
    const int n = 10;
    dense a = eigtest::liouville_like(n, r, 0.5);
    eigtest::fill_scmat(a);
    auto b = randvec(n, r);
    const cplx sigma(0.3, 1.5);
    cgrun c = runcg(b, n, 1e-11, sigma);
    const int m = std::abs(c.ndone);
    ASSERT_EQ(m, n);
    EXPECT_GT(c.ndone, 0);
    EXPECT_LE(c.err, 1e-11);

    // x solves (A + sigma I) x = b, and cgt holds b - (A + sigma I) x
    auto ax = densemul(a, c.x, sigma);
    double res = 0;
    for (int i = 0; i < n; ++i) {
        res += std::norm(b[i] - ax[i]);
        EXPECT_LT(std::abs(b[i] - ax[i] - wkspcm.cgt(i + 1)), 1e-12);
    }
    EXPECT_NEAR(std::sqrt(res), c.err, 1e-12);
    // Q^T Q = I, Q^T A Q = T
    auto Q = [&](int i, int k) { return wkspcm.lanvec(i, k); };
    for (int k = 1; k <= m; ++k)
        for (int l = 1; l <= m; ++l) {
            cplx qq = 0, qaq = 0;
            std::vector<cplx> ql(n);
            for (int i = 1; i <= n; ++i) ql[i - 1] = Q(i, l);
            auto aql = densemul(a, ql);
            for (int i = 1; i <= n; ++i) {
                qq += Q(i, k) * Q(i, l);
                qaq += Q(i, k) * aql[i - 1];
            }
            EXPECT_LT(std::abs(qq - (k == l ? 1.0 : 0.0)), 1e-9) << k << " " << l;
            cplx t = 0;
            if (k == l) t = wkspcm.tdiag(k);
            if (l == k + 1) t = wkspcm.toffd(k);
            if (k == l + 1) t = wkspcm.toffd(l);
            EXPECT_LT(std::abs(qaq - t), 1e-9 * 20) << k << " " << l;
        }
    EXPECT_EQ(wkspcm.toffd(m), cplx(0.0, 0.0));
    // Q(:,1) is b over its unconjugated norm
    cplx nb;
    znormu(nb, b.data(), n);
    for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(Q(i, 1) * nb - b[i - 1]), 1e-13);

    dense t(m);
    for (int k = 1; k <= m; ++k) {
        t(k, k) = wkspcm.tdiag(k);
        if (k < m) t(k, k + 1) = t(k + 1, k) = wkspcm.toffd(k);
    }
    std::vector<cplx> evt, eva;
    ASSERT_TRUE(eigtest::zgeev(t, evt));
    ASSERT_TRUE(eigtest::zgeev(a, eva));
    auto idx = eigtest::match(evt, eva);
    for (int k = 0; k < m; ++k) EXPECT_LT(std::abs(evt[k] - eva[idx[k]]), 1e-8) << k;
}

// One step when the start vector is an eigenvector: T = (lambda), count +1.
// nstep 0 or negative still makes exactly one step.
TEST(Cscg, OneStepCases) {
    dense a(3);
    a(1, 1) = cplx(2, -5);
    a(2, 2) = cplx(1, 1);
    a(3, 3) = cplx(0.5, 3);
    a(2, 3) = a(3, 2) = cplx(0.2, 0.7);
    eigtest::fill_scmat(a);
    std::vector<cplx> b = {cplx(0.5, 0.5), 0.0, 0.0};
    cgrun c = runcg(b, 30, 1e-10, cplx(0.1, 2.0));
    EXPECT_EQ(c.ndone, 1);
    EXPECT_LT(std::abs(wkspcm.tdiag(1) - a(1, 1)), 1e-14);
    EXPECT_EQ(wkspcm.toffd(1), cplx(0.0, 0.0));
    EXPECT_EQ(c.ndmin, -7);  // the stopping step never lowers the minimum

    b = {cplx(1, 0), cplx(0, 1), cplx(1, 1)};
    for (int nstep : {1, 0, -4}) {
        c = runcg(b, nstep, 1e-12, cplx(0, 0));
        EXPECT_EQ(c.ndone, -1) << nstep;
        EXPECT_EQ(c.ndmin, 1) << nstep;
        EXPECT_EQ(c.errmin, c.err) << nstep;
    }
}

// The tolerance comparisons: a last residual equal to the tolerance does not
// stop the loop but counts as converged; the minimum is lowered only strictly
// and not at the step that stops on the tolerance.
TEST(Cscg, ToleranceAndMinimumBookkeeping) {
    eigtest::rng r(8);
    dense a(8);
    for (int i = 1; i <= 8; ++i) {
        a(i, i) = cplx(r.uni(1.0, 3.0), r.uni(-0.5, 0.5));
        for (int j = i + 1; j <= 8; ++j) a(i, j) = a(j, i) = r.c(0.3);
    }
    eigtest::fill_scmat(a);
    auto b = randvec(8, r);
    const cplx sigma(1.0, 0.0);  // well conditioned: residuals fall step by step
    cgrun c3 = runcg(b, 3, 0.0, sigma);
    ASSERT_EQ(c3.ndone, -3);
    const double e3 = c3.err;
    cgrun c2 = runcg(b, 2, 0.0, sigma);
    const double e2 = c2.err;
    const double e1 = runcg(b, 1, 0.0, sigma).err;
    ASSERT_LT(e3, e2);
    ASSERT_LT(e2, e1);

    cgrun eq = runcg(b, 3, e3, sigma);  // tolerance exactly the third residual
    EXPECT_EQ(eq.ndone, 3);
    EXPECT_EQ(eq.err, e3);

    cgrun stop = runcg(b, 20, std::nextafter(e3, 1.0), sigma);  // stops at step 3 on the tolerance
    EXPECT_EQ(stop.ndone, 3);
    EXPECT_LE(stop.ndmin, 2);
    EXPECT_GT(stop.errmin, e3);

    cgrun held = runcg(b, 2, 0.0, sigma, e2);  // a preset equal to e2 is not lowered at step 2
    EXPECT_NE(held.ndmin, 2);
}

// A zero start vector and a start vector with b^T b = 0 allow no defined step:
// no step is reported, nothing is divided by zero.
TEST(Cscg, NoDefinedStep) {
    dense a(2);
    a(1, 1) = 1.0;
    a(2, 2) = 2.0;
    eigtest::fill_scmat(a);
    cgrun c = runcg({0.0, 0.0}, 10, 1e-6, 0.0);
    EXPECT_EQ(c.ndone, 0);
    EXPECT_EQ(c.err, 0.0);
    c = runcg({cplx(1, 0), cplx(0, 1)}, 10, 1e-6, 0.0);
    EXPECT_EQ(c.ndone, 0);
    EXPECT_NEAR(c.err, std::sqrt(2.0), 1e-15);
}

// Debug listing: header, a row every 10 steps and one for the last step.
TEST(Cscg, DebugListing) {
    eigtest::rng r(21);
    dense a = eigtest::liouville_like(30, r, 0.3);
    eigtest::fill_scmat(a);
    auto b = randvec(30, r);
    const std::string name = testing::TempDir() + "cscg_debug.txt";
    ASSERT_TRUE(units::open(3, name, units::mode::write));
    parms.idebug = 1;
    cgrun c = runcg(b, 20, 0.0, cplx(0.2, 0.0));
    parms.idebug = 0;
    units::close(3);
    ASSERT_EQ(c.ndone, -20);
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    ASSERT_EQ(lines.size(), 5u);  // header, titles, steps 10 and 20, step 20 again
    EXPECT_EQ(lines[0], " ** CG calculation **");
    EXPECT_EQ(lines[1], "   step     error   true error");
    EXPECT_EQ(lines[2].substr(0, 9), "    10   ");
    EXPECT_EQ(lines[3].substr(0, 9), "    20   ");
    EXPECT_EQ(lines[3], lines[4]);
    EXPECT_EQ(lines[2].size(), 2u + 4 + 3 + 12 + 2 + 12);
    // the true residual printed is the one returned, to 5 digits
    const double printed = std::strtod(lines[4].substr(lines[4].size() - 12).c_str(), nullptr);
    EXPECT_NEAR(printed, c.err, 1e-5 * c.err) << lines[4];
}

namespace {

// Everything a run leaves that the eigen-solver reads, with its step count.
struct cgresult {
    int ndone = 0, ndmin = -7;
    double err = 0.0, errmin = 1e20;
    std::vector<cplx> x, tdiag, toffd, lanvec;
};

cgresult snapshot(const cgrun& c, int n) {
    cgresult s;
    s.ndone = c.ndone;
    s.ndmin = c.ndmin;
    s.err = c.err;
    s.errmin = c.errmin;
    s.x = c.x;
    const int m = std::abs(c.ndone);
    for (int k = 1; k <= m; ++k) {
        s.tdiag.push_back(wkspcm.tdiag(k));
        s.toffd.push_back(wkspcm.toffd(k));
        for (int i = 1; i <= n; ++i) s.lanvec.push_back(wkspcm.lanvec(i, k));
    }
    return s;
}

double reldiff(const std::vector<cplx>& a, const std::vector<cplx>& b) {
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::abs(a[i] - b[i]));
        m = std::max(m, std::abs(b[i]));
    }
    return m > 0.0 ? d / m : d;
}

struct runon {
    const char* name;
    bool by_tolerance;  // the first leg stops on a tolerance, else on its step limit
    int first;          // steps of the first leg (on a tolerance: at most)
    std::vector<int> legs;  // step limits of the legs run on, the last the total
};

class CscgRunOn : public testing::TestWithParam<runon> {};

}  // namespace

// A run stopped on the tolerance or on its step limit and run on (in one leg
// or several) by cscgon gives the T, Lanczos vectors, iterate and last true
// residual of one run from the start with tolerance 0 over all the steps:
// the same operations in the same order, so equal to rounding (1e-14).
TEST_P(CscgRunOn, SameAsOneRun) {
    const runon c = GetParam();
    eigtest::rng r(5);
    const int n = 40;
    dense a = eigtest::liouville_like(n, r, 0.3);
    eigtest::fill_scmat(a);
    const auto b = randvec(n, r);
    const cplx sigma(20.0, 0.5);  // residuals that fall over the first steps
    const int total = c.legs.back();
    const cgresult one = snapshot(runcg(b, total, 0.0, sigma), n);
    ASSERT_EQ(one.ndone, -total);

    // the tolerance just above the smallest residual of the first steps stops the run where it falls
    int first = c.first;
    double tol = 0.0;
    if (c.by_tolerance) {
        double best = 1e300;
        for (int k = 1; k <= c.first; ++k) {
            const double e = runcg(b, k, 0.0, sigma).err;
            if (e < best) best = e, first = k;
        }
        tol = std::nextafter(best, 1.0);
        ASSERT_GT(first, 3);
    }
    std::vector<cplx> w(n);
    cgrun run;
    run.x.assign(n, cplx());
    cgstate state;
    cscg(b.data(), n, c.by_tolerance ? total : c.first, tol, sigma, run.x.data(), wkspcm.lanvec.data(),
         wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(),
         w.data(), run.ndone, run.err, run.errmin, run.ndmin, &state);
    ASSERT_EQ(std::abs(run.ndone), first);
    ASSERT_EQ(run.ndone > 0, c.by_tolerance);
    ASSERT_EQ(state.m, first);
    for (int leg : c.legs)
        cscgon(b.data(), n, leg, sigma, run.x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
               wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(),
               run.ndone, run.err, run.errmin, run.ndmin, state);
    const cgresult on = snapshot(run, n);

    EXPECT_EQ(on.ndone, -total);
    EXPECT_EQ(state.m, total);
    EXPECT_EQ(wkspcm.toffd(total), cplx(0.0, 0.0));
    EXPECT_LT(reldiff(on.tdiag, one.tdiag), 1e-14);
    EXPECT_LT(reldiff(on.toffd, one.toffd), 1e-14);
    EXPECT_LT(reldiff(on.lanvec, one.lanvec), 1e-14);
    EXPECT_LT(reldiff(on.x, one.x), 1e-14);
    EXPECT_NEAR(on.err, one.err, 1e-14 * one.err);
    // the run on forms only its last true residual: the smallest one stays
    // that of the first leg
    EXPECT_LE(one.errmin, on.errmin);
}

INSTANTIATE_TEST_SUITE_P(
    Legs, CscgRunOn,
    testing::Values(runon{"tolerance_one_leg", true, 9, {25}}, runon{"limit_one_leg", false, 9, {25}},
                    runon{"tolerance_three_legs", true, 9, {12, 18, 25}},
                    runon{"one_step_first", false, 1, {25}}),
    [](const testing::TestParamInfo<runon>& p) { return std::string(p.param.name); });

// A run that cannot go on makes no step: one that ended on its own (here a
// start vector with b^T b = 0) or one already at the step limit.
TEST(Cscgon, NoStepBeyondTheEnd) {
    eigtest::rng r(5);
    const int n = 12;
    dense a = eigtest::liouville_like(n, r, 0.3);
    eigtest::fill_scmat(a);
    std::vector<cplx> w(n), x(n);
    struct {
        std::vector<cplx> b;
        int nstep, limit;
    } cases[] = {{{cplx(1, 0), cplx(0, 1)}, 10, 20}, {randvec(n, r), 6, 6}};
    for (auto& c : cases) {
        const int nb = static_cast<int>(c.b.size());
        std::fill(x.begin(), x.end(), cplx());
        int ndone = 0, ndmin = -7;
        double err = 0.0, errmin = 1e20;
        cgstate state;
        cscg(c.b.data(), nb, c.nstep, 0.0, cplx(0.1, 0.5), x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
             wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(), ndone, err,
             errmin, ndmin, &state);
        const int m = std::abs(ndone);
        const std::vector<cplx> t(&wkspcm.tdiag(1), &wkspcm.tdiag(1) + std::max(m, 1));
        const double err0 = err;
        cscgon(c.b.data(), nb, c.limit, cplx(0.1, 0.5), x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
               wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(), ndone, err,
               errmin, ndmin, state);
        EXPECT_EQ(ndone, -m);
        EXPECT_EQ(state.m, m);
        EXPECT_EQ(err, err0);
        for (int k = 1; k <= m; ++k) EXPECT_EQ(wkspcm.tdiag(k), t[k - 1]);
    }
}

// An orthogonalised run whose pseudo-residual reaches rounding level before
// the linear tolerance (a starting vector of norm 1e-10) has ended only its
// linear system: it stays resumable, and the run on reaches the step limit
// with the Lanczos matrix of the same vector at norm 1 (T does not depend on
// the norm of the starting vector).
TEST(Cscgon, RunsOnPastARoundingLevelResidual) {
    eigtest::rng r(7);
    const int n = 40, total = 30;
    dense a = eigtest::liouville_like(n, r, 0.3);
    eigtest::fill_scmat(a);
    const cplx sigma(20.0, 0.5);
    auto b = randvec(n, r);
    double nb = 0.0;
    for (const cplx& v : b) nb += std::norm(v);
    for (cplx& v : b) v /= std::sqrt(nb);
    std::vector<cplx> small(b), w(n), x(n);
    for (cplx& v : small) v *= 1.0e-10;

    auto run = [&](const std::vector<cplx>& start, int nstep, cgstate& state) {
        std::fill(x.begin(), x.end(), cplx());
        int ndone = 0, ndmin = 0;
        double err = 0.0, errmin = 1e20;
        cscg(start.data(), n, nstep, 0.0, sigma, x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
             wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(), ndone, err,
             errmin, ndmin, &state, true);
        return std::abs(ndone);
    };
    cgstate ref;
    ASSERT_EQ(run(b, total, ref), total);
    const std::vector<cplx> td(&wkspcm.tdiag(1), &wkspcm.tdiag(1) + total),
        to(&wkspcm.toffd(1), &wkspcm.toffd(1) + total);

    cgstate state;
    const int first = run(small, total, state);
    ASSERT_LT(first, total);  // stopped on the rounding-level pseudo-residual
    EXPECT_FALSE(state.ended);
    int ndone = 0, ndmin = 0;
    double err = 0.0, errmin = 1e20;
    cscgon(small.data(), n, total, sigma, x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(), wkspcm.toffd.data(),
           wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(), ndone, err, errmin, ndmin, state);
    EXPECT_EQ(state.m, total);
    const std::vector<cplx> td2(&wkspcm.tdiag(1), &wkspcm.tdiag(1) + total),
        to2(&wkspcm.toffd(1), &wkspcm.toffd(1) + total);
    EXPECT_LT(reldiff(td2, td), 1e-9);
    EXPECT_LT(reldiff(to2, to), 1e-9);
}
