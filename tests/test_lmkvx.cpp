// The Levenberg-Marquardt driver on least-squares problems with known minima,
// against closed forms and against cminpack's own lmder, which the driver
// must reproduce step for step when no limit, scale or trace is in play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <cminpack.h>

#include "fit/fit.h"
#include "interp/interp.h"
#include "store/units.h"

namespace {

// One test problem: residuals and their analytic Jacobian.
struct problem {
    const char* name;
    int m, n;
    std::vector<double> start;
    void (*res)(int m, const double* x, double* f);
    void (*jac)(int m, const double* x, double* fj, int ld);
};

const problem* cur = nullptr;
int nres = 0, njac = 0, nprt = 0, nreslimit = -1;

void rosen_r(int, const double* x, double* f) {
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
}
void rosen_j(int, const double* x, double* fj, int ld) {
    fj[0] = -20.0 * x[0];
    fj[1] = -1.0;
    fj[ld] = 10.0;
    fj[ld + 1] = 0.0;
}

void powell_r(int, const double* x, double* f) {
    f[0] = x[0] + 10.0 * x[1];
    f[1] = std::sqrt(5.0) * (x[2] - x[3]);
    f[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
    f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
}
void powell_j(int, const double* x, double* fj, int ld) {
    for (int i = 0; i < 4 * ld; ++i) fj[i] = 0.0;
    auto J = [&](int i, int j) -> double& { return fj[i + ld * j]; };
    J(0, 0) = 1.0;
    J(0, 1) = 10.0;
    J(1, 2) = std::sqrt(5.0);
    J(1, 3) = -std::sqrt(5.0);
    J(2, 1) = 2.0 * (x[1] - 2.0 * x[2]);
    J(2, 2) = -4.0 * (x[1] - 2.0 * x[2]);
    J(3, 0) = 2.0 * std::sqrt(10.0) * (x[0] - x[3]);
    J(3, 3) = -2.0 * std::sqrt(10.0) * (x[0] - x[3]);
}

// y = a exp(-b t) + c on 40 points, with a fixed small deterministic noise
constexpr int NEXP = 40;
double exp_t(int i) { return 0.25 * i; }
double exp_noise(int i) { return 0.01 * std::sin(1.7 * i + 0.3) * std::cos(0.61 * i * i); }
double exp_y(int i, bool noisy) {
    return 2.5 * std::exp(-1.3 * exp_t(i)) + 0.4 + (noisy ? exp_noise(i) : 0.0);
}
bool exp_noisy = false;
void exp_r(int m, const double* x, double* f) {
    for (int i = 0; i < m; ++i) f[i] = x[0] * std::exp(-x[1] * exp_t(i)) + x[2] - exp_y(i, exp_noisy);
}
void exp_j(int m, const double* x, double* fj, int ld) {
    for (int i = 0; i < m; ++i) {
        const double e = std::exp(-x[1] * exp_t(i));
        fj[i] = e;
        fj[i + ld] = -x[0] * exp_t(i) * e;
        fj[i + 2 * ld] = 1.0;
    }
}

// straight line y = p + q t through 12 points: the closed-form fit is exact
constexpr int NLIN = 12;
double lin_y(int i) { return 1.0 + 0.5 * i + 0.3 * std::sin(2.1 * i); }
void lin_r(int m, const double* x, double* f) {
    for (int i = 0; i < m; ++i) f[i] = x[0] + x[1] * i - lin_y(i);
}
void lin_j(int m, const double*, double* fj, int ld) {
    for (int i = 0; i < m; ++i) {
        fj[i] = 1.0;
        fj[i + ld] = i;
    }
}

// the objective as the driver calls it (mode 1 residuals, 2 and 3 Jacobian, 0 print)
void objective(int m, int, double* x, double* fvec, double* fjac, int ldfjac, int& iflag) {
    if (iflag == 0) {
        ++nprt;
        return;
    }
    if (iflag == 1) {
        if (nreslimit >= 0 && nres >= nreslimit) {
            iflag = -1;
            return;
        }
        ++nres;
        cur->res(m, x, fvec);
    } else {
        ++njac;
        cur->jac(m, x, fjac, ldfjac);
    }
}

int reference(void*, int m, int, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    if (iflag == 1) cur->res(m, x, fvec);
    if (iflag == 2) cur->jac(m, x, fjac, ldfjac);
    return 0;
}

struct run_result {
    std::vector<double> x;
    double fnorm;
    int info, nfev, njev;
};

// Runs the driver with no limits and unit scales.
run_result run_lmkvx(const problem& p, double ftol = 1e-10, double xtol = 1e-10, double gtol = 0.0,
                     int maxfev = 2000, int maxitr = 2000, int nprint = 0, int itrace = 0,
                     double factor = 100.0) {
    cur = &p;
    nres = njac = nprt = 0;
    std::vector<double> x = p.start, fvec(p.m), fjac(p.m * p.n), diag(p.n), scale(p.n, 1.0),
                        qtf(p.n), gn(p.n), sg(p.n), w1(p.n), w2(p.n), w3(p.n), w4(p.m);
    std::vector<int> ipvt(p.n);
    int info = -1, nfev = 0, njev = 0;
    lmkvx(objective, p.m, p.n, x.data(), fvec.data(), fjac.data(), p.m, ftol, xtol, gtol, maxfev,
          maxitr, diag.data(), scale.data(), factor, nprint, itrace, 0, info, nfev, njev,
          ipvt.data(), qtf.data(), gn.data(), sg.data(), w1.data(), w2.data(), w3.data(), w4.data());
    return {x, enorm(p.m, fvec.data()), info, nfev, njev};
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        parms.nvary = 0;
        for (int i = 1; i <= MXVAR; ++i) {
            parms.vrmin(i) = 0.0;
            parms.vrmax(i) = 0.0;
            parms.vrname(i).set("P" + std::to_string(i));
        }
        nreslimit = -1;
        exp_noisy = false;
    }
};

const problem problems[] = {
    {"rosenbrock", 2, 2, {-1.2, 1.0}, rosen_r, rosen_j},
    {"powell", 4, 4, {3.0, -1.0, 0.0, 1.0}, powell_r, powell_j},
    {"exponential", NEXP, 3, {1.0, 0.5, 0.0}, exp_r, exp_j},
    {"line", NLIN, 2, {0.0, 0.0}, lin_r, lin_j},
};

// Without limits, scales or trace the driver is lmder step for step: the same
// points (to rounding), the same result code (lmder 5..8 are 5, 7, 8, 9 here)
// and the Jacobians counted n times each in nfev.
TEST_F(DriverTest, AgreesWithCminpackLmder) {
    for (bool noisy : {false, true}) {
        exp_noisy = noisy;
        for (const problem& p : problems) {
            SCOPED_TRACE(std::string(p.name) + (noisy ? " noisy" : ""));
            cur = &p;
            std::vector<double> x = p.start, fvec(p.m), fjac(p.m * p.n), diag(p.n), qtf(p.n),
                                w1(p.n), w2(p.n), w3(p.n), w4(p.m);
            std::vector<int> ipvt(p.n);
            int nfev = 0, njev = 0;
            const int refinfo = lmder(reference, nullptr, p.m, p.n, x.data(), fvec.data(), fjac.data(),
                                      p.m, 1e-10, 1e-10, 0.0, 2000, diag.data(), 1, 100.0, 0, &nfev,
                                      &njev, ipvt.data(), qtf.data(), w1.data(), w2.data(),
                                      w3.data(), w4.data());
            const run_result r = run_lmkvx(p);
            const int mapped = refinfo <= 5 ? refinfo : refinfo + 1;
            EXPECT_EQ(r.info, mapped);
            EXPECT_EQ(r.njev, njev);
            EXPECT_EQ(r.nfev, nfev + p.n * njev);
            EXPECT_EQ(nres, nfev);
            for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r.x[j], x[j], 1e-12 * (1.0 + std::fabs(x[j])));
            EXPECT_NEAR(r.fnorm, enorm(p.m, fvec.data()), 1e-12);
        }
    }
}

// Closed-form minima: Rosenbrock (1,1) and Powell's singular function (0,0,0,0)
// with zero residual, the noiseless exponential at its generating values, and
// the straight line at the normal-equation solution. Tolerances: Powell's
// minimum is singular, so x converges only linearly (1e-4 is what 1e-10 on
// the sum of squares gives); the others are regular minima (1e-8).
TEST_F(DriverTest, ReachesKnownMinima) {
    run_result r = run_lmkvx(problems[0]);
    EXPECT_NEAR(r.x[0], 1.0, 1e-8);
    EXPECT_NEAR(r.x[1], 1.0, 1e-8);
    EXPECT_GE(r.info, 1);
    EXPECT_LE(r.info, 4);

    r = run_lmkvx(problems[1]);
    for (double v : r.x) EXPECT_NEAR(v, 0.0, 1e-4);
    EXPECT_LT(r.fnorm, 1e-8);

    r = run_lmkvx(problems[2]);
    EXPECT_NEAR(r.x[0], 2.5, 1e-8);
    EXPECT_NEAR(r.x[1], 1.3, 1e-8);
    EXPECT_NEAR(r.x[2], 0.4, 1e-8);

    double st = 0, stt = 0, sy = 0, sty = 0;
    for (int i = 0; i < NLIN; ++i) {
        st += i;
        stt += double(i) * i;
        sy += lin_y(i);
        sty += i * lin_y(i);
    }
    const double q = (NLIN * sty - st * sy) / (NLIN * stt - st * st), pz = (sy - q * st) / NLIN;
    r = run_lmkvx(problems[3]);
    EXPECT_NEAR(r.x[0], pz, 1e-9);
    EXPECT_NEAR(r.x[1], q, 1e-9);
}

// The noisy exponential: at the minimum the gradient J'f vanishes (relative
// to |J||f|, to the accuracy that ftol 1e-10 leaves).
TEST_F(DriverTest, NoisyExponentialIsStationary) {
    exp_noisy = true;
    const problem& p = problems[2];
    const run_result r = run_lmkvx(p);
    std::vector<double> f(p.m), j(p.m * p.n);
    exp_r(p.m, r.x.data(), f.data());
    exp_j(p.m, r.x.data(), j.data(), p.m);
    for (int c = 0; c < p.n; ++c) {
        double g = 0;
        for (int i = 0; i < p.m; ++i) g += j[i + p.m * c] * f[i];
        EXPECT_LT(std::fabs(g), 1e-6 * enorm(p.m, j.data() + p.m * c) * enorm(p.m, f.data()));
    }
    EXPECT_NEAR(r.x[1], 1.3, 0.05);
}

TEST_F(DriverTest, MapIdentities) {
    parms.vrmin(1) = 0.0;  parms.vrmax(1) = 0.0;   // unbounded
    parms.vrmin(2) = 1.0;  parms.vrmax(2) = 3.0;
    parms.vrmin(3) = -4.0; parms.vrmax(3) = 10.0;
    double x[3] = {7.25, 2.0, 3.0};
    mapxxx(x, 3, 1);
    EXPECT_EQ(x[0], 7.25);
    EXPECT_DOUBLE_EQ(x[1], 2.0);  // the midpoint is fixed
    EXPECT_DOUBLE_EQ(x[2], 3.0);
    // free values far out land inside the interval; the inverse restores them
    for (double u : {-30.0, -2.0, 0.1, 2.9, 5.5, 40.0}) {
        double v[3] = {u, u, u};
        mapxxx(v, 3, 1);
        EXPECT_EQ(v[0], u);
        EXPECT_GT(v[1], 1.0 - 1e-15);
        EXPECT_LT(v[1], 3.0 + 1e-15);
        EXPECT_GE(v[2], -4.0);
        EXPECT_LE(v[2], 10.0);
        if (std::fabs(u) < 20) {
            mapxxx(v, 3, -1);
            EXPECT_NEAR(v[1], u, 1e-9);
            EXPECT_NEAR(v[2], u, 1e-9);
        }
    }
    // slope 1 at the midpoint
    double a[3] = {0, 2.0 + 1e-6, 3.0 - 1e-6}, b[3] = {0, 2.0, 3.0};
    mapxxx(a, 3, 1);
    mapxxx(b, 3, 1);
    EXPECT_NEAR((a[1] - b[1]) / 1e-6, 1.0, 1e-6);
    EXPECT_NEAR((b[2] - a[2]) / 1e-6, 1.0, 1e-6);
}

// Limits as wide as VARY takes: the map carries the value, and values a
// fraction of the step apart, to a thousandth of the step (or of the
// relative change that counts at the value's magnitude) through the free
// variable and back; limits a little wider are refused, and forty times wider
// ones really lose the value. The boundary is 1e-3 change / (4 eps).
TEST_F(DriverTest, LimitsTheMapResolves) {
    struct lcase { double value, step; };
    const lcase cases[] = {{7.3, 1e-5}, {0.0, 1e-5}, {3400.0, 1e-5}, {-250.0, 0.5}, {7.3, 1e-2}};
    const double eps = std::numeric_limits<double>::epsilon();
    for (const lcase& c : cases) {
        const double change = std::fmax(c.step, static_cast<double>(1.0e-6f) * std::fabs(c.value));
        const double edge = 1e-3 * change / (4.0 * eps);
        // the round trip of values a seventh of a step apart about the value
        auto worst = [&](double wide) {
            parms.vrmin(1) = -wide;
            parms.vrmax(1) = wide;
            double err = 0.0;
            for (int k = -7; k <= 7; ++k) {
                const double p = c.value + k * c.step / 7.0;
                double x[1] = {p};
                mapxxx(x, 1, -1);
                mapxxx(x, 1, 1);
                err = std::fmax(err, std::fabs(x[0] - p));
            }
            return err;
        };
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(resolvable(-0.99 * edge, 0.99 * edge, c.step, c.value));
        EXPECT_TRUE(resolvable(-10.0, 0.99 * edge, c.step, c.value));
        EXPECT_FALSE(resolvable(-1.01 * edge, 1.01 * edge, c.step, c.value));
        EXPECT_FALSE(resolvable(0.0, 1.01 * edge, c.step, c.value));
        EXPECT_FALSE(resolvable(-1e307, 1e307, c.step, c.value));
        EXPECT_LE(worst(0.99 * edge), 1e-3 * change);
        EXPECT_GT(worst(40.0 * edge), 1e-3 * change);
    }
    // an unbounded entry needs nothing
    EXPECT_TRUE(resolvable(0.0, 0.0, 1e-5, 7.3));
    EXPECT_TRUE(resolvable(-1e-8, 1e-8, 1e-5, 7.3));
}

// A value on or beyond a limit is reported and moved strictly inside; for
// limits of zero or negative sign a fraction of the width is used.
TEST_F(DriverTest, MapMovesLimitValuesInside) {
    const struct {
        double lo, hi, v, moved;
    } cases[] = {
        {1.0, 3.0, 3.0, 0.99999 * 3.0},
        {1.0, 3.0, 0.5, 1.00001 * 1.0},
        {-2.0, 0.0, 0.0, -2e-5},
        {-2.0, -1.0, -0.5, -1.0 - 1e-5},
        {0.0, 5.0, -1.0, 5e-5},
        {-3.0, 5.0, -3.0, -3.0 + 8e-5},  // 1.00001 * -3 lies outside
    };
    for (const auto& c : cases) {
        parms.vrmin(1) = c.lo;
        parms.vrmax(1) = c.hi;
        double x = c.v;
        ::testing::internal::CaptureStdout();
        mapxxx(&x, 1, -1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("error parameter limits exceeded"), std::string::npos);
        EXPECT_TRUE(std::isfinite(x));
        mapxxx(&x, 1, 1);
        EXPECT_NEAR(x, c.moved, 1e-12) << c.lo << " " << c.hi;
        EXPECT_GT(x, c.lo);
        EXPECT_LT(x, c.hi);
    }
}

// The unconstrained minimum of the line lies inside wide limits: same
// result; limits that exclude it hold the parameter inside them.
TEST_F(DriverTest, BoundedFit) {
    const problem& p = problems[3];
    const run_result free = run_lmkvx(p);
    parms.vrmin(1) = -5.0;
    parms.vrmax(1) = 5.0;
    run_result r = run_lmkvx(p);
    EXPECT_NEAR(r.x[0], free.x[0], 1e-7);
    EXPECT_NEAR(r.x[1], free.x[1], 1e-7);

    // slope held below 0.4 (the free slope is about 0.5)
    parms.vrmin(2) = 0.0;
    parms.vrmax(2) = 0.4;
    problem q = p;
    q.start = {0.0, 0.2};
    r = run_lmkvx(q, 1e-10, 1e-10, 0.0, 400, 200);
    EXPECT_GT(r.x[1], 0.39);
    EXPECT_LT(r.x[1], 0.4);
    EXPECT_GT(r.x[0], free.x[0]);  // the intercept compensates

    // an empty interval is bad input
    parms.vrmin(2) = 1.0;
    parms.vrmax(2) = 0.0;
    r = run_lmkvx(q);
    EXPECT_EQ(r.info, 0);
    EXPECT_EQ(nres, 0);
    EXPECT_EQ(r.x[1], 0.2);
}

TEST_F(DriverTest, ResultCodesAndCounts) {
    const problem& rb = problems[0];
    // bad input: one case per check
    problem p = rb;
    p.m = 1;  // m < n
    EXPECT_EQ(run_lmkvx(p).info, 0);
    EXPECT_EQ(run_lmkvx(rb, -1.0).info, 0);
    EXPECT_EQ(run_lmkvx(rb, 1e-6, -1.0).info, 0);
    EXPECT_EQ(run_lmkvx(rb, 1e-6, 1e-6, -1.0).info, 0);
    EXPECT_EQ(run_lmkvx(rb, 1e-6, 1e-6, 0.0, 0).info, 0);
    EXPECT_EQ(run_lmkvx(rb, 1e-6, 1e-6, 0.0, 100, 0).info, 0);
    EXPECT_EQ(run_lmkvx(rb, 1e-6, 1e-6, 0.0, 100, 10, 0, 0, 0.0).info, 0);
    EXPECT_EQ(nres, 0);
    // bad input still makes the closing print call
    EXPECT_EQ(run_lmkvx(rb, -1.0, 1e-6, 0.0, 100, 10, 1).info, 0);
    EXPECT_EQ(nprt, 1);

    // maxitr 1: one evaluation, one Jacobian, one step, code 6
    run_result r = run_lmkvx(rb, 1e-6, 1e-6, 0.0, 100, 1);
    EXPECT_EQ(r.info, 6);
    EXPECT_EQ(r.njev, 1);
    EXPECT_EQ(r.nfev, 1 + 2 + 1);

    // n = 3, maxfun 5: the Jacobian brings nfev to 4, the first trial to 5
    exp_noisy = true;
    r = run_lmkvx(problems[2], 1e-12, 1e-12, 0.0, 5, 100);
    EXPECT_EQ(r.info, 5);
    EXPECT_EQ(r.nfev, 5);

    // starting at the exact minimum: zero gradient
    p = rb;
    p.start = {1.0, 1.0};
    r = run_lmkvx(p);
    EXPECT_EQ(r.info, 4);
    EXPECT_EQ(r.nfev, 1 + 2);

    // a loose ftol stops on chi-squared convergence, a loose xtol on X
    r = run_lmkvx(problems[3], 1e-2, 1e-14);
    EXPECT_TRUE(r.info == 1 || r.info == 3);
    r = run_lmkvx(problems[2], 1e-14, 1e-1);
    EXPECT_TRUE(r.info == 2 || r.info == 3);

    // the print mode is called once per iteration and once at the end
    r = run_lmkvx(rb, 1e-10, 1e-10, 0.0, 2000, 2000, 1);
    EXPECT_EQ(nprt, r.njev + 1);
}

// An objective that fails ends the run with code 10, no closing print call,
// and x as it came in (mapped to free values and back).
TEST_F(DriverTest, AbortGivesCode10) {
    for (int limit : {0, 1, 3}) {
        SCOPED_TRACE(limit);
        nreslimit = limit;
        parms.vrmin(1) = -3.0;
        parms.vrmax(1) = 3.0;
        const run_result r = run_lmkvx(problems[0], 1e-10, 1e-10, 0.0, 100, 100, 1);
        EXPECT_EQ(r.info, 10);
        // print calls only after a Jacobian, none at the end
        if (limit <= 1) EXPECT_EQ(nprt, limit);
        else EXPECT_GE(nprt, 1);
        if (limit == 0) {
            EXPECT_NEAR(r.x[0], -1.2, 1e-14);
            EXPECT_EQ(r.x[1], 1.0);
        }
    }
}

// The trace: the opening block, the first iteration's records, one step.
TEST_F(DriverTest, TraceRecords) {
    const std::string name = ::testing::TempDir() + "korvex_lmkvx.trc";
    ASSERT_TRUE(units::open(7, name, units::mode::write));
    parms.vrname(1).set("GXX");
    parms.vrname(2).set("RBAR");
    run_lmkvx(problems[0], 1e-10, 1e-10, 0.0, 100, 2, 0, 7);
    units::close(7);
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 20u);
    const std::string hashes(65, '#');
    EXPECT_EQ(lines[0], hashes);
    EXPECT_EQ(lines[1], "          TRACE OF LEVENBERG-MARQUARDT MINIMIZATION");
    EXPECT_EQ(lines[2], hashes);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "INITIAL VALUES:");
    EXPECT_EQ(lines[5], "                   GXX         RBAR  ");
    // column norms at (-1.2, 1): |(24, -1)| and 10
    EXPECT_EQ(lines[6], "Col norms of J:   24.02       10.00    ");
    EXPECT_EQ(lines[7], "         Scale:   24.02       10.00    ");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9].substr(0, 25), "          Scaled X norm: ");
    EXPECT_EQ(lines[10].substr(0, 24), "     Trust region bound:");
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(lines[12], hashes);
    EXPECT_EQ(lines[13].substr(0, 21), "Iteration  1: Chi-Sq=");
    EXPECT_EQ(lines[15], "               GXX         RBAR  ");
    EXPECT_EQ(lines[16].substr(0, 12), "       Xvec:");
    EXPECT_EQ(lines[16].substr(12), "  -1.200       1.000    ");
    bool step = false, ratio = false;
    for (const std::string& l : lines) {
        if (l.rfind("     Step  1; LMpar=", 0) == 0) step = true;
        if (l.rfind("     Actual/predicted Chi-Sq reduction=", 0) == 0) ratio = true;
    }
    EXPECT_TRUE(step);
    EXPECT_TRUE(ratio);
    std::remove(name.c_str());
}

}  // namespace
