// A spectrum must change smoothly with a parameter: single calculations of a
// slow-motion nitroxide with an orienting potential at C20 values 1e-8
// apart, at CGTOL from loose to tight, against each other and against the
// spectrum of a dense decomposition of the same off-diagonal matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "store/stores.h"
#include "tests/eigtest_util.h"
#include "tests/matrx_fixture.h"

namespace {

void command(void (*handler)(line80&), const std::string& text) {
    line80 line;
    line.set(text);
    handler(line);
}

constexpr int NPT = 32;

// RBAR 7.4, N 0.2, C20 about 0.93: the conjugate-gradient run of the
// off-diagonal space meets CGTOL while pairs of several per cent of the
// weight are still far from eigenpairs of the matrix.
void nitroxide(double cgtol, int iexp = 3) {
    kvxinit();
    stdio.outunit = 0;
    command(letcmc, "gxx,gyy,gzz = 2.0089,2.0061,2.0027");
    command(letcmc, "axx,ayy,azz = 5.6,5.3,33.8");
    command(letcmc, "in2,b0 = 2,3400");
    command(letcmc, "rbar,n,nxy = 7.4,0.2,0");
    command(letcmc, "t2edi,gib = 6.5,0.6");
    command(letcmc, "nstep = 200");
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2");
    command(letcmc, "iexp,icomb,init1,stept1,init2,stept2,tfix = " + std::to_string(iexp) + ",1,0,8,0,8,50");
    parms.prmval(pc::CGTOL, 1, 1) = cgtol;
    expdat.iexp(1) = iexp;
    expdat.npt1(1) = expdat.npt2(1) = NPT;
    eprprm.iexpok = iexp >= 3 ? -1 : 0;
    line80 empty;
    empty.set("");
    basis(empty, 0);
}

std::vector<double> magnitude(int icalc, int& ierr) {
    int npt2 = NPT;
    sim2d(icalc, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), NPT, npt2, 1, 1, ierr);
    std::vector<double> s(NPT * NPT);
    for (int j = 0; j < NPT * NPT; ++j) s[j] = std::abs(tdspec.spcout(j + 1, 1));
    return s;
}

// The spectrum again with the off-diagonal eigen-solution of the calculation
// just made replaced by every pair of a dense decomposition of its matrix
// whose real part lies below the 20 G cut of the eigen-solver.
std::vector<double> dense_offdiagonal(int& ierr) {
    matrxo(ierr);
    if (ierr != 0) return {};
    const int n = eprprm.ndimo;
    eigtest::dense a(n), v(n);
    a.a = mtest::densify(n);
    std::vector<cplx> ev;
    if (!eigtest::zgeev(a, ev, &v) || n > MXEVEC) {
        ierr = -1;
        return {};
    }
    int kept = 0;
    for (int k = 1; k <= n; ++k) {
        if (ev[k - 1].real() >= 20.0) continue;
        cplx vv = 0.0;
        for (int i = 1; i <= n; ++i) vv += v(i, k) * v(i, k);
        const cplx s = std::sqrt(vv);
        ++kept;
        egvcom.egvalx(kept, 1, 1) = ev[k - 1] + cplx(0.0, eprprm.cfval(pc::B0));
        for (int i = 1; i <= n; ++i) bigg.evecx(i, kept, 1, 1) = v(i, k) / s;
    }
    eprprm.nevxt(1, 1) = kept;
    return magnitude(1, ierr);
}

double maxdiff(const std::vector<double>& x, const std::vector<double>& y) {
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) d = std::max(d, std::fabs(x[i] - y[i]));
    return d;
}

struct smoothcase {
    const char* name;
    double cgtol;
};

class EvcgfSmooth : public testing::TestWithParam<smoothcase> {};

}  // namespace

// Over C20 = 0.9339816 + k 1e-8, k = 0..5, the true spectrum changes by about
// 1e-8 of its peak (a dense decomposition gives that), so the calculations
// must agree to the accuracy of the eigen-solver. Converged pairs keep them
// within 2e-5 of the peak of the dense spectrum and within 7e-5 of each
// other (the diagonal space, solved to CGTOL, adds its own part); a run
// stopped with half-formed pairs lies 3e-3 to 1e-2 from the dense spectrum
// at CGTOL 1e-4 to 1e-8 and spreads by 3e-4 to 3e-3 at 1e-6 and 1e-8.
TEST_P(EvcgfSmooth, NeighbouringValuesAgree) {
    const smoothcase c = GetParam();
    nitroxide(c.cgtol);
    std::vector<double> first;
    double peak = 0.0, spread = 0.0, far = 0.0;
    for (int k = 0; k <= 5; ++k) {
        parms.prmval(pc::C20, 1, 1) = 0.9339816 + k * 1e-8;
        int ierr = 0;
        const std::vector<double> s = magnitude(2, ierr);
        ASSERT_EQ(ierr, 0);
        const std::vector<double> d = dense_offdiagonal(ierr);
        ASSERT_EQ(ierr, 0);
        if (k == 0) {
            first = s;
            peak = *std::max_element(s.begin(), s.end());
        }
        spread = std::max(spread, maxdiff(s, first));
        far = std::max(far, maxdiff(s, d));
    }
    ASSERT_GT(peak, 0.0);
    EXPECT_LT(spread, 2e-4 * peak) << c.name;
    EXPECT_LT(far, 1e-4 * peak) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cgtol, EvcgfSmooth,
                         testing::Values(smoothcase{"cgtol_1e_4", 1e-4}, smoothcase{"cgtol_1e_6", 1e-6},
                                         smoothcase{"cgtol_1e_8", 1e-8}, smoothcase{"cgtol_1e_9", 1e-9}),
                         [](const testing::TestParamInfo<smoothcase>& p) { return std::string(p.param.name); });

// The run goes on past the tolerance only up to NSTEP; the non-convergence
// message is that of the linear system: it comes when NSTEP ends the run
// before CGTOL is met, and not when only the run on past CGTOL meets NSTEP.
// IEXP 1: the off-diagonal space alone, so every message is its own.
TEST(EvcgfRunOn, MessageOnlyAtTheStepLimit) {
    nitroxide(1e-6, 1);
    int ierr = 0;
    magnitude(2, ierr);
    ASSERT_EQ(ierr, 0);
    // where the run alone meets the tolerance
    matrxo(ierr);
    ASSERT_EQ(ierr, 0);
    stveco();
    const int n = eprprm.ndimo;
    std::vector<cplx> x(n), w(n);
    int stop = 0, ndmin = 0;
    double err = 0.0, errmin = 1e20;
    const cplx shift(eprprm.cfval(pc::SHIFTR), eprprm.cfval(pc::SHIFTI) + eprprm.cfval(pc::B0));
    cscg(stvcom.stvx.data(), n, 200, 1e-6, shift, x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
         wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(), stop, err, errmin,
         ndmin);
    ASSERT_GT(stop, 10);

    struct {
        int nstep;
        bool message;
    } cases[] = {{200, false}, {stop + 2, false}, {stop, false}, {stop - 1, true}};
    for (const auto& c : cases) {
        parms.iprval(pc::NSTEP, 1, 1) = c.nstep;
        testing::internal::CaptureStdout();
        magnitude(2, ierr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ierr, 0);
        char head[64];
        std::snprintf(head, sizeof head, "   CG did not converge in %4d steps : error = ", c.nstep);
        EXPECT_EQ(out.find(head) != std::string::npos, c.message) << c.nstep << "\n" << out;
        EXPECT_EQ(out.find("CG did not converge") != std::string::npos, c.message) << c.nstep << "\n" << out;
    }
}

namespace {

struct farcase {
    const char* name;
    double cgtol;
    double limit;  // largest spread allowed, relative to the peak
};

class EvcgfFarSmooth : public testing::TestWithParam<farcase> {};

}  // namespace

// Far from the values above (RBAR 7.28685, GIB 0.866962, C20 about 0.955)
// the run on cannot bring the pairs within the bound before the dimension
// (78): its rounds in the last quarter of the dimension reach residuals of
// 0.01 to 0.05 with half-formed pairs that jump between neighbouring C20.
// Over C20 = 0.954923 + k 2e-6, k = 0..10, the dense spectrum moves by 1e-5
// to 2e-5 of its peak. Measured, with the pairs of the start kept unless a
// round clearly improves on them: 3.9e-4, 2.9e-4, 1.3e-5 and 3.4e-4 of the
// peak at CGTOL 1e-4, 1e-6, 1e-8 and 1e-10; with the pairs of the last
// round, whatever their residual, 1.9e-3 at every CGTOL.
TEST_P(EvcgfFarSmooth, NeighbouringValuesAgree) {
    const farcase c = GetParam();
    nitroxide(c.cgtol);
    command(letcmc, "rbar,n,nxy = 7.28685,0.2,0");
    command(letcmc, "gib = 0.866962");
    std::vector<double> first;
    double peak = 0.0, spread = 0.0;
    for (int k = 0; k <= 10; ++k) {
        parms.prmval(pc::C20, 1, 1) = 0.954923 + k * 2e-6;
        int ierr = 0;
        const std::vector<double> s = magnitude(2, ierr);
        ASSERT_EQ(ierr, 0);
        if (k == 0) {
            first = s;
            peak = *std::max_element(s.begin(), s.end());
        }
        spread = std::max(spread, maxdiff(s, first));
    }
    ASSERT_GT(peak, 0.0);
    EXPECT_LT(spread, c.limit * peak) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cgtol, EvcgfFarSmooth,
                         testing::Values(farcase{"cgtol_1e_4", 1e-4, 1e-3}, farcase{"cgtol_1e_6", 1e-6, 1e-3},
                                         farcase{"cgtol_1e_8", 1e-8, 1e-4}, farcase{"cgtol_1e_10", 1e-10, 1e-3}),
                         [](const testing::TestParamInfo<farcase>& p) { return std::string(p.param.name); });
