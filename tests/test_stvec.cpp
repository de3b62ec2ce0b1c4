// Starting vectors on small hand-made bases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <unistd.h>

#include "sim/sim.h"

namespace {

// one off-diagonal element (spare 0): pI, qI, L, jK, K, jqM, M
struct elem {
    int pi, qi, l, jk, k, jm, m;
};

void setbasis(const std::vector<elem>& es) {
    int i = 0;
    for (const auto& e : es) {
        ++i;
        const int row[8] = {0, e.pi, e.qi, e.l, e.jk, e.k, e.jm, e.m};
        for (int c = 1; c <= 8; ++c) indexo.qno(i, c) = row[c - 1];
    }
    eprprm.ndimo = i;
}

void setpot(double c20, double c22) {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) eprprm.cpot(i, j) = 0.0;
    eprprm.cpot(2, 1) = c20;
    eprprm.cpot(2, 2) = c22;
    eprprm.lpot = (c20 != 0.0 || c22 != 0.0) ? 2 : 0;
    eprprm.kpot = c22 != 0.0 ? 2 : 0;
}

double integral(int l, int k) {
    ifzdat.lfz = l;
    ifzdat.kfz = k;
    double s;
    int n, f;
    ccrint(0.0, 1.0, 1e-8, 1e-10, s, n, fz, f);
    return s;
}

// int_0^1 exp(a z^2) z^(2p) dz as a power series
double gmom(double a, int p) {
    double s = 0.0, t = 1.0;
    for (int n = 0; n < 200; ++n) {
        if (n > 0) t *= a / n;
        s += t / (2 * n + 2 * p + 1);
    }
    return s;
}

}  // namespace

TEST(Stveco, NoPotentialGivesEqualWeightsOnTheIsotropicElements) {
    setpot(0.0, 0.0);
    setbasis({{0, -2, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 0, 1, 0}, {0, 2, 0, 1, 0, 1, 0},
              {0, 0, 2, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 0, -1, 0}});
    stveco();
    EXPECT_EQ(eprprm.nstv, 3);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(stvcom.stvx(i).real(), 1.0 / std::sqrt(3.0), 1e-15);
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(stvcom.stvx(i), cplx(0.0, 0.0));
}

// C20 only: the K = 0 entries are sqrt(2L+1)/sqrt(2) times their integrals
// (closed series), K = 2 gets nothing; compared after normalisation.
TEST(Stveco, C20OnlyMatchesClosedForm) {
    const double c20 = 3.0;
    setpot(c20, 0.0);
    setbasis({{0, 0, 0, 1, 0, 1, 0}, {0, 0, 2, 1, 0, 1, 0}, {0, 0, 2, 1, 2, 1, 0}, {0, 0, 1, 1, 0, 1, 0}});
    stveco();
    const double a = 0.75 * c20, pre = std::exp(-c20 / 4);
    const double v0 = pre * gmom(a, 0) / std::sqrt(2.0);
    const double v2 = std::sqrt(5.0) * pre * (1.5 * gmom(a, 1) - 0.5 * gmom(a, 0)) / std::sqrt(2.0);
    const double nrm = std::hypot(v0, v2);
    EXPECT_EQ(eprprm.nstv, 2);
    EXPECT_NEAR(stvcom.stvx(1).real(), v0 / nrm, 1e-9);
    EXPECT_NEAR(stvcom.stvx(2).real(), v2 / nrm, 1e-9);
    EXPECT_EQ(stvcom.stvx(3), cplx(0.0, 0.0));
    EXPECT_EQ(stvcom.stvx(4), cplx(0.0, 0.0));  // odd L
}

// With C22 the K = 2 elements get 1/sqrt((L+K)!/(L-K)!) times their integral.
TEST(Stveco, RhombicPotentialNormalisations) {
    setpot(1.0, 1.5);
    setbasis({{0, 0, 0, 1, 0, 1, 0}, {0, 0, 2, 1, 2, 1, 0}, {0, 0, 4, 1, 2, 1, 0}, {0, 0, 2, 1, 0, 1, 0}});
    stveco();
    const double v[4] = {integral(0, 0) / std::sqrt(2.0), std::sqrt(5.0) * integral(2, 2) / std::sqrt(24.0),
                         3.0 * integral(4, 2) / std::sqrt(360.0), std::sqrt(5.0) * integral(2, 0) / std::sqrt(2.0)};
    double n = 0.0;
    for (double x : v) n += x * x;
    n = std::sqrt(n);
    EXPECT_EQ(eprprm.nstv, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(stvcom.stvx(i + 1).real(), v[i] / n, 1e-14) << i;
    EXPECT_GT(std::abs(stvcom.stvx(2).real()), 1e-3);
}

TEST(Stveco, NoQualifyingElementGivesZeroVector) {
    setpot(0.0, 0.0);
    setbasis({{0, 0, 2, 1, 0, 1, 0}, {0, 0, 0, -1, 0, 1, 0}});
    stveco();
    EXPECT_EQ(eprprm.nstv, 0);
    EXPECT_EQ(stvcom.stvx(1), cplx(0.0, 0.0));
    EXPECT_EQ(stvcom.stvx(2), cplx(0.0, 0.0));
}
