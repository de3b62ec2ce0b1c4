// Starting vectors on small hand-made bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <unistd.h>

#include "matrx_fixture.h"
#include "sim/sim.h"

namespace {

// one off-diagonal element (spare 0): pI, qI, L, jK, K, jqM, M
struct elem {
    int pi, qi, l, jk, k, jm, m;
};

// Replaces the basis from row 1 on and sets ndimo to the number of rows given. Rows left by a
// longer earlier basis stay in indexo beyond ndimo.
void setbasis(const std::vector<elem>& es) {
    int i = 0;
    for (const auto& e : es) {
        ++i;
        const int row[8] = {0, e.pi, e.qi, e.l, e.jk, e.k, e.jm, e.m};
        for (int c = 1; c <= 8; ++c) indexo.qno(i, c) = row[c - 1];
    }
    eprprm.ndimo = i;
}

// Clears the table first because it is shared between tests. Indices are L/2 + 1 and K/2 + 1, so
// C20 goes to (2, 1) and C22 to (2, 2); lpot and kpot are the highest L and K with a nonzero
// coefficient.
void setpot(double c20, double c22) {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) eprprm.cpot(i, j) = 0.0;
    eprprm.cpot(2, 1) = c20;
    eprprm.cpot(2, 2) = c22;
    eprprm.lpot = (c20 != 0.0 || c22 != 0.0) ? 2 : 0;
    eprprm.kpot = c22 != 0.0 ? 2 : 0;
}

// fz takes its L and K from ifzdat, so they must be set before ccrint integrates it over 0 to 1.
// The outputs n and f are ignored.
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
        // t holds a^n / n!, built from the previous term; n = 0 keeps the starting 1 and avoids a
        // division by zero.
        if (n > 0) t *= a / n;
        s += t / (2 * n + 2 * p + 1);
    }
    return s;
}

}  // namespace

TEST(Stveco, NoPotentialGivesEqualWeightsOnTheIsotropicElements) {
    setpot(0.0, 0.0);
    // The first three rows differ only in qI and share the weight. The others each break a
    // condition: L = 2 without a potential, then pI = 1 with M = 1, then jqM = -1.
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
    // The weight is exp(C20/2 * P2(z)) with P2 = 1.5 z^2 - 0.5, which splits into exp(-C20/4) *
    // exp(0.75 C20 z^2). For C20 = 3 this gives a = 2.25 and pre = exp(-0.75). The L = 2 entry
    // multiplies by P2 once more, hence the two moments in v2.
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
    // The factorial ratios are 4!/0! = 24 for L = 2, K = 2 and 6!/2! = 360 for L = 4, K = 2. The K
    // = 0 entries have 1/sqrt(2) instead. The reference also integrates fz numerically, so this
    // test pins the factors rather than the integrand.
    const double v[4] = {integral(0, 0) / std::sqrt(2.0), std::sqrt(5.0) * integral(2, 2) / std::sqrt(24.0),
                         3.0 * integral(4, 2) / std::sqrt(360.0), std::sqrt(5.0) * integral(2, 0) / std::sqrt(2.0)};
    double n = 0.0;
    for (double x : v) n += x * x;
    n = std::sqrt(n);
    EXPECT_EQ(eprprm.nstv, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(stvcom.stvx(i + 1).real(), v[i] / n, 1e-14) << i;
    // Keeps the test from passing with K = 2 entries that are all practically zero.
    EXPECT_GT(std::abs(stvcom.stvx(2).real()), 1e-3);
}

namespace {

// The off-diagonal starting vector of a wide basis (L, K to 24, M = 0) with
// rhombic diffusion and the given potential, and the residual of the
// symmetrised diffusion operator on it, relative to the L = 2 decay rate.
struct annihilation {
    std::vector<cplx> v;
    double residual;
};

annihilation starting_vector(double c20, double c22, double c40, double c42, double c44) {
    mtest::reset_working_set();
    mtest::set_rates(0.8, 1.4, 2.6);
    mtest::set_potential(c20, c22, c40, c42, c44);
    mtest::load_elements(mtest::full_basis({.lemx = 24, .kmx = 24, .jkmn = -1, .lstep = 2, .kstep = 2}));
    const int n = eprprm.ndimo;
    annihilation r{{}, -1.0};
    int ierr = -1;
    matrxo(ierr);
    if (ierr != 0) return r;
    stveco();
    r.v.assign(&stvcom.stvx(1), &stvcom.stvx(1) + n);
    // with no spin Hamiltonian the matrix is that operator minus i B0
    std::vector<cplx> av(n);
    scmvm(stvcom.stvx.data(), av.data(), n);
    double res = 0.0;
    for (int i = 1; i <= n; ++i) res += std::norm(av[i - 1] + cplx(0.0, eprprm.cfval(pc::B0)) * stvcom.stvx(i));
    r.residual = std::sqrt(res) / (6.0 * (0.8 + 1.4 + 2.6) / 3.0);
    return r;
}

}  // namespace

// The starting vector is the square root of the equilibrium distribution in
// the potential, which the symmetrised diffusion operator annihilates, with
// every potential term (C44 included, through the azimuthal integral) and
// either sign. The basis is wide, so what remains is the truncation of the
// distribution (1e-9) and the quadrature (1e-8); leaving C44 out of the
// distribution gives residuals of 0.5 to 0.9.
TEST(Stveco, DiffusionOperatorAnnihilatesTheStartingVector) {
    struct pcase {
        const char* what;
        double c20, c22, c40, c42, c44;
    } cases[] = {
        {"every term", 1.5, 0.8, 0.5, 0.3, 0.6},
        {"C44 alone", 0.0, 0.0, 0.0, 0.0, 0.6},
        {"C44 against C20", 2.0, 0.0, 0.0, 0.0, -1.2},
        {"negative K = 2 terms with C44", 1.0, -0.8, 0.0, -0.4, 0.9},
        {"without C44", 1.5, 0.8, 0.5, 0.3, 0.0},
    };
    for (const auto& c : cases) {
        const annihilation r = starting_vector(c.c20, c.c22, c.c40, c.c42, c.c44);
        ASSERT_GE(r.residual, 0.0) << c.what;
        EXPECT_GT(std::count_if(r.v.begin(), r.v.end(), [](cplx x) { return x != 0.0; }), 1) << c.what;
        EXPECT_LT(r.residual, 1e-7) << c.what;
    }
}

// A vanishing C44 takes the integrand from the single Bessel function to the
// series of products: the two must join.
TEST(Stveco, VanishingC44JoinsTheVectorWithoutIt) {
    const annihilation with = starting_vector(1.5, -0.8, 0.5, 0.3, 1e-10);
    const annihilation without = starting_vector(1.5, -0.8, 0.5, 0.3, 0.0);
    ASSERT_EQ(with.v.size(), without.v.size());
    ASSERT_FALSE(with.v.empty());
    double d = 0.0;
    for (std::size_t i = 0; i < with.v.size(); ++i) d = std::max(d, std::abs(with.v[i] - without.v[i]));
    EXPECT_LT(d, 1e-9);
}

TEST(Stveco, NoQualifyingElementGivesZeroVector) {
    setpot(0.0, 0.0);
    // One row has L = 2 without a potential, the other jK = -1. The norm is then zero, and the
    // result must be exact zeros, not 0/0.
    setbasis({{0, 0, 2, 1, 0, 1, 0}, {0, 0, 0, -1, 0, 1, 0}});
    stveco();
    EXPECT_EQ(eprprm.nstv, 0);
    EXPECT_EQ(stvcom.stvx(1), cplx(0.0, 0.0));
    EXPECT_EQ(stvcom.stvx(2), cplx(0.0, 0.0));
}

namespace {

// a hand-made off-diagonal eigen-system in the cache layout
struct evsys {
    std::vector<cplx> ev, evec;
};

// Also fills the shared stvcom.stvx, so it has to run before stvecd and evolved, which must see
// the same vector.
evsys makeev(int ndimo, int nevx, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    evsys s;
    s.ev.resize(MXDIM);
    // At least one column is allocated, so nevx = 0 still gives a real array to pass.
    s.evec.assign(static_cast<size_t>(MXDIM) * std::max(nevx, 1), 0.0);
    for (int j = 0; j < nevx; ++j) {
        s.ev[j] = cplx(0.5 + u(gen), 3400.0 + 20 * u(gen));
        for (int i = 0; i < ndimo; ++i) s.evec[i + MXDIM * j] = cplx(u(gen), u(gen));
    }
    for (int i = 1; i <= ndimo; ++i) stvcom.stvx(i) = cplx(u(gen), 0.0);
    return s;
}

// u_k of the five t1 points, written out
std::vector<std::vector<cplx>> evolved(const evsys& s, int ndimo, int nevx) {
    std::vector<std::vector<cplx>> u(5, std::vector<cplx>(ndimo, 0.0));
    for (int k = 0; k < 5; ++k) {
        // ns to us, then a fixed factor. Imaginary parts near 3400 make the phase about 4300 rad
        // at 72 ns, so even a relative difference of 1e-9 in this factor would shift it by 4e-6,
        // far beyond the 1e-13 tolerance.
        const double t = (eprprm.cfval(pc::INIT1) + k * eprprm.cfval(pc::STEPT1)) * 1e-3 * 17.60844783;
        for (int j = 0; j < nevx; ++j) {
            cplx p = 0.0;
            // The projection is unconjugated, matching the norm in unorm.
            for (int i = 0; i < ndimo; ++i) p += s.evec[i + MXDIM * j] * stvcom.stvx(i + 1);
            for (int i = 0; i < ndimo; ++i) u[k][i] += s.evec[i + MXDIM * j] * std::exp(-t * s.ev[j]) * p;
        }
    }
    return u;
}

// Divides by the square root of the sum of v * v, a complex number that can vanish for a nonzero
// vector, so the input must not have a zero sum.
std::vector<cplx> unorm(std::vector<cplx> z) {
    cplx ss = 0.0;
    for (auto v : z) ss += v * v;
    const cplx n = std::sqrt(ss);
    for (auto& v : z) v /= n;
    return z;
}

}  // namespace

// pid 1, 2, 1: rows sqrt(2) u(1); u(2), -u(2); sqrt(2) u(3), in the fixed
// 0.3/0.2/0.2/0.2/0.1 mix of the five times, normalised by the unconjugated norm.
TEST(Stvecd, MapsOntoDiagonalRowsAndNormalises) {
    const int ndimo = 3, nevx = 2;
    eprprm.ndimo = ndimo;
    // The sum of the pid counts, 1 + 2 + 1: each off-diagonal element fills pid(i) consecutive
    // diagonal rows, each with its own pidcof.
    eprprm.ndimd = 4;
    eprprm.nevx = nevx;
    eprprm.cfval(pc::INIT1) = 40.0;
    eprprm.cfval(pc::STEPT1) = 8.0;
    const int pid[3] = {1, 2, 1};
    const double cof[4] = {std::sqrt(2.0), 1.0, -1.0, std::sqrt(2.0)};
    for (int i = 1; i <= 3; ++i) pulsep.pid(i) = pid[i - 1];
    for (int r = 1; r <= 4; ++r) pulsep.pidcof(r) = cof[r - 1];
    const evsys s = makeev(ndimo, nevx, 9u);
    stvecd(s.ev.data(), s.evec.data());

    const auto u = evolved(s, ndimo, nevx);
    // The weights add up to 1: 0.3 + 3 * 0.2 + 0.1. The points are 40, 48, 56, 64 and 72 ns.
    auto mix = [&](int i) { return 0.3 * u[0][i] + 0.2 * (u[1][i] + u[2][i] + u[3][i]) + 0.1 * u[4][i]; };
    const auto ref = unorm({cof[0] * mix(0), cof[1] * mix(1), cof[2] * mix(1), cof[3] * mix(2)});
    for (int r = 0; r < 4; ++r) EXPECT_LT(std::abs(stvcom.stvz()[r] - ref[r]), 1e-13) << r;
}

TEST(Stvecd, NoEigenvaluesGiveZeroVector) {
    eprprm.ndimo = 2;
    eprprm.ndimd = 2;
    eprprm.nevx = 0;
    pulsep.pid(1) = pulsep.pid(2) = 1;
    pulsep.pidcof(1) = pulsep.pidcof(2) = std::sqrt(2.0);
    const evsys s = makeev(2, 0, 1u);
    // A stale value that must be gone afterwards, showing that the vector is cleared even with no
    // eigenvalues to sum.
    stvcom.stvz()[0] = 7.0;
    stvecd(s.ev.data(), s.evec.data());
    EXPECT_EQ(stvcom.stvz()[0], cplx(0.0, 0.0));
    EXPECT_EQ(stvcom.stvz()[1], cplx(0.0, 0.0));
}

TEST(StvecdDeathTest, FailureExits) {
    // This style runs the test again from its start in a new process, so the setup below is
    // repeated there before the exiting call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const evsys s = makeev(2, 1, 1u);
    eprprm.ndimo = 2;
    eprprm.nevx = 1;
    eprprm.ndimd = 3;
    pulsep.pid(1) = 1;
    pulsep.pid(2) = 3;
    // EXPECT_EXIT matches its pattern against stderr, so the child first redirects stdout there
    // with dup2.
    EXPECT_EXIT((dup2(2, 1), stvecd(s.ev.data(), s.evec.data())), ::testing::ExitedWithCode(1),
                "pid error in stvecd +2 +3");
    // One above the limit of 2050 quoted in the message.
    eprprm.ndimd = 2051;
    EXPECT_EXIT((dup2(2, 1), stvecd(s.ev.data(), s.evec.data())), ::testing::ExitedWithCode(1),
                "in stvecd, MXDIM dimension exceeded +2050 +2051");
}
