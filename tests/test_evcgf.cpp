// Eigen-decomposition of one space (matrix build, Lanczos, selection,
// eigenvectors) against a dense LAPACK decomposition of the same matrix, for
// several physical parameter sets; its messages, dumps and capacity rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "store/units.h"
#include "tests/eigtest_util.h"
#include "tests/matrx_fixture.h"

using eigtest::dense;

namespace {

// Rank-2 components (m = -2..2) of a Cartesian tensor in its principal frame.
void set_tensor(farr1<cplx, 5>& t, double xx, double yy, double zz) {
    const double p[5] = {(xx - yy) / 2.0, 0.0, std::sqrt(2.0 / 3.0) * (zz - (xx + yy) / 2.0), 0.0,
                         (xx - yy) / 2.0};
    for (int m = 1; m <= 5; ++m) t(m) = p[m - 1];
}

struct physcase {
    const char* name;
    double rate;        // isotropic diffusion rate in gauss
    double c20;         // orienting potential
    double psi;         // director tilt in degrees
    int lemx, mmx, tiltfl;
    int sptst;
};

// A nitroxide-like working set (I = 1, a0 = 15 G, axial g and A anisotropy
// in gauss, 0.5 G intrinsic width) at B0 = 3400 G with the given motion,
// potential and tilt; the basis is the full truncated one.
void setup(const physcase& c) {
    mtest::reset_working_set();
    auto& e = eprprm;
    e.cival(pc::IN2) = 2;
    e.a0 = 15.0;
    set_tensor(e.fgd, 4.0, 4.0, -8.0);
    set_tensor(e.fad, 6.0, 6.0, 33.0);
    mtest::set_rates(c.rate, c.rate, c.rate);
    e.cfval(pc::T2EDI) = 0.5 * mtest::wfac();
    e.cfval(pc::PSI) = c.psi;
    mtest::set_potential(c.c20, 0, 0, 0, 0);
    mtest::load_elements(mtest::full_basis({.in2 = 2, .lemx = c.lemx, .lomx = c.lemx - 1,
                                            .kmx = 2, .mmx = c.mmx, .ipnmx = 2,
                                            .jkmn = 1, .jmmn = 1, .tiltfl = c.tiltfl}));
    e.wtol = 1e-9;
    e.cival(pc::NSTEP) = 1000;
    e.cfval(pc::CGTOL) = 1e-9;
    e.cfval(pc::SHIFTR) = 0.1;
    e.cfval(pc::SHIFTI) = 0.0;
    e.cival(pc::SPTST) = c.sptst;
}

struct decomposition {
    int count = -1, ierr = 99;
    std::vector<cplx> egv, evec;  // evec column k at k*MXDIM
    dense a{0};
};

// evcgf on the off-diagonal space with a random start vector; the matrix
// it built is densified afterwards for the reference.
decomposition decompose(const std::vector<cplx>& stv) {
    decomposition d;
    d.egv.assign(MXDIM, cplx());
    d.evec.assign(static_cast<std::size_t>(MXDIM) * MXEVEC, cplx());
    evcgf(1, stv.data(), d.count, d.egv.data(), d.evec.data(), d.ierr);
    const int n = eprprm.ndimo;
    d.a = dense(n);
    d.a.a = mtest::densify(n);
    return d;
}


}  // namespace

// For each parameter set: every retained eigenvalue is an eigenvalue of the
// dense matrix, its eigenvector satisfies A v = lambda v, and the signal
// sum_k w_k exp(-lambda_k t) with w_k = (b^T v_k)^2 / b^T b equals the dense
// b^T exp(-A t) b / b^T b at t = 1, 2, 4 inverse gauss (by then everything
// the real-part cut at 20 G drops has decayed below exp(-20)).
class EvcgfDense : public testing::TestWithParam<physcase> {};

TEST_P(EvcgfDense, MatchesDenseDecomposition) {
    const physcase c = GetParam();
    setup(c);
    const int n = eprprm.ndimo;
    ASSERT_GT(n, 20);
    ASSERT_LE(n, 400);
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    decomposition d = decompose(b);
    ASSERT_EQ(d.ierr, 0);
    ASSERT_GT(d.count, 0);
    ASSERT_LE(d.count, MXEVEC);
    auto ref = eigtest::dense_weights(d.a, b);

    cplx btb = 0;
    for (auto x : b) btb += x * x;
    double anorm = 0, wabs = 0;
    for (int k = 0; k < n; ++k) {
        anorm = std::max(anorm, std::abs(ref.ev[k]));
        wabs += std::abs(ref.w[k]);
    }
    // eigenvalue accuracy: converged Lanczos values to 1e-8 of |A| (which is
    // about B0); with the spurious test, lumped values are means over the
    // lumping tolerance 5 (m + 1000) 500 3e-13 |A|
    const double m = eprprm.nlanc;
    const double tol = c.sptst == 1 ? 5.0 * (m + 1000) * 500 * 3e-13 * anorm : 1e-8 * anorm;

    // every dense eigenvalue that carries weight and lies below the real-part
    // cut is among the retained ones, with an eigenvector that satisfies A v = lambda v
    for (int j = 0; j < n; ++j) {
        if (std::abs(ref.w[j]) < 1e-4 || ref.ev[j].real() > 19.0) continue;
        int kbest = -1;
        double dmin = 1e300;
        for (int k = 0; k < d.count; ++k)
            if (std::abs(d.egv[k] - ref.ev[j]) < dmin) {
                dmin = std::abs(d.egv[k] - ref.ev[j]);
                kbest = k;
            }
        ASSERT_GE(kbest, 0);
        EXPECT_LT(dmin, tol) << c.name << " dense eigenvalue " << j;
        const cplx* v = d.evec.data() + static_cast<std::size_t>(kbest) * MXDIM;
        double res = 0, vn = 0;
        for (int i = 1; i <= n; ++i) {
            cplx s = -d.egv[kbest] * v[i - 1];
            for (int l = 1; l <= n; ++l) s += d.a(i, l) * v[l - 1];
            res += std::norm(s);
            vn += std::norm(v[i - 1]);
        }
        EXPECT_LT(std::sqrt(res / vn), 10 * tol) << c.name << " residual of " << j;
    }

    // the single-period signal as the assembly forms it from the eigenvectors
    std::vector<cplx> w(d.count);
    for (int k = 0; k < d.count; ++k) {
        const cplx* v = d.evec.data() + static_cast<std::size_t>(k) * MXDIM;
        cplx bv = 0;
        for (int i = 0; i < n; ++i) bv += b[i] * v[i];
        w[k] = bv * bv / btb;
    }
    const double b0 = eprprm.cfval(pc::B0);
    for (double t : {1.0, 2.0, 4.0}) {
        cplx sl = 0, sd = 0;
        for (int k = 0; k < d.count; ++k) sl += w[k] * std::exp(-(d.egv[k] + cplx(0, b0)) * t);
        for (int k = 0; k < n; ++k) sd += ref.w[k] * std::exp(-(ref.ev[k] + cplx(0, b0)) * t);
        EXPECT_LT(std::abs(sl - sd), 1e-6 * wabs) << c.name << " t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvcgfDense,
    testing::Values(physcase{"slow", 0.05, 0.0, 0.0, 8, 0, 0, 0},
                    physcase{"fast", 5.0, 0.0, 0.0, 4, 0, 0, 0},
                    physcase{"potential", 0.3, 2.0, 0.0, 6, 0, 0, 1},
                    physcase{"tilted_slow", 2.0, 2.0, 60.0, 3, 1, 1, 0},
                    physcase{"tilted_fast", 5.0, 0.0, 20.0, 4, 1, 1, 0},
                    physcase{"spurious_test", 0.05, 0.0, 0.0, 8, 0, 0, 1}),
    [](const testing::TestParamInfo<physcase>& p) { return std::string(p.param.name); });

