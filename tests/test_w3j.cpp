// 3j symbols, the rank-2 rotation matrix and the parity sign against
// independent evaluations and the standard identities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unistd.h>

#include "sim/sim.h"

namespace {

// Racah's formula with factorials in long double: independent of the
// binomial table and of the closed forms. Exact enough for j up to ~30 (the
// alternating sum then loses at most a few digits of the 19 available).
long double racah(int j1, int j2, int j3, int m1, int m2, int m3) {
    if (m1 + m2 + m3 != 0) return 0;
    if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(m3) > j3) return 0;
    if (j3 > j1 + j2 || j3 < std::abs(j1 - j2)) return 0;
    auto f = [](int n) { return std::exp(std::lgamma(static_cast<long double>(n) + 1)); };
    long double tri = f(j1 + j2 - j3) * f(j1 - j2 + j3) * f(-j1 + j2 + j3) / f(j1 + j2 + j3 + 1);
    long double pre = std::sqrt(tri * f(j1 + m1) * f(j1 - m1) * f(j2 + m2) * f(j2 - m2) *
                                f(j3 + m3) * f(j3 - m3));
    long double sum = 0;
    for (int k = 0; k <= j1 + j2 + j3; ++k) {
        int a[6] = {k, j3 - j2 + k + m1, j3 - j1 + k - m2, j1 + j2 - j3 - k, j1 - k - m1, j2 - k + m2};
        bool ok = true;
        long double den = 1;
        for (int x : a) {
            if (x < 0) ok = false;
            else den *= f(x);
        }
        if (ok) sum += ((k % 2) ? -1.0L : 1.0L) / den;
    }
    int ph = j1 - j2 - m3;
    return (((ph % 2) + 2) % 2 ? -1.0L : 1.0L) * pre * sum;
}

long double lfact(int n) { return std::lgamma(static_cast<long double>(n) + 1); }

// (j1 j2 j3 / 0 0 0) for even J: a closed product, no cancellation at any j
long double w3j000(int j1, int j2, int j3) {
    int jt = j1 + j2 + j3, g = jt / 2;
    long double lg = 0.5L * (lfact(jt - 2 * j1) + lfact(jt - 2 * j2) + lfact(jt - 2 * j3) - lfact(jt + 1)) +
                     lfact(g) - lfact(g - j1) - lfact(g - j2) - lfact(g - j3);
    return ((g % 2) ? -1.0L : 1.0L) * std::exp(lg);
}

// stretched case (j1 j2 j1+j2 / m1 m2 -m1-m2), a single term
long double w3jstretch(int j1, int j2, int m1, int m2) {
    int jj = j1 + j2, mm = m1 + m2;
    long double lg = 0.5L * (lfact(2 * j1) + lfact(2 * j2) + lfact(jj + mm) + lfact(jj - mm) -
                             lfact(2 * jj + 1) - lfact(j1 + m1) - lfact(j1 - m1) - lfact(j2 + m2) -
                             lfact(j2 - m2));
    int ph = j1 - j2 + mm;
    return ((((ph % 2) + 2) % 2) ? -1.0L : 1.0L) * std::exp(lg);
}

}  // namespace

TEST(W3j, KnownValues) {
    EXPECT_NEAR(w3j(1, 1, 1, 1, 0, -1), -1.0 / std::sqrt(6.0), 1e-15);
    EXPECT_NEAR(w3j(2, 2, 2, 0, 0, 0), -std::sqrt(2.0 / 35.0), 1e-15);
    EXPECT_EQ(w3j(0, 0, 0, 0, 0, 0), 1.0);
    EXPECT_NEAR(w3j(4, 4, 4, 0, 0, 0), 3.0 * std::sqrt(2.0 / 1001.0), 1e-15);
    // selection rules give exact zeros
    EXPECT_EQ(w3j(2, 2, 2, 1, 1, 1), 0.0);
    EXPECT_EQ(w3j(5, 1, 2, 0, 0, 0), 0.0);
    EXPECT_EQ(w3j(1, 2, 1, 2, 0, -2), 0.0);
    EXPECT_EQ(w3j(1, 5, 2, 0, 0, 0), 0.0);
    EXPECT_EQ(w3j(7, 3, 2, 0, 0, 0), 0.0);
}

// Every symbol with j1, j3 <= 7 and j2 <= 5 (both the closed forms and the
// single sum) against the factorial formula; absolute tolerance 1e-14, a few
// units of rounding for values of order 0.1.
TEST(W3j, AgreesWithRacahFormulaForSmallJ) {
    int checked = 0;
    for (int j1 = 0; j1 <= 7; ++j1)
        for (int j2 = 0; j2 <= 5; ++j2)
            for (int j3 = 0; j3 <= 7; ++j3)
                for (int m1 = -j1; m1 <= j1; ++m1)
                    for (int m2 = -j2; m2 <= j2; ++m2) {
                        int m3 = -m1 - m2;
                        double ref = static_cast<double>(racah(j1, j2, j3, m1, m2, m3));
                        ASSERT_NEAR(w3j(j1, j2, j3, m1, m2, m3), ref, 1e-14)
                            << j1 << " " << j2 << " " << j3 << " " << m1 << " " << m2 << " " << m3;
                        ++checked;
                    }
    EXPECT_GT(checked, 10000);
}

// The closed forms for j2 <= 2 at large j1 (the matrix builders' case).
// Relative tolerance 1e-11: the reference loses digits to cancellation at j ~ 30.
TEST(W3j, ClosedFormsAtLargerJ) {
    for (int j1 : {20, 29})
        for (int j2 = 0; j2 <= 2; ++j2)
            for (int j3 = j1 - j2; j3 <= j1 + j2; ++j3)
                for (int m1 : {-j1, -j1 + 1, -3, 0, 5, j1 - 1, j1})
                    for (int m2 = -j2; m2 <= j2; ++m2) {
                        int m3 = -m1 - m2;
                        if (std::abs(m3) > j3) continue;
                        double ref = static_cast<double>(racah(j1, j2, j3, m1, m2, m3));
                        EXPECT_NEAR(w3j(j1, j2, j3, m1, m2, m3), ref, 1e-11 * std::abs(ref) + 1e-16)
                            << j1 << " " << j2 << " " << j3 << " " << m1 << " " << m2;
                    }
}

// Large j1, j3 with the middle j of the potential and diffusion terms
// (j2 up to 8) through the binomial table, against the factorial formula,
// whose sum then has at most nine terms; relative 1e-10 (both sides carry
// rounding of factorials near 1e600 and of 317 rows of table additions),
// absolute 1e-15 where near-zero values keep only rounding.
TEST(W3j, LargeJWithSmallMiddleJ) {
    for (int j1 : {40, 97, 150})
        for (int j2 : {3, 4, 6, 8})
            for (int j3 : {j1 - j2, j1 - 1, j1, j1 + 2, j1 + j2})
                for (int m1 : {-j1, -13, 0, 2, j1 - 3})
                    for (int m2 = -j2; m2 <= j2; m2 += 3) {
                        int m3 = -m1 - m2;
                        if (std::abs(m3) > j3 || j1 + j2 + j3 > 316) continue;
                        double ref = static_cast<double>(racah(j1, j2, j3, m1, m2, m3));
                        EXPECT_NEAR(w3j(j1, j2, j3, m1, m2, m3), ref, 1e-10 * std::abs(ref) + 1e-15)
                            << j1 << " " << j2 << " " << j3 << " " << m1 << " " << m2;
                    }
}

// Closed products at large j.
TEST(W3j, LargeJClosedProducts) {
    // (j j 0 / m -m 0) = (-1)^(j-m) / sqrt(2j+1)
    for (int m : {-150, -3, 0, 77, 150})
        EXPECT_NEAR(w3j(150, 150, 0, m, -m, 0), ipar(150 - m) / std::sqrt(301.0), 1e-13);
    // stretched triangle: a single term
    for (int m1 : {-100, -37, 0, 12, 100}) {
        double ref = static_cast<double>(w3jstretch(100, 58, m1, 20));
        EXPECT_NEAR(w3j(100, 58, 158, m1, 20, -m1 - 20), ref, 1e-11 * std::abs(ref));
    }
    // (j1 j2 j3 / 0 0 0) with all three j large: the alternating sum cancels
    // heavily, so only a few digits survive; what must hold is a finite,
    // non-zero value without overflow. With j3 small the sum is short.
    double v = w3j(100, 100, 100, 0, 0, 0);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NE(v, 0.0);
    for (int j3 : {4, 8}) {
        double ref = static_cast<double>(w3j000(150, 150 - j3, j3));
        EXPECT_NEAR(w3j(150, 150 - j3, j3, 0, 0, 0), ref, 1e-11 * std::abs(ref));
    }
}

// Orthogonality over m1, m2: (2 j3 + 1) sum (j1 j2 j3/m1 m2 m3)(j1 j2 j3'/m1 m2 m3) = delta.
TEST(W3j, Orthogonality) {
    for (int j1 : {3, 12, 60}) {
        for (int j2 : {1, 2, 4, 9}) {
            for (int m3 : {0, 1, -2}) {
                for (int j3 = std::abs(j1 - j2); j3 <= j1 + j2; ++j3) {
                    for (int j3p = std::abs(j1 - j2); j3p <= j1 + j2; ++j3p) {
                        if (std::abs(m3) > j3 || std::abs(m3) > j3p) continue;
                        double s = 0.0;
                        for (int m1 = -j1; m1 <= j1; ++m1) {
                            int m2 = -m1 - m3;
                            if (std::abs(m2) > j2) continue;
                            s += w3j(j1, j2, j3, m1, m2, m3) * w3j(j1, j2, j3p, m1, m2, m3);
                        }
                        EXPECT_NEAR((2 * j3 + 1) * s, j3 == j3p ? 1.0 : 0.0, 1e-12)
                            << j1 << " " << j2 << " " << j3 << " " << j3p << " " << m3;
                    }
                }
            }
        }
    }
}

// Permutation and reflection symmetry, mixing the closed forms and the sum
// (a permutation moves a small j out of the middle slot). Relative 1e-10,
// absolute 1e-15 for symbols whose exact value is 0 or nearly so.
TEST(W3j, Symmetries) {
    struct c { int j1, j2, j3, m1, m2; };
    for (c t : {c{2, 7, 6, 1, -3}, c{10, 2, 11, -4, 2}, c{40, 1, 40, 5, 1}, c{33, 20, 17, -9, 4},
                c{120, 8, 117, 30, -5}, c{5, 5, 5, 2, -1}}) {
        int m3 = -t.m1 - t.m2;
        double v = w3j(t.j1, t.j2, t.j3, t.m1, t.m2, m3);
        double p = ipar(t.j1 + t.j2 + t.j3);
        double tol = 1e-10 * std::abs(v) + 1e-15;
        EXPECT_NEAR(w3j(t.j2, t.j3, t.j1, t.m2, m3, t.m1), v, tol);
        EXPECT_NEAR(w3j(t.j3, t.j1, t.j2, m3, t.m1, t.m2), v, tol);
        EXPECT_NEAR(w3j(t.j2, t.j1, t.j3, t.m2, t.m1, m3), p * v, tol);
        EXPECT_NEAR(w3j(t.j1, t.j3, t.j2, t.m1, m3, t.m2), p * v, tol);
        EXPECT_NEAR(w3j(t.j1, t.j2, t.j3, -t.m1, -t.m2, -m3), p * v, tol);
    }
}

TEST(W3jDeath, RangeEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // the message goes to standard output; send it where the death test looks
    EXPECT_EXIT({ dup2(2, 1); w3j(150, 10, 157, 0, 0, 0); }, testing::ExitedWithCode(1),
                " \\*\\*\\* quantum nubers too large in w3j \\*\\*\\*");
    EXPECT_EXIT({ dup2(2, 1); w3j(150, 10, 157, 3, -2, 7); }, testing::ExitedWithCode(1), "nubers");
    EXPECT_EXIT({ dup2(2, 1); w3j(1, -1, 1, 0, 0, 0); }, testing::ExitedWithCode(1), "nubers");
    EXPECT_EXIT({ dup2(2, 1); w3j(-2, 2, 1, 0, 0, 0); }, testing::ExitedWithCode(1), "nubers");
}

// The binomial table is built by the first call that needs the single sum,
// not by a call that the selection rules or the closed forms answer. The
// threadsafe style runs the statement in a freshly started process.
TEST(W3jDeath, TableBuiltLazily) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            w3j(5, 4, 3, 1, 1, 1);    // m sum not 0
            w3j(10, 3, 2, 0, 0, 0);   // triangle
            w3j(10, 2, 10, 0, 0, 0);  // closed form
            if (bincom.bncf(1) != 0.0) std::exit(2);
            w3j(4, 4, 4, 0, 0, 0);
            bool ok = bincom.bncf(1) == 1e-25 && bincom.ibnrow[317] == 1 + 317 * 318 / 2 &&
                      std::abs(bincom.bncf(bincom.ibnrow[4] + 2) / 6e-25 - 1) < 1e-15 &&
                      std::abs(bincom.bncf(bincom.ibnrow[317] + 158) / std::exp(lfact(317) - lfact(158) - lfact(159) - 25 * std::log(10.0L)) - 1) < 1e-11;
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Ipar, Parity) {
    struct c { int n, p; };
    for (c t : {c{0, 1}, c{-1, -1}, c{7, -1}, c{-3, -1}, c{-4, 1}, c{12, 1}}) EXPECT_EQ(ipar(t.n), t.p) << t.n;
}

namespace {

// reduced rotation matrix d(j=2)(K,M) by Wigner's sum formula
double dwigner(int k, int m, double beta) {
    auto f = [](int n) { return std::tgamma(n + 1.0); };
    double c = std::cos(beta / 2), s = std::sin(beta / 2), sum = 0;
    for (int t = 0; t <= 4; ++t) {
        int a = 2 + m - t, b = 2 - k - t, d = t + k - m;
        if (a < 0 || b < 0 || d < 0) continue;
        sum += ((t + k - m) % 2 ? -1.0 : 1.0) * std::pow(c, 4 - (k - m) - 2 * t) * std::pow(s, (k - m) + 2 * t) /
               (f(a) * f(b) * f(t) * f(d));
    }
    return std::sqrt(f(2 + k) * f(2 - k) * f(2 + m) * f(2 - m)) * sum;
}

}  // namespace

// Against Wigner's formula with the phases exp(-i(K alpha + M gamma)), and
// unitarity; tolerance 1e-14 for entries of magnitude <= 1.
TEST(Cd2km, AgreesWithWignerFormulaAndIsUnitary) {
    struct c { double a, b, g; };
    farr2<cplx, 5, 5> d2;
    for (c t : {c{0, 37, 0}, c{10, 20, 30}, c{-45, 123.4, 250}, c{300, 179, -90}, c{90, 90, 90}, c{1, -60, 2}}) {
        cd2km(d2, t.a, t.b, t.g);
        const double r = std::numbers::pi / 180;
        for (int k = -2; k <= 2; ++k)
            for (int m = -2; m <= 2; ++m) {
                cplx ref = dwigner(k, m, t.b * r) * std::exp(cplx(0, -(k * t.a + m * t.g) * r));
                EXPECT_NEAR(std::abs(d2(k + 3, m + 3) - ref), 0.0, 1e-14) << k << " " << m;
            }
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) {
                cplx s = 0;
                for (int l = 1; l <= 5; ++l) s += d2(i, l) * std::conj(d2(j, l));
                EXPECT_NEAR(std::abs(s - (i == j ? 1.0 : 0.0)), 0.0, 1e-14);
            }
    }
}

TEST(Cd2km, ExactAngles) {
    farr2<cplx, 5, 5> d2;
    cd2km(d2, 0, 0, 0);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            EXPECT_EQ(d2(i, j).real(), i == j ? 1.0 : 0.0);
            EXPECT_EQ(d2(i, j).imag(), 0.0);
        }
    cd2km(d2, 0, 90, 0);
    EXPECT_EQ(d2(3, 3).real(), -0.5);
    EXPECT_EQ(d2(4, 3).real(), 0.0);
    EXPECT_EQ(d2(2, 3).real(), 0.0);
    EXPECT_EQ(d2(5, 5).real(), 0.25);
    cd2km(d2, 0, 180, 0);
    for (int k = -2; k <= 2; ++k)
        for (int m = -2; m <= 2; ++m) {
            EXPECT_EQ(d2(k + 3, m + 3).real(), m == -k ? ipar(k) : 0.0) << k << " " << m;
            EXPECT_EQ(d2(k + 3, m + 3).imag(), 0.0);
        }
    cd2km(d2, 1e-16, 33, 0);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(d2(i, j).imag(), 0.0);
    // alpha = 90 uses exact (0, 1): D(1,0) = -i d(1,0), real part exactly 0
    cd2km(d2, 90, 40, 0);
    EXPECT_EQ(d2(4, 3).real(), 0.0);
    EXPECT_NE(d2(4, 3).imag(), 0.0);
}
