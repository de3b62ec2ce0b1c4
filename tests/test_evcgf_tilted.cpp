// Signals of tilted-director orientations through the eigenvectors, against a
// dense LAPACK decomposition of the same matrix and starting vector. A tilt
// couples many more basis elements to the starting vector, so conjugate
// gradients run on well past the convergence of the first Ritz values, the
// Lanczos vectors lose their unconjugated orthogonality and converged
// eigenvalues come back as copies. With the spurious test the copies are
// lumped into one eigenvalue, whose eigenvector must still come out
// normalised; without it the copies stay and must share the eigenvalue's
// amplitude by their weights instead of each carrying it whole. The very
// slow cases at CGTOL 1e-9 and 1000 steps run far past convergence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/eigtest_util.h"
#include "tests/matrx_fixture.h"

using eigtest::dense;

extern "C" void zgesv_(const int* n, const int* nrhs, cplx* a, const int* lda, int* ipiv, cplx* b, const int* ldb,
                       int* info);

namespace {

struct tiltcase {
    const char* name;
    double rate;  // isotropic diffusion rate in gauss
    double c20;   // orienting potential
    double psi;   // director tilt in degrees
    double cgtol;
    int sptst;  // 1: copies lumped by the spurious test; 0: copies kept
    int lemx = 4;
    int nstep = 300;
};

void PrintTo(const tiltcase& c, std::ostream* os) {
    *os << c.name << ": rate " << c.rate << ", c20 " << c.c20 << ", psi " << c.psi << ", cgtol " << c.cgtol
        << ", sptst " << c.sptst << ", lemx " << c.lemx << ", nstep " << c.nstep;
}

// A nitroxide-like working set (I = 1, a0 = 15 G, axial g and A anisotropy in
// gauss, 0.5 G width, B0 = 3400 G) in the full tilted basis of LEMX 4 (or the
// case's own), with the solver limits a user would set.
void setup(const tiltcase& c) {
    mtest::reset_working_set();
    auto& e = eprprm;
    e.cival(pc::IN2) = 2;
    e.a0 = 15.0;
    mtest::set_principal(e.fgd, 4.0, 4.0, -8.0);
    mtest::set_principal(e.fad, 6.0, 6.0, 33.0);
    mtest::set_rates(c.rate, c.rate, c.rate);
    e.cfval(pc::T2EDI) = 0.5 * mtest::wfac();
    e.cfval(pc::PSI) = c.psi;
    mtest::set_potential(c.c20, 0, 0, 0, 0);
    mtest::load_elements(mtest::full_basis({.in2 = 2, .lemx = c.lemx, .lomx = c.lemx - 1, .kmx = 2, .mmx = 2,
                                            .ipnmx = 2, .jkmn = 1, .jmmn = 1, .tiltfl = 1}));
    e.wtol = 1e-9;
    e.cival(pc::NSTEP) = c.nstep;
    e.cfval(pc::CGTOL) = c.cgtol;
    e.cfval(pc::SHIFTR) = 0.1;
    e.cfval(pc::SHIFTI) = 0.0;
    e.cival(pc::SPTST) = c.sptst;
}

constexpr int NPT = 32;

// both time axes: 30 ns to 340 ns in steps of 10 ns
void set_times(int iexp, int icomb) {
    auto& e = eprprm;
    e.cival(pc::IEXP) = iexp;
    e.cival(pc::ICOMB) = icomb;
    e.cfval(pc::SHFT) = 0.0;
    e.cfval(pc::HWID) = 0.0;
    e.cfval(pc::MWID) = 0.0;
    e.cfval(pc::INIT1) = 30.0;
    e.cfval(pc::STEPT1) = 10.0;
    e.cfval(pc::INIT2) = 30.0;
    e.cfval(pc::STEPT2) = 10.0;
    e.cfval(pc::TFIX) = 0.0;
}

double tpoint(int k) { return 0.030 + (k - 1) * 0.010; }

}  // namespace

// The single-period signal (IEXP 0) and the two-period signal of the
// opposite-sense combination (IEXP 1, ICOMB -1, which needs the eigenvectors
// themselves, not only the weights) as the assembly forms them, against
//   S(t1) = b^T exp(-f A t1) b  and  S(t1, t2) = u(t2)^T conj(u(t1)),
//   u(t) = exp(-f A t) b,
// both from the dense eigen-decomposition, keeping only eigenvalues with a
// real part below 20 G as the solver does (the dropped ones decay by e^-10
// or more before the first point), b spread over them by V^-1. Tolerance
// 1e-3 of the largest |S|: what remains is the error of the unconverged
// Ritz values and of lumping, about 1e-5 here; an eigenvector of lumped
// copies left unnormalised is off by 1e-2 to 1.
class TiltedSignal : public testing::TestWithParam<tiltcase> {};

TEST_P(TiltedSignal, MatchesDenseSignal) {
    const tiltcase c = GetParam();
    setup(c);
    const int n = eprprm.ndimo;
    ASSERT_GT(n, 100);
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);

    std::vector<cplx> egv(MXDIM), evec(static_cast<std::size_t>(MXDIM) * MXEVEC);
    int count = -1, ierr = 99;
    evcgf(1, b.data(), count, egv.data(), evec.data(), ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_GT(count, 0);
    dense a(n);
    a.a = mtest::densify(n);

    // dense eigenvectors V and the share of each in b, V^-1 b: within a
    // degenerate eigenvalue zgeev's vectors need not be orthogonal, and
    // (v^T b)/(v^T v) would then count what they share twice
    dense vr(n);
    std::vector<cplx> ev;
    ASSERT_TRUE(eigtest::zgeev(a, ev, &vr));
    std::vector<cplx> share = b;
    {
        dense lu = vr;
        std::vector<int> ipiv(n);
        const int one = 1;
        int info = 0;
        zgesv_(&n, &one, lu.a.data(), &n, ipiv.data(), share.data(), &n, &info);
        ASSERT_EQ(info, 0);
    }
    const double f = eprprm.g0 * 9.2731e-21 / 6.625179083449371e-27 * 1e-6 * 2 * std::numbers::pi;
    std::vector<std::vector<cplx>> u(NPT + 1, std::vector<cplx>(n));
    std::vector<cplx> s1d(NPT + 1);
    for (int t = 1; t <= NPT; ++t)
        for (int k = 1; k <= n; ++k) {
            if (ev[k - 1].real() >= 20.0) continue;
            const cplx e = std::exp(-f * ev[k - 1] * tpoint(t)) * share[k - 1];
            cplx vb = 0;
            for (int i = 1; i <= n; ++i) {
                u[t][i - 1] += e * vr(i, k);
                vb += vr(i, k) * b[i - 1];
            }
            s1d[t] += e * vb;
        }

    eprprm.nevx = count;
    eprprm.nevz = 0;
    std::vector<cplx> egvz(MXDIM), evz(static_cast<std::size_t>(MXDIM));

    set_times(0, 1);
    std::vector<cplx> sig(NPT * NPT, cplx(0.0, 0.0));
    int npt2 = NPT;
    spcalc(1.0, egv.data(), egvz.data(), evec.data(), evz.data(), sig.data(), NPT, npt2);
    ASSERT_EQ(npt2, 1);
    double err = 0, smax = 0;
    for (int t = 1; t <= NPT; ++t) {
        err = std::max(err, std::abs(sig[t - 1] - s1d[t]));
        smax = std::max(smax, std::abs(s1d[t]));
    }
    EXPECT_LT(err, 1e-3 * smax) << c.name << " rel " << err / smax << " single period, " << count << " eigenvalues, "
                                << eprprm.nlanc << " steps";

    set_times(1, -1);
    std::fill(sig.begin(), sig.end(), cplx(0.0, 0.0));
    npt2 = NPT;
    spcalc(1.0, egv.data(), egvz.data(), evec.data(), evz.data(), sig.data(), NPT, npt2);
    ASSERT_EQ(npt2, NPT);
    err = smax = 0;
    for (int t1 = 1; t1 <= NPT; ++t1)
        for (int t2 = 1; t2 <= NPT; ++t2) {
            cplx sd = 0;
            for (int i = 0; i < n; ++i) sd += u[t2][i] * std::conj(u[t1][i]);
            err = std::max(err, std::abs(sig[(t1 - 1) + NPT * (t2 - 1)] - sd));
            smax = std::max(smax, std::abs(sd));
        }
    EXPECT_LT(err, 1e-3 * smax) << c.name << " rel " << err / smax << " two periods, " << count << " eigenvalues, "
                                << eprprm.nlanc << " steps";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiltedSignal,
    testing::Values(tiltcase{"psi30", 1.0, 0.0, 30.0, 1e-6, 1},
                    tiltcase{"psi90_slow", 0.2, 0.0, 90.0, 1e-6, 1},
                    tiltcase{"psi30_potential_slow", 0.05, 2.0, 30.0, 1e-5, 1},
                    tiltcase{"psi45_very_slow", 0.05, 0.0, 45.0, 1e-6, 1},
                    tiltcase{"psi30_copies", 1.0, 0.0, 30.0, 1e-6, 0},
                    tiltcase{"psi90_slow_copies", 0.2, 0.0, 90.0, 1e-6, 0},
                    tiltcase{"psi30_potential_slow_copies", 0.05, 2.0, 30.0, 1e-5, 0},
                    tiltcase{"psi45_very_slow_copies", 0.05, 0.0, 45.0, 1e-6, 0},
                    tiltcase{"psi0_slow_copies", 0.05, 0.0, 0.0, 1e-4, 0},
                    tiltcase{"psi60_cgtol4_copies", 0.2, 1.0, 60.0, 1e-4, 0},
                    tiltcase{"rigid_copies", 0.0057, 0.0, 0.0, 1e-9, 0, 12, 1000},
                    tiltcase{"rigid_lumped", 0.0057, 0.0, 0.0, 1e-9, 1, 12, 1000}),
    [](const testing::TestParamInfo<tiltcase>& p) { return std::string(p.param.name); });
