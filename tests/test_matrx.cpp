// Matrix builders of the off-diagonal and diagonal spaces and the potential
// coefficients, checked against the physics of the operator: diffusion
// eigenvalues, resonance lines, exchange narrowing, the equilibrium state of
// the orienting potential, complex symmetry, and the store's capacity.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "matrx_fixture.h"
#include "sim/sim.h"

using namespace mtest;
using cd = std::complex<double>;

namespace {

// Rank-2 components (m = -2..2) of a Cartesian tensor in its principal frame,
// optionally rotated by the Euler angles (alpha, beta, gamma) in degrees.
void set_tensor(farr1<cplx, 5>& t, double xx, double yy, double zz, double alpha = 0.0,
                double beta = 0.0, double gamma = 0.0) {
    double p[5] = {(xx - yy) / 2.0, 0.0, std::sqrt(2.0 / 3.0) * (zz - (xx + yy) / 2.0), 0.0,
                   (xx - yy) / 2.0};
    farr2<cplx, 5, 5> d;
    cd2km(d, alpha, beta, gamma);
    for (int m = 1; m <= 5; ++m) {
        t(m) = 0.0;
        for (int mp = 1; mp <= 5; ++mp) t(m) += d(m, mp) * p[mp - 1];
    }
}

int build_offdiag() {
    int ierr = -99;
    matrxo(ierr);
    return ierr;
}

int build_diag() {
    int ierr = -99;
    matrxd(ierr);
    return ierr;
}

}  // namespace

// ---------------------------------------------------------------- anxlk

TEST(Anxlk, NoPotentialGivesAnEmptyTable) {
    reset_working_set();
    for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l) eprprm.anxtab(l, k) = 7.0;
    anxlk(1.5, 0.3, 2.0);
    for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l) EXPECT_EQ(eprprm.anxtab(l, k), 0.0);
}

// With an axial potential W = C20 P2 and isotropic rate R, the added term is
// X(theta) = R/2 lap(W) + R/4 |grad W|^2 (symmetrised Smoluchowski operator),
// that is -3 R C20 P2 + (9/4) R C20^2 z^2 (1 - z^2). Its Legendre expansion
// has L = 0, 2, 4 only. Summing sum_L X(L,0) P_L(z) must reproduce it at any z
// (tolerance: a few rounding errors of terms of order R C20^2).
TEST(Anxlk, AxialPotentialIsotropicDiffusionMatchesClosedForm) {
    reset_working_set();
    const double r = 1.7, c20 = 1.3;
    set_potential(c20, 0, 0, 0, 0);
    anxlk(r, 0.0, r);
    for (int l = 0; l <= 8; l += 2)
        for (int k = 0; k <= 8; k += 2)
            if (k > 0 || l > 4) {
                EXPECT_EQ(eprprm.anxtab(l / 2 + 1, k / 2 + 1), 0.0) << l << " " << k;
            }
    for (double z : {-1.0, -0.6, 0.0, 0.3, 0.77, 1.0}) {
        const double p2 = (3 * z * z - 1) / 2, p4 = (35 * z * z * z * z - 30 * z * z + 3) / 8;
        const double sum = eprprm.anxtab(1, 1) + eprprm.anxtab(2, 1) * p2 + eprprm.anxtab(3, 1) * p4;
        const double want = -3.0 * r * c20 * p2 + 2.25 * r * c20 * c20 * z * z * (1 - z * z);
        EXPECT_NEAR(sum, want, 1e-13) << "z = " << z;
    }
}

TEST(Anxlk, RhombicDiffusionAndHigherTermsReachTheirRanks) {
    reset_working_set();
    set_rates(1.0, 0.5, 2.0);
    set_potential(1.0, 0, 0, 0, 0);
    anxlk(0.75, 0.125, 2.0);
    EXPECT_NE(eprprm.anxtab(2, 2), 0.0);  // X(2,2) from the rhombic rate
    EXPECT_NE(eprprm.anxtab(3, 2), 0.0);  // X(4,2)

    set_potential(0, 0, 0, 0, 0.8);
    anxlk(1.0, 0.0, 1.0);
    EXPECT_NE(eprprm.anxtab(5, 5), 0.0);  // X(8,8)
    EXPECT_NE(eprprm.anxtab(3, 3), 0.0);  // X(4,4) first order
}

// ---------------------------------------------------------------- matrxo

TEST(Matrxo, SingleElementHoldsWidthAndField) {
    reset_working_set();
    eprprm.cfval(pc::T2EDI) = 0.8 * wfac();
    eprprm.cfval(pc::OSS) = 2.0 * wfac();  // no exchange partner: e = 1 cancels delta
    load_elements({{0, 0, 0, 1, 0, 1, 0}});
    ASSERT_EQ(build_offdiag(), 0);
    EXPECT_NEAR(scmat.smdiag(1).real(), 0.8, 1e-15);
    EXPECT_DOUBLE_EQ(scmat.smdiag(1).imag(), -3400.0);
    EXPECT_EQ(eprprm.nsmel, 0);
    EXPECT_EQ(scmat.smrowi(2), 1);
    EXPECT_EQ(scmat.smrowr(2), 1);
}

TEST(Matrxo, EmptyBasisWritesOnlyTheClosingEntries) {
    reset_working_set();
    eprprm.ndimo = 0;
    eprprm.nsmel = eprprm.nsmim = eprprm.nsmre = 5;
    scmat.smrowi(1) = scmat.smrowr(1) = 9;
    ASSERT_EQ(build_offdiag(), 0);
    EXPECT_EQ(scmat.smrowi(1), 1);
    EXPECT_EQ(scmat.smrowr(1), 1);
    EXPECT_EQ(eprprm.nsmel + eprprm.nsmim + eprprm.nsmre, 0);
}

// Hand-checkable case: IN2 = 0, axial g along the diffusion axis, basis
// |L=0> and |L=2> (K = M = 0, jK = jqM = 1), director tilt psi.
// The orientation-dependent field is B0 + sqrt(2/3) F0 D2_00, F0 = fgd(0), and
// for K = M = 0 <L1|D2_00|L2> = sqrt((2L1+1)(2L2+1)) (L1 2 L2;0 0 0)^2 d00(psi):
//   H(1,1) = B0, H(2,2) = B0 + sqrt(2/3) F0 d00 2/7, H(1,2) = sqrt(2/3) F0 d00/sqrt(5).
// The orientation-dependent width T2EFI enters the same way without sqrt(2/3):
//   R(1,2) = t2efi d00/sqrt(5), R(2,2) = 6R + t2edi + t2efi d00 2/7.
TEST(Matrxo, HandCheckedTwoElementCase) {
    reset_working_set();
    const double r = 0.9, t2edi = 0.4, t2efi = 0.25, psi = 35.0;
    set_rates(r, r, r);
    eprprm.cfval(pc::T2EDI) = t2edi * wfac();
    eprprm.cfval(pc::T2EFI) = t2efi * wfac();
    eprprm.cfval(pc::PSI) = psi;
    set_tensor(eprprm.fgd, -4.0, -4.0, 8.0);
    const double f0 = eprprm.fgd(3).real();
    const double c = std::cos(psi * M_PI / 180.0), d00 = (3 * c * c - 1) / 2;
    load_elements({{0, 0, 0, 1, 0, 1, 0}, {0, 0, 2, 1, 0, 1, 0}});
    ASSERT_EQ(build_offdiag(), 0);
    expect_layout(2);
    const double s23 = std::sqrt(2.0 / 3.0);
    EXPECT_NEAR(scmat.smdiag(1).real(), t2edi, 1e-13);
    EXPECT_NEAR(scmat.smdiag(1).imag(), -3400.0, 1e-10);
    EXPECT_NEAR(scmat.smdiag(2).real(), 6 * r + t2edi + t2efi * d00 * 2 / 7, 1e-13);
    EXPECT_NEAR(scmat.smdiag(2).imag(), -(3400.0 + s23 * f0 * d00 * 2 / 7), 1e-10);
    ASSERT_EQ(eprprm.nsmim, 1);
    ASSERT_EQ(eprprm.nsmre, 1);
    EXPECT_EQ(eprprm.nsmel, 2);
    EXPECT_EQ(scmat.smcol(1), 2);
    EXPECT_NEAR(scmat.smval(1), -s23 * f0 * d00 / std::sqrt(5.0), 1e-12);
    EXPECT_EQ(scmat.smcol(MXSMEL), 2);
    EXPECT_NEAR(scmat.smval(MXSMEL), t2efi * d00 / std::sqrt(5.0), 1e-14);
}

// Isotropic diffusion without potential: the diffusion part of every
// diagonal element is R L(L+1); an axial tensor adds (RZ - RX) K^2. With
// isotropic g and A and no other rate the matrix is diagonal.
TEST(Matrxo, DiagonalDiffusionIsTheRotorSpectrum) {
    struct diffcase {
        double rx, rz;
    };
    for (const diffcase dc : {diffcase{1.3, 1.3}, diffcase{0.7, 4.2}}) {
        reset_working_set();
        set_rates(dc.rx, dc.rx, dc.rz);
        eprprm.cival(pc::IN2) = 1;
        eprprm.a0 = 15.0;
        const auto els = full_basis({.in2 = 1, .lemx = 6, .lomx = 5, .kmx = 4, .mmx = 3, .ipnmx = 1,
                                     .jkmn = -1, .tiltfl = 1});
        load_elements(els);
        const int n = eprprm.ndimo;
        ASSERT_GT(n, 100);
        ASSERT_EQ(build_offdiag(), 0);
        expect_layout(n);
        EXPECT_EQ(eprprm.nsmel, 0) << "isotropic tensors couple nothing";
        for (int i = 1; i <= n; ++i) {
            const auto& e = els[i - 1];
            const double want = dc.rx * e.l * (e.l + 1) + (dc.rz - dc.rx) * e.k * e.k;
            EXPECT_NEAR(scmat.smdiag(i).real(), want, 1e-12) << "row " << i;
            EXPECT_NEAR(scmat.smdiag(i).imag(), -(3400.0 + 15.0 * e.qi / 2.0), 1e-10);
        }
    }
}

// Rhombic diffusion, L = 2, every K: the rotor eigenvalues are
// RX+RY+4RZ, RX+4RY+RZ, 4RX+RY+RZ and
// 2(RX+RY+RZ) +- 2 sqrt(RX^2+RY^2+RZ^2-RX RY-RY RZ-RZ RX).
// Tolerance: zgeev on a 5 x 5 matrix of size ~10, ~1e-14.
TEST(Matrxo, RhombicRotorEigenvaluesForLTwo) {
    reset_working_set();
    const double rx = 0.6, ry = 1.9, rz = 3.1;
    set_rates(rx, ry, rz);
    eprprm.cfval(pc::B0) = 0.0;
    load_elements({{0, 0, 2, -1, 1, 1, 0},
                   {0, 0, 2, -1, 2, 1, 0},
                   {0, 0, 2, 1, 0, 1, 0},
                   {0, 0, 2, 1, 1, 1, 0},
                   {0, 0, 2, 1, 2, 1, 0}});
    ASSERT_EQ(build_offdiag(), 0);
    EXPECT_EQ(eprprm.nsmre, 1);  // the K = 0 / K = 2 pair of jK = 1
    const double s = 2 * std::sqrt(rx * rx + ry * ry + rz * rz - rx * ry - ry * rz - rz * rx);
    const std::vector<cd> want = {rx + ry + 4 * rz, rx + 4 * ry + rz, 4 * rx + ry + rz,
                                  2 * (rx + ry + rz) + s, 2 * (rx + ry + rz) - s};
    EXPECT_LT(match_eigenvalues(eigenvalues(densify(5), 5), want), 1e-13);
}

// Isotropic g and A with exchange, IN2 = 1: no element couples different L;
// the L = 0, pI = 0 pair of hyperfine lines at B0 +- a0/2 narrows by
// exchange to t2 + oss/2 - i B0 +- sqrt(oss^2 - a0^2)/2, every other line
// keeps its place and gains the width oss. Tolerance: eigenvalue error of zgeev, ~1e-16 |A|.
TEST(Matrxo, IsotropicTensorsGiveLinesAndExchangeNarrowing) {
    for (double oss : {4.0, 20.0}) {
        reset_working_set();
        const double r = 0.35, rz = 1.1, t2 = 0.2, a0 = 14.0, b0 = 3400.0;
        set_rates(r, r, rz);
        eprprm.cival(pc::IN2) = 1;
        eprprm.a0 = a0;
        eprprm.cfval(pc::T2EDI) = t2 * wfac();
        eprprm.cfval(pc::OSS) = oss * wfac();
        eprprm.cfval(pc::PSI) = 50.0;
        const auto els =
            full_basis({.in2 = 1, .lemx = 4, .lomx = 3, .kmx = 4, .mmx = 2, .ipnmx = 1, .tiltfl = 1});
        load_elements(els);
        const int n = eprprm.ndimo;
        ASSERT_EQ(build_offdiag(), 0);
        expect_layout(n);
        for (int i = 1; i <= n; ++i) {
            for (int k = scmat.smrowi(i); k < scmat.smrowi(i + 1); ++k)
                EXPECT_EQ(els[i - 1].l, els[scmat.smcol(k) - 1].l);
            for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t)
                EXPECT_EQ(els[i - 1].l, els[scmat.smcol(MXSMEL + 1 - t) - 1].l);
        }
        std::vector<cd> want;
        const cd root = std::sqrt(cd(oss * oss - a0 * a0)) / 2.0;
        for (const auto& e : els) {
            if (e.l == 0 && e.pi == 0) continue;
            want.push_back(cd(r * e.l * (e.l + 1) + (rz - r) * e.k * e.k + t2 + oss,
                              -(b0 + a0 * e.qi / 2)));
        }
        want.push_back(cd(t2 + oss / 2, -b0) + root);
        want.push_back(cd(t2 + oss / 2, -b0) - root);
        EXPECT_LT(match_eigenvalues(eigenvalues(densify(n), n), want), 1e-9) << "oss " << oss;
    }
}

// The symmetrised diffusion operator in an orienting potential annihilates
// the square root of the equilibrium distribution, so with no spin
// Hamiltonian beyond the field the lowest eigenvalue is exactly -i B0 in the
// off-diagonal space and 0 in the diagonal space, for rhombic diffusion and a
// rhombic potential alike, and in the anisotropic-viscosity model (whose
// extra rate enters both the diffusion and the potential terms). Tolerance:
// the truncation at L = 24 leaves coefficients of exp(W/2) far below 1e-12;
// zgeev error ~1e-16 |A| with |A| ~ B0.
TEST(MatrxBoth, PotentialKeepsTheEquilibriumState) {
    for (bool offdiag : {true, false})
        for (int ipdf : {0, 2}) {
            reset_working_set();
            set_rates(0.8, 1.4, 2.6);
            eprprm.cival(pc::IPDF) = ipdf;
            eprprm.cfval(pc::DJF) = 0.9 * wfac();
            eprprm.cfval(pc::DJFPRP) = 0.4 * wfac();
            set_potential(2.0, 0.7, 0.5, 0, 0);
            const auto els = full_basis({.lemx = 24, .kmx = 12, .jkmn = -1, .lstep = 2, .kstep = 2});
            load_elements(els);
            const int n = offdiag ? eprprm.ndimo : eprprm.ndimd;
            ASSERT_EQ(offdiag ? build_offdiag() : build_diag(), 0);
            expect_layout(n);
            const auto w = eigenvalues(densify(n), n);
            const cd lowest = *std::min_element(w.begin(), w.end(),
                                                [](cd p, cd q) { return p.real() < q.real(); });
            EXPECT_NEAR(lowest.real(), 0.0, 1e-9) << offdiag << " ipdf " << ipdf;
            EXPECT_NEAR(lowest.imag(), offdiag ? -3400.0 : 0.0, 1e-9);
            // every other state decays
            int zero = 0;
            for (cd x : w) zero += x.real() < 1e-6;
            EXPECT_EQ(zero, 1);
        }
}

// Diagonal diffusion rates of the motional models, on single elements:
// discrete jumps about the diffusion axis (IST-fold) leave K multiples of IST
// invariant and relax every other K at DJF; the non-Brownian model with all
// PM rates 0 is Brownian; anisotropic viscosity adds DJFPRP to both rates and
// M^2 (DJF - DJFPRP). Other models clear PML, PMXY, PMZZ.
TEST(Matrxo, DiffusionModelsOnTheDiagonal) {
    struct dcase {
        int ipdf, ist, l, k, m;
        double want;  // with Rp = 0.5, Rz = 1.5, DJF = 0.8, DJFPRP = 0.3 (gauss), T2EDI = 0
    };
    const dcase cases[] = {
        {0, 0, 3, 1, 2, 0.5 * 12 + 1 * 1.0},         {0, 2, 3, 1, 2, 0.5 * 12 + 1.0 + 0.8},
        {0, 2, 4, 2, 0, 0.5 * 20 + 4 * 1.0},         {0, 3, 4, 3, 0, 0.5 * 20 + 9 * 1.0},
        {0, 3, 4, 2, 0, 0.5 * 20 + 4 * 1.0 + 0.8},   {1, 0, 3, 1, 2, 0.5 * 12 + 1 * 1.0},
        {2, 0, 3, 1, 2, 0.8 * 12 + 1.0 + 4 * 0.5},   {2, 0, 0, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        reset_working_set();
        set_rates(0.5, 0.5, 1.5);
        eprprm.cfval(pc::B0) = 0.0;
        eprprm.cival(pc::IPDF) = c.ipdf;
        eprprm.cival(pc::IST) = c.ist;
        eprprm.cfval(pc::DJF) = 0.8 * wfac();
        eprprm.cfval(pc::DJFPRP) = 0.3 * wfac();
        eprprm.cfval(pc::PML) = eprprm.cfval(pc::PMXY) = eprprm.cfval(pc::PMZZ) = c.ipdf == 1 ? 0.0 : 5.0;
        load_elements({{c.m, 0, c.l, 1, c.k, 1, c.m}});
        ASSERT_EQ(build_offdiag(), 0);
        EXPECT_NEAR(scmat.smdiag(1).real(), c.want, 1e-12)
            << "ipdf " << c.ipdf << " ist " << c.ist << " L " << c.l << " K " << c.k;
        EXPECT_EQ(eprprm.cfval(pc::PML) + eprprm.cfval(pc::PMXY) + eprprm.cfval(pc::PMZZ), 0.0);
    }
}

// A potential couples only |dL| <= lcoup and |dK| <= kcoup (or |K1+K2| <= kcoup);
// without it nothing couples different L.
TEST(Matrxo, PotentialCouplingRange) {
    struct pcase {
        double c20, c22, c40, c42, c44;
        double ry;
    };
    for (const pcase p : {pcase{1.2, 0, 0, 0, 0, 1.0}, pcase{0.8, 0.4, 0, 0, 0, 0.5},
                          pcase{0, 0, 0.6, 0.3, 0, 1.0}, pcase{0.5, 0, 0, 0, 0.4, 1.0}}) {
        reset_working_set();
        set_rates(1.0, p.ry, 2.0);
        set_potential(p.c20, p.c22, p.c40, p.c42, p.c44);
        const auto els =
            full_basis({.lemx = 12, .lomx = 0, .kmx = 8, .mmx = 1, .jkmn = -1, .lstep = 2, .kstep = 2,
                        .tiltfl = 1});
        load_elements(els);
        const int n = eprprm.ndimo;
        ASSERT_EQ(build_offdiag(), 0);
        expect_layout(n);
        int maxdl = 0, maxdk = 0;
        for (int i = 1; i <= n; ++i)
            for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t) {
                const auto& a = els[i - 1];
                const auto& b = els[scmat.smcol(MXSMEL + 1 - t) - 1];
                const int dl = std::abs(a.l - b.l), dk = std::abs(a.k - b.k);
                EXPECT_LE(dl, eprprm.lcoup);
                EXPECT_TRUE(dk <= eprprm.kcoup || a.k + b.k <= eprprm.kcoup);
                EXPECT_EQ(a.m, b.m);
                maxdl = std::max(maxdl, dl);
                maxdk = std::max(maxdk, std::min(dk, a.k + b.k));
            }
        EXPECT_EQ(maxdl, eprprm.lcoup) << "the coupling reaches lcoup";
        if (eprprm.kcoup > 0) {
            EXPECT_GT(maxdk, 0);
        }
    }
}

// A(i,j) computed with i as the row must equal A(j,i) computed with j as the
// row: build the same basis in reverse order and compare every element. All
// terms are on: rhombic g and A in a tilted diffusion frame (complex tensor
// components, both jK), director tilt, rhombic diffusion, potential,
// exchange, both widths, and the non-Brownian and anisotropic-viscosity
// models. Tolerance: 1e-12 relative to the largest element (rounding of
// sums evaluated in a different order).
TEST(Matrxo, ComplexSymmetricUnderReversedBasis) {
    for (int ipdf : {0, 1, 2}) {
        reset_working_set();
        set_rates(0.9, 1.6, 3.0);
        eprprm.cival(pc::IN2) = 2;
        eprprm.cival(pc::IPDF) = ipdf;
        eprprm.cival(pc::IST) = ipdf == 1 ? 2 : 0;
        eprprm.cfval(pc::PML) = 0.1;
        eprprm.cfval(pc::PMXY) = 0.2;
        eprprm.cfval(pc::PMZZ) = 0.3;
        eprprm.cfval(pc::DJF) = 0.5 * wfac();
        eprprm.cfval(pc::DJFPRP) = 0.3 * wfac();
        eprprm.expl = 0.5;
        eprprm.cfval(pc::OSS) = 1.5 * wfac();
        eprprm.cfval(pc::T2EDI) = 0.3 * wfac();
        eprprm.cfval(pc::T2EFI) = 0.2 * wfac();
        eprprm.cfval(pc::PSI) = 25.0;
        eprprm.a0 = 10.0;
        set_tensor(eprprm.fgd, -3.0, 1.0, 4.0, 20.0, 30.0, 40.0);
        set_tensor(eprprm.fad, 5.0, 6.0, 33.0, 20.0, 30.0, 40.0);
        if (ipdf != 1) set_potential(1.1, 0.4, 0, 0, 0);
        const auto els = full_basis(
            {.in2 = 2, .lemx = 4, .lomx = 3, .kmx = 3, .mmx = 2, .ipnmx = 2, .jkmn = -1, .jmmn = -1,
             .tiltfl = 1});
        const int n = static_cast<int>(els.size());
        load_elements(els);
        ASSERT_EQ(build_offdiag(), 0);
        expect_layout(n);
        const auto a = densify(n);
        auto rev = els;
        std::reverse(rev.begin(), rev.end());
        load_elements(rev);
        ASSERT_EQ(build_offdiag(), 0);
        const auto b = densify(n);
        double amax = 0.0, worst = 0.0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                if (i == j) continue;
                amax = std::max(amax, std::abs(elem_at(a, n, i, j)));
                worst = std::max(worst, std::abs(elem_at(a, n, i, j) - elem_at(b, n, n + 1 - i, n + 1 - j)));
            }
        EXPECT_GT(amax, 1.0);
        EXPECT_LT(worst, 1e-12 * amax) << "ipdf " << ipdf;
    }
}

// An off-diagonal part of magnitude exactly 3e-15 is not stored; the
// diagonal always is. Exchange between the two L = 0 elements of IN2 = 1
// gives R = -oss/2.
TEST(Matrxo, StorageThresholdIsExclusive) {
    for (double scale : {1.0, 1.0 + 1e-12}) {
        reset_working_set();
        eprprm.cival(pc::IN2) = 1;
        eprprm.cfval(pc::B0) = 0.0;
        double v = 6e-15 * scale * wfac();
        // the rate in gauss must come out as exactly 6e-15 in the first case
        for (int t = 0; scale == 1.0 && v / wfac() != 6e-15 && t < 1000; ++t)
            v = std::nextafter(v, v / wfac() < 6e-15 ? 1.0 : 0.0);
        if (scale == 1.0) {
            ASSERT_EQ(v / wfac(), 6e-15);
        }
        eprprm.cfval(pc::OSS) = v;
        load_elements({{0, -1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0}});
        ASSERT_EQ(build_offdiag(), 0);
        EXPECT_EQ(eprprm.nsmre, scale == 1.0 ? 0 : 1);
        EXPECT_NEAR(scmat.smdiag(1).real(), 3e-15 * scale, 1e-27);
    }
}

// Element counts: identical elements (an index file may hold such rows)
// couple pairwise only through the field term, one imaginary entry per
// pair; groups with different qI do not couple. Groups of 447, 25, 6, 3 and
// 2 rows give exactly 100000 entries, which fit; one more pair overflows.
TEST(Matrxo, EntryLimit) {
    auto groups = [](std::vector<int> sizes) {
        std::vector<element> els;
        for (std::size_t g = 0; g < sizes.size(); ++g)
            for (int t = 0; t < sizes[g]; ++t) els.push_back({0, static_cast<int>(2 * g), 0, 1, 0, 1, 0});
        return els;
    };
    reset_working_set();
    load_elements(groups({447, 25, 6, 3, 2, 1}));
    ASSERT_EQ(build_offdiag(), 0);
    EXPECT_EQ(eprprm.nsmim, MXSMEL);
    EXPECT_EQ(eprprm.nsmre, 0);
    expect_layout(eprprm.ndimo);

    reset_working_set();
    eprprm.nsmel = eprprm.nsmim = eprprm.nsmre = -7;
    const double diag_after = 123.0;
    load_elements(groups({447, 25, 6, 3, 2, 2}));
    scmat.smdiag(eprprm.ndimo) = diag_after;
    EXPECT_EQ(build_offdiag(), 1);
    EXPECT_EQ(eprprm.nsmel, -7) << "counts of a failed build are not written";
    EXPECT_EQ(eprprm.nsmim, -7);
    EXPECT_EQ(scmat.smdiag(eprprm.ndimo), cd(diag_after)) << "the last row was never reached";
}

// A dimension beyond the store's capacity is refused before a row beyond it
// is read or written.
TEST(Matrxo, DimensionAboveCapacityIsRefused) {
    reset_working_set();
    std::vector<element> els(MXDIM, element{0, 0, 0, 1, 0, 1, 0});
    load_elements(els);
    eprprm.ndimo = MXDIM + 1;
    eprprm.nsmel = -7;
    EXPECT_EQ(build_offdiag(), 2);
    EXPECT_EQ(eprprm.nsmel, -7);
}

// ---------------------------------------------------------------- matrxd

// IN2 = 0: no Hamiltonian at all; R holds diffusion and the electron
// spin-lattice term. An element with L = M = pI = 0 gets T1e twice, i.e. the
// full rate T1EDI/w; the others T1e once.
TEST(Matrxd, NoNuclearSpinLeavesRelaxationOnly) {
    reset_working_set();
    const double r = 0.7, t1 = 0.06;
    set_rates(r, r, r);
    eprprm.cfval(pc::T1EDI) = t1 * wfac();
    eprprm.cfval(pc::T2EDI) = 5.0 * wfac();  // not part of the diagonal space
    eprprm.cfval(pc::T2EFI) = 5.0 * wfac();
    set_tensor(eprprm.fgd, -4.0, 1.0, 3.0);
    const auto els = full_basis({.lemx = 4, .lomx = 3, .kmx = 2, .mmx = 2, .jkmn = -1, .jmmn = -1,
                                 .tiltfl = 1});
    load_elements(els);
    const int n = eprprm.ndimd;
    ASSERT_EQ(build_diag(), 0);
    expect_layout(n);
    EXPECT_EQ(eprprm.nsmim, 0);
    for (int i = 1; i <= n; ++i) {
        const int l = indexd.qnd(i, 4), m = indexd.qnd(i, 8);
        EXPECT_EQ(scmat.smdiag(i).imag(), 0.0);
        const double t1e = m == 0 ? t1 : t1 / 2;  // both conditions hold for M = pI = 0
        EXPECT_NEAR(scmat.smdiag(i).real(), r * l * (l + 1) + t1e, 1e-13) << "row " << i;
    }
}

// Nuclear spin-lattice relaxation: diagonal amounts and the qI pair term.
TEST(Matrxd, NuclearSpinLatticeTable) {
    struct ncase {
        int in2, pi, qi, qj;  // pI, qI of the row and qI of the column (same pI)
        double want;          // in units of T1NDI/(2w)
    };
    const ncase cases[] = {
        {1, 0, 1, 1, 1.0},         {1, 0, 1, -1, -1.0},       {1, 1, 0, 0, 7.0 / 6.0},
        {2, 2, 0, 0, 11.0 / 3.0},  {2, 1, 1, 1, 13.0 / 6.0},  {2, -1, 1, -1, -1.0},
        {2, 0, 0, 0, 2.0},         {2, 0, 2, 2, 1.0},         {2, 0, -2, 0, -1.0},
        {2, 0, 2, -2, 0.0},        {3, 1, 2, 2, 0.0},         {3, 0, 1, -1, 0.0},
    };
    const double t1n = 0.08;
    for (const auto& c : cases) {
        reset_working_set();
        eprprm.cival(pc::IN2) = c.in2;
        eprprm.cfval(pc::T1NDI) = 2.0 * t1n * wfac();
        // two L = 2, M = 1 elements: no exchange, no electron T1, no hyperfine (a0 = 0)
        indexd.qnd(1, 1) = 1;
        indexd.qnd(2, 1) = 1;
        const int r1[7] = {c.pi, c.qi, 2, 1, 0, 0, 1}, r2[7] = {c.pi, c.qj, 2, 1, 0, 0, 1};
        for (int k = 0; k < 7; ++k) {
            indexd.qnd(1, k + 2) = r1[k];
            indexd.qnd(2, k + 2) = r2[k];
        }
        eprprm.ndimd = c.qi == c.qj ? 1 : 2;
        ASSERT_EQ(build_diag(), 0);
        const double got = c.qi == c.qj ? scmat.smdiag(1).real()
                                        : (eprprm.nsmre == 1 ? scmat.smval(MXSMEL) : 0.0);
        EXPECT_NEAR(got, c.want * t1n, 1e-15)
            << "in2 " << c.in2 << " pI " << c.pi << " qI " << c.qi << "/" << c.qj;
    }
}

// Isotropic A with IN2 = 1: the nuclear coherences pI = +-1 precess at
// -+ a0/2, the populations pI = 0 stand still, nothing couples different L,
// and the eigenvalues are R L(L+1) - i a0 pI/2 (+ the electron T1).
TEST(Matrxd, IsotropicHyperfineNuclearCoherences) {
    reset_working_set();
    const double r = 0.45, a0 = 12.0;
    set_rates(r, r, r);
    eprprm.cival(pc::IN2) = 1;
    eprprm.a0 = a0;
    eprprm.cfval(pc::PSI) = 60.0;
    const auto els =
        full_basis({.in2 = 1, .lemx = 4, .lomx = 3, .kmx = 2, .mmx = 2, .ipnmx = 1, .tiltfl = 1});
    load_elements(els);
    const int n = eprprm.ndimd;
    ASSERT_EQ(build_diag(), 0);
    expect_layout(n);
    EXPECT_EQ(eprprm.nsmel, 0);
    std::vector<cd> want;
    for (int i = 1; i <= n; ++i) {
        const int l = indexd.qnd(i, 4), pi = indexd.qnd(i, 2);
        want.push_back(cd(r * l * (l + 1), -a0 * pi / 2.0));
    }
    EXPECT_LT(match_eigenvalues(eigenvalues(densify(n), n), want), 1e-12);
}

// As for the off-diagonal space: element (i,j) with i as the row equals
// (j,i) with j as the row, with every diagonal-space term on.
TEST(Matrxd, ComplexSymmetricUnderReversedBasis) {
    for (int in2 : {1, 2}) {
        reset_working_set();
        set_rates(0.9, 1.6, 3.0);
        eprprm.cival(pc::IN2) = in2;
        eprprm.cfval(pc::OSS) = 1.5 * wfac();
        eprprm.cfval(pc::T1EDI) = 0.3 * wfac();
        eprprm.cfval(pc::T1NDI) = 0.2 * wfac();
        eprprm.cfval(pc::PSI) = 25.0;
        eprprm.a0 = 10.0;
        set_tensor(eprprm.fad, 5.0, 6.0, 33.0, 20.0, 30.0, 40.0);
        set_potential(1.1, 0.4, 0, 0, 0);
        const auto els = full_basis({.in2 = in2, .lemx = 4, .lomx = 3, .kmx = 2, .mmx = 1,
                                     .ipnmx = 2, .jkmn = -1, .jmmn = -1, .tiltfl = 1});
        load_elements(els);
        const int n = eprprm.ndimd;
        ASSERT_EQ(build_diag(), 0);
        expect_layout(n);
        const auto a = densify(n);
        // reverse the diagonal-space rows themselves
        std::vector<std::array<int, 8>> rows(n);
        for (int i = 1; i <= n; ++i)
            for (int c = 1; c <= 8; ++c) rows[i - 1][c - 1] = indexd.qnd(i, c);
        for (int i = 1; i <= n; ++i)
            for (int c = 1; c <= 8; ++c) indexd.qnd(i, c) = rows[n - i][c - 1];
        ASSERT_EQ(build_diag(), 0);
        const auto b = densify(n);
        double amax = 0.0, worst = 0.0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                amax = std::max(amax, std::abs(elem_at(a, n, i, j)));
                worst = std::max(worst, std::abs(elem_at(a, n, i, j) - elem_at(b, n, n + 1 - i, n + 1 - j)));
            }
        EXPECT_GT(eprprm.nsmim, 0);
        EXPECT_LT(worst, 1e-12 * amax) << "in2 " << in2;
    }
}

// The diagonal space has no field, g tensor or T2 terms: the same basis with
// and without them gives the same matrix.
TEST(Matrxd, IgnoresOffDiagonalSpaceTerms) {
    reset_working_set();
    set_rates(1.0, 1.0, 1.5);
    eprprm.cival(pc::IN2) = 1;
    eprprm.a0 = 9.0;
    set_tensor(eprprm.fad, 4.0, 4.0, 30.0);
    const auto els = full_basis({.in2 = 1, .lemx = 4, .lomx = 3, .kmx = 2, .mmx = 2, .ipnmx = 1});
    load_elements(els);
    const int n = eprprm.ndimd;
    ASSERT_EQ(build_diag(), 0);
    const auto a = densify(n);
    eprprm.cfval(pc::B0) = 9000.0;
    eprprm.cfval(pc::T2EDI) = 3.0 * wfac();
    eprprm.cfval(pc::T2EFI) = 2.0 * wfac();
    set_tensor(eprprm.fgd, -4.0, 1.0, 3.0);
    ASSERT_EQ(build_diag(), 0);
    EXPECT_EQ(densify(n), a);
}

// A diagonal space larger than the store is refused in its first row, before
// any diagonal entry beyond the capacity is written; MXDIM rows still build.
TEST(Matrxd, DimensionAboveCapacity) {
    reset_working_set();
    for (int i = 1; i <= MXDIM + 1; ++i) {
        const int row[8] = {1, 0, 0, 0, 1, 0, 0, 0};
        for (int c = 1; c <= 8; ++c) indexd.qnd(i, c) = row[c - 1];
    }
    eprprm.ndimd = MXDIM;
    ASSERT_EQ(build_diag(), 0);
    EXPECT_EQ(eprprm.nsmel, 0);

    eprprm.ndimd = MXDIM + 1;
    eprprm.nsmel = eprprm.nsmim = eprprm.nsmre = -7;
    scmat.smdiag(2) = cd(55.0);
    EXPECT_EQ(build_diag(), 2);
    EXPECT_EQ(eprprm.nsmel, -7);
    EXPECT_EQ(scmat.smdiag(2), cd(55.0)) << "row 2 was never reached";
}

// The operator does not depend on how the molecular axes are named. A
// rhombic diffusion tensor (RX, RY, RZ) with g and A tensors whose unique
// axis is x is, after the cyclic renaming x -> z, y -> x, z -> y, the
// tensor (RY, RZ, RX) with unique axes along z. A basis that holds every K
// of each L spans the same space in both frames, so the two matrices have
// the same eigenvalues, in either space. Tolerance: eigenvalue error of the
// non-normal complex-symmetric matrices, well below 1e-9 of their norm here.
TEST(MatrxBoth, EigenvaluesDoNotDependOnTheNamingOfTheAxes) {
    const double r[3] = {0.7, 1.9, 3.3};
    for (bool offdiag : {true, false}) {
        std::vector<cd> w[2];
        for (int frame = 0; frame < 2; ++frame) {
            reset_working_set();
            eprprm.cfval(pc::B0) = 0.0;
            eprprm.cival(pc::IN2) = 1;
            eprprm.a0 = 14.0;
            if (frame == 0) {
                set_rates(r[0], r[1], r[2]);
                set_tensor(eprprm.fgd, 10.0, -5.0, -5.0);
                set_tensor(eprprm.fad, 30.0, 6.0, 6.0);
            } else {
                set_rates(r[1], r[2], r[0]);
                set_tensor(eprprm.fgd, -5.0, -5.0, 10.0);
                set_tensor(eprprm.fad, 6.0, 6.0, 30.0);
            }
            const auto els = full_basis({.in2 = 1, .lemx = 4, .lomx = 3, .kmx = 4, .mmx = offdiag ? 1 : 0,
                                         .ipnmx = 1, .jkmn = -1, .jmmn = -1, .tiltfl = 1});
            load_elements(els);
            const int n = offdiag ? eprprm.ndimo : eprprm.ndimd;
            ASSERT_EQ(offdiag ? build_offdiag() : build_diag(), 0);
            w[frame] = eigenvalues(densify(n), n);
        }
        double scale = 0.0;
        for (cd x : w[0]) scale = std::max(scale, std::abs(x));
        EXPECT_LT(match_eigenvalues(w[1], w[0]), 1e-9 * scale) << "offdiag " << offdiag;
    }
}
