// bessi, plgndr, ccrint and fz against closed forms, independent quadratures
// and series.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <unistd.h>

#include "sim/sim.h"

namespace {

constexpr double pi = std::numbers::pi;

// I_n(x) = (1/pi) int_0^pi exp(x cos t) cos(n t) dt; the trapezoid rule on a
// periodic integrand converges geometrically, 2000 panels give full precision
double besref(int n, double x) {
    const int m = 2000;
    double s = 0.0;
    for (int i = 0; i <= m; ++i) {
        const double t = pi * i / m;
        const double w = (i == 0 || i == m) ? 0.5 : 1.0;
        s += w * std::exp(x * std::cos(t)) * std::cos(n * t);
    }
    return s / m;
}

// the power series sum_k (x/2)^(2k+n) / (k! (k+n)!), for small arguments
double besser(int n, double x) {
    double t = 1.0;
    for (int k = 1; k <= n; ++k) t *= x / 2 / k;
    double s = t;
    for (int k = 1; k < 100; ++k) {
        t *= (x / 2) * (x / 2) / (k * (k + n));
        s += t;
    }
    return s;
}

// int_0^1 exp(a z^2) z^(2p) dz = sum_n a^n / (n! (2n + 2p + 1))
double gmom(double a, int p) {
    double s = 0.0, t = 1.0;
    for (int n = 0; n < 200; ++n) {
        if (n > 0) t *= a / n;
        s += t / (2 * n + 2 * p + 1);
    }
    return s;
}

// Dawson's function by its asymptotic series, accurate for x above about 6
double dawson(double x) {
    const double y = 1.0 / (2.0 * x * x);
    double s = 1.0, t = 1.0;
    for (int n = 1; n < 60; ++n) {
        const double tn = t * (2 * n - 1) * y;
        if (tn > t) break;
        t = tn;
        s += t;
    }
    return s / (2.0 * x);
}

double cnt;
double fquart(double z) { return z * z * z * z; }
double fexp(double z) { return std::exp(z); }
double fsin(double z) { return std::sin(z); }
double flor(double z) { return 1.0 / (1.0 + z * z); }
double fpeak(double z) {
    cnt += 1;
    return std::exp(50.0 * plgndr(2, 0, z));
}

void clearpot() {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) eprprm.cpot(i, j) = 0.0;
    eprprm.lpot = eprprm.kpot = 0;
}

}  // namespace

// Relative 1e-13: the reference and the series both carry a few ulps per term.
TEST(Bessi, AgainstIntegralRepresentation) {
    const double xs[] = {0.01, 0.5, 1.0, 2.0, 5.0, 10.0, 19.9, 20.0, 20.5, 30.0, 45.0};
    for (double x : xs)
        for (int n = 0; n <= 1; ++n)
            EXPECT_NEAR(bessi(n, x) / besref(n, x), 1.0, 1e-13) << "n=" << n << " x=" << x;
    // the recurrence from a fixed start: about 1e-12 for small arguments
    for (double x : {0.01, 0.5, 1.0, 2.0, 5.0})
        for (int n = 2; n <= 6; ++n)
            EXPECT_NEAR(bessi(n, x) / besser(n, x), 1.0, 1e-12) << "n=" << n << " x=" << x;
}

TEST(Bessi, KnownValuesAndSigns) {
    EXPECT_EQ(bessi(0, 0.0), 1.0);
    EXPECT_EQ(bessi(3, 1e-16), 0.0);
    EXPECT_NEAR(bessi(0, 1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR(bessi(1, 1.0), 0.5651591039924851, 1e-15);
    EXPECT_NEAR(bessi(2, 2.0), 0.6889484476987382, 1e-14);
    EXPECT_EQ(bessi(1, -2.0), -bessi(1, 2.0));
    EXPECT_EQ(bessi(2, -2.0), bessi(2, 2.0));
    EXPECT_EQ(bessi(-3, 1.5), bessi(3, 1.5));
}

struct lcase {
    int l, m;
    double (*f)(double);
};

TEST(Plgndr, ClosedForms) {
    const lcase cases[] = {
        {0, 0, [](double) { return 1.0; }},
        {1, 0, [](double x) { return x; }},
        {1, 1, [](double x) { return -std::sqrt(1 - x * x); }},
        {2, 0, [](double x) { return (3 * x * x - 1) / 2; }},
        {2, 1, [](double x) { return -3 * x * std::sqrt(1 - x * x); }},
        {2, 2, [](double x) { return 3 * (1 - x * x); }},
        {3, 1, [](double x) { return -1.5 * (5 * x * x - 1) * std::sqrt(1 - x * x); }},
        {4, 0, [](double x) { return (35 * std::pow(x, 4) - 30 * x * x + 3) / 8; }},
        {4, 2, [](double x) { return 7.5 * (7 * x * x - 1) * (1 - x * x); }},
        {4, 4, [](double x) { return 105 * (1 - x * x) * (1 - x * x); }},
    };
    for (const auto& c : cases)
        for (double x : {-1.0, -0.7, 0.0, 0.3, 0.5, 0.99, 1.0})
            EXPECT_NEAR(plgndr(c.l, c.m, x), c.f(x), 1e-13) << c.l << "," << c.m << " x=" << x;
    EXPECT_DOUBLE_EQ(plgndr(2, 2, 0.5), 2.25);
}

TEST(PlgndrDeathTest, ImproperArgumentsEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // the message goes to the terminal; send it where the death test looks
    EXPECT_EXIT((dup2(2, 1), plgndr(2, 3, 0.5)), ::testing::ExitedWithCode(1),
                "Improper arguments for PLGNDR:   2,  3, 0\\.500000");
    EXPECT_EXIT((dup2(2, 1), plgndr(2, 1, 1.5)), ::testing::ExitedWithCode(1),
                "Improper arguments for PLGNDR:   2,  1,  1\\.50000");
}

TEST(Ccrint, QuarticIsAcceptedAtOnce) {
    double sum = 0.0;
    int npts = 0, flag = 0;
    ccrint(0.0, 1.0, 1e-8, 1e-10, sum, npts, fquart, flag);
    EXPECT_NEAR(sum, 0.2, 1e-15);
    EXPECT_EQ(npts, 13);
    EXPECT_EQ(flag, 1);
}

// Smooth integrands with known integrals meet the absolute accuracy asked for.
TEST(Ccrint, KnownIntegrals) {
    struct icase {
        double (*f)(double);
        double a, b, exact;
    } cases[] = {
        {fexp, 0.0, 1.0, std::exp(1.0) - 1.0},
        {fsin, 0.0, pi, 2.0},
        {flor, 0.0, 1.0, pi / 4},
        {fexp, 1.0, -1.0, std::exp(-1.0) - std::exp(1.0)},
    };
    for (const auto& c : cases) {
        double sum = 0.0;
        int npts = 0, flag = 0;
        ccrint(c.a, c.b, 1e-8, 1e-10, sum, npts, c.f, flag);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(sum, c.exact, 1e-8);
    }
}

// exp(50 P2(z)) = exp(-25) exp(75 z^2): the integral is exp(50) D(sqrt 75)/sqrt 75.
TEST(Ccrint, PeakedIntegrandIsSubdivided) {
    const double exact = std::exp(50.0) * dawson(std::sqrt(75.0)) / std::sqrt(75.0);
    double sum = 0.0;
    int npts = 0, flag = 0;
    cnt = 0;
    ccrint(0.0, 1.0, 1e-8, 1e-10, sum, npts, fpeak, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_GT(npts, 13);
    EXPECT_EQ(npts, static_cast<int>(cnt));
    EXPECT_NEAR(sum / exact, 1.0, 1e-8);
}

// eps of 0.5 or more leaves no room to refine: the five-point Boole value.
TEST(Ccrint, NoRefinementWithLargeEps) {
    double sum = 0.0;
    int npts = 0, flag = 0;
    ccrint(0.0, 1.0, 1e-8, 0.6, sum, npts, fexp, flag);
    EXPECT_EQ(npts, 5);
    EXPECT_EQ(flag, 1);
    const double q = 0.25;
    const double boole = 2 * q / 45 *
                         (7 * (1 + std::exp(1.0)) + 32 * (std::exp(q) + std::exp(3 * q)) + 12 * std::exp(2 * q));
    EXPECT_DOUBLE_EQ(sum, boole);
}

// fz with C20 only: the K = 0 integrals are power series of error-function type.
TEST(Fz, C20OnlyMatchesClosedForm) {
    clearpot();
    const double c20 = 2.5;
    eprprm.cpot(2, 1) = c20;
    eprprm.lpot = 2;
    eprprm.kpot = 0;
    // exp(0.5 c20 P2) = exp(-c20/4) exp(a z^2), a = 3 c20 / 4
    const double a = 0.75 * c20, pre = std::exp(-c20 / 4);
    const double j0 = pre * gmom(a, 0);
    const double j2 = pre * (1.5 * gmom(a, 1) - 0.5 * gmom(a, 0));
    double sum;
    int npts, flag;
    ifzdat.lfz = 0;
    ifzdat.kfz = 0;
    ccrint(0.0, 1.0, 1e-8, 1e-10, sum, npts, fz, flag);
    EXPECT_NEAR(sum, j0, 1e-9 * j0);
    ifzdat.lfz = 2;
    ccrint(0.0, 1.0, 1e-8, 1e-10, sum, npts, fz, flag);
    EXPECT_NEAR(sum, j2, 1e-8);
    ifzdat.kfz = 2;
    EXPECT_EQ(fz(0.3), 0.0);

    // the general form with bb = 0 gives the same values
    for (double z : {0.0, 0.2, 0.7, 1.0}) {
        ifzdat.lfz = 2;
        ifzdat.kfz = 0;
        eprprm.lpot = 2;
        const double v1 = fz(z);
        eprprm.lpot = 4;  // takes the general branch; C40 is 0
        EXPECT_EQ(fz(z), v1) << z;
    }
    clearpot();
}

// With C22 the K = 2 integrand carries I_1 of the rhombic term.
TEST(Fz, RhombicPotentialUsesBessel) {
    clearpot();
    eprprm.cpot(2, 1) = 1.0;
    eprprm.cpot(2, 2) = 0.8;
    eprprm.lpot = 2;
    eprprm.kpot = 2;
    ifzdat.lfz = 2;
    ifzdat.kfz = 2;
    const double z = 0.4;
    const double bb = 0.8 * plgndr(2, 2, z) / std::sqrt(24.0);
    const double expect = besref(1, bb) * std::exp(0.5 * plgndr(2, 0, z)) * plgndr(2, 2, z);
    EXPECT_NEAR(fz(z), expect, 1e-6 * std::abs(expect));  // divisor is sqrt(24) in single precision
    clearpot();
}
