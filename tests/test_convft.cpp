// fft, fswitch and convft against a direct discrete Fourier transform and
// hand-built broadened and echo-shifted signals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/param_names.h"
#include "tests/transform_ref.h"

namespace {

using cvec = std::vector<cplx>;
constexpr double pi = std::numbers::pi;

using tref::dft;
using tref::ref2d;
using tref::refline;

double maxabs(const cvec& x) {
    double m = 0.0;
    for (auto v : x) m = std::max(m, std::abs(v));
    return m;
}

cvec randvec(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    cvec x(n);
    for (auto& v : x) v = cplx(u(gen), u(gen));
    return x;
}

// working-set values that convft reads
void setconv(int iexp, int icomb, double gib, double lib, double init1, double stept1,
             double init2, double stept2) {
    eprprm.g0 = 2.0058;
    eprprm.cival(pc::IEXP) = iexp;
    eprprm.cival(pc::ICOMB) = icomb;
    eprprm.cfval(pc::GIB) = gib;
    eprprm.cfval(pc::LIB) = lib;
    eprprm.cfval(pc::INIT1) = init1;
    eprprm.cfval(pc::STEPT1) = stept1;
    eprprm.cfval(pc::INIT2) = init2;
    eprprm.cfval(pc::STEPT2) = stept2;
}

double freq(double g0) { return g0 * 9.2731e-21 / 6.625179083449371e-27 * 1.0e-6 * 2.0 * pi; }

}  // namespace

// The butterflies must reproduce the DFT for every power of two up to 256;
// rounding grows like log2(n) eps times the input norm, so 1e-13 of sum |x|.
TEST(Fft, MatchesDirectTransformForPowersOfTwo) {
    for (int n = 1; n <= 256; n *= 2) {
        cvec x = randvec(n, 17u + n);
        cvec ref = dft(x);
        cvec y = x;
        fft(y.data(), n);
        double scale = 0.0;
        for (auto v : x) scale += std::abs(v);
        for (int p = 0; p < n; ++p) EXPECT_LT(std::abs(y[p] - ref[p]), 1e-13 * scale) << "n=" << n << " p=" << p;
    }
}

TEST(Fft, ConstantInputAndSwitch) {
    cvec x(8, cplx(1.0, 0.0));
    fft(x.data(), 8);
    EXPECT_NEAR(x[0].real(), 8.0, 1e-14);
    for (int i = 1; i < 8; ++i) EXPECT_LT(std::abs(x[i]), 1e-14);
    fswitch(x.data(), 8);
    EXPECT_NEAR(x[4].real(), 8.0, 1e-14);  // index 5, the zero frequency
    EXPECT_LT(std::abs(x[0]), 1e-14);

    cvec one{cplx(3.0, -1.0)};
    fft(one.data(), 1);
    fswitch(one.data(), 1);
    EXPECT_EQ(one[0], cplx(3.0, -1.0));

    cvec s{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    fswitch(s.data(), 6);
    EXPECT_EQ(s, (cvec{4.0, 5.0, 6.0, 1.0, 2.0, 3.0}));
}

// Through convft the halving of time zero subtracts 0.5 at every frequency.
TEST(Convft, ConstantSignalOneDimensional) {
    setconv(0, 1, 0.0, 0.0, 0.0, 10.0, 0.0, 10.0);
    cvec sig(8, cplx(1.0, 0.0)), out(8);
    convft(sig.data(), out.data(), 8, 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(out[i].real(), i == 4 ? 7.5 : -0.5, 1e-14);
        EXPECT_NEAR(out[i].imag(), 0.0, 1e-14);
    }
}

// Broadening factors: the spectrum must be the reference transform of the
// signal times the factors written out here. Tolerance 1e-12 of the peak
// (rounding of 2 x 16-point transforms of values of order 1).
struct bcase {
    int iexp, icomb;
    double gib, lib;
};

void PrintTo(const bcase& c, std::ostream* os) {
    *os << "iexp " << c.iexp << ", icomb " << c.icomb << ", gib " << c.gib << ", lib " << c.lib;
}

std::string bname(const testing::TestParamInfo<bcase>& p) {
    const bcase& c = p.param;
    return "iexp" + pname::num(c.iexp) + "_icomb" + pname::num(c.icomb) + "_gib" + pname::num(c.gib) + "_lib" +
           pname::num(c.lib);
}

class ConvftBroadening : public ::testing::TestWithParam<bcase> {};

TEST_P(ConvftBroadening, SpectrumIsTransformOfBroadenedSignal) {
    const bcase c = GetParam();
    const int n1 = 16, n2 = 8;
    // for the echo types every T1 lies before INIT2, so no row is shifted
    const double i1 = 20.0, s1 = 8.0, s2 = 8.0;
    const double i2 = (c.iexp == 2 || c.iexp == 4) ? 400.0 : 12.0;
    setconv(c.iexp, c.icomb, c.gib, c.lib, i1, s1, i2, s2);
    const cvec sig = randvec(n1 * n2, 5u);
    cvec out(n1 * n2);
    convft(sig.data(), out.data(), n1, n2);

    const double f = freq(eprprm.g0);
    const double g = std::abs(c.gib * f / (2 * pi)), r = std::abs(c.lib * f);
    const double cg = 2 * pi * pi * g * g;
    const int ncol = c.iexp <= 0 ? 1 : n2;
    cvec x(n1 * ncol);
    for (int k = 0; k < n1; ++k) {
        const double t1 = (i1 + k * s1) * 1e-3;
        for (int l = 0; l < ncol; ++l) {
            const double t2 = c.iexp >= 1 ? (i2 + l * s2) * 1e-3 : 0.0;
            double fac;
            if (c.iexp == 0) {
                fac = std::exp(-cg * t1 * t1 - r * t1);
            } else {
                // t1 of diagonal evolution carries no inhomogeneous offset
                const double t = std::abs(t2 + (c.iexp == 5 ? 0.0 : c.icomb * t1));
                fac = (cg * t * t > 50 ? 0.0 : std::exp(-cg * t * t)) * std::exp(-r * t);
            }
            x[k + n1 * l] = sig[k + n1 * l] * fac;
        }
    }
    const cvec ref = c.iexp <= 0 ? refline(x) : ref2d(x, n1, n2);
    const double tol = 1e-12 * std::max(1.0, maxabs(ref));
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_LT(std::abs(out[i] - ref[i]), tol) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvftBroadening,
                         ::testing::Values(bcase{0, 1, 0.0, 0.0}, bcase{0, 1, 1.5, 0.4},
                                           bcase{-1, -1, 1.5, 0.4}, bcase{1, 1, 1.0, 0.5},
                                           bcase{1, -1, 1.0, 0.5}, bcase{3, -1, 0.8, 0.0},
                                           bcase{5, 1, 0.0, 0.7}, bcase{4, -1, 0.9, 0.3},
                                           bcase{2, 1, 0.0, 0.0}, bcase{2, -1, 1.0, 0.5},
                                           bcase{5, -1, 0.6, 0.2}),
                         bname);

// A point whose Gaussian exponent exceeds 50 contributes exactly nothing in
// the two-dimensional rule; the one-dimensional rule has no cut-off.
TEST(Convft, GaussianCutOff) {
    const int n = 4;
    // GIB such that 2 pi^2 g^2 t^2 > 50 at the last point only (t = 0.3 us)
    const double f = freq(2.0058);
    const double g = std::sqrt(50.0 / (2 * pi * pi)) / 0.25;  // exponent 50 at t = 0.25
    const double gib = g * 2 * pi / f;
    cvec sig(n * n, cplx(0.0, 0.0));
    cvec out(n * n);
    // 2D, IEXP 1, ICOMB 1: t = t1 + t2, steps of 0.05 us: largest t is 0.3
    setconv(1, 1, gib, 0.0, 0.0, 50.0, 0.0, 50.0);
    sig[(n - 1) + n * (n - 1)] = 1e30;
    convft(sig.data(), out.data(), n, n);
    EXPECT_EQ(maxabs(out), 0.0);
    // 1D: t1 = 0.3 us in the last point, factor exp(-72) times 1e33 stays visible
    setconv(0, 1, gib, 0.0, 0.0, 100.0, 0.0, 100.0);
    cvec sig1(n, cplx(0.0, 0.0)), out1(n);
    sig1[n - 1] = 1e33;
    convft(sig1.data(), out1.data(), n, 1);
    EXPECT_GT(maxabs(out1), 1.0);
}

// Echo shift on a 4 x 4 grid: T1 = 0, 10, 20, 30 ns; T2 = 20, 30, 40, 50 ns.
// Rows 3 and 4 move to rows 1 and 2 (row 4 shifted left by one column), rows
// 3 and 4 keep what they had.
TEST(Convft, EchoShift) {
    const int n = 4;
    setconv(2, 1, 0.0, 0.0, 0.0, 10.0, 20.0, 10.0);
    cvec sig(n * n);
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) sig[k + n * l] = cplx(10.0 * (k + 1) + (l + 1), 0.5 * k);
    cvec out(n * n);
    const cvec keep = sig;
    convft(sig.data(), out.data(), n, n);
    EXPECT_EQ(sig, keep);  // the stored signal is left for a later transform

    cvec x = sig;
    for (int l = 0; l < n; ++l) x[0 + n * l] = sig[2 + n * l];
    for (int l = 0; l < n - 1; ++l) x[1 + n * l] = sig[3 + n * (l + 1)];
    x[1 + n * (n - 1)] = 0.0;
    const cvec ref = ref2d(x, n, n);
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_LT(std::abs(out[i] - ref[i]), 1e-12) << i;

    // all T1 before INIT2: transformed unshifted
    setconv(4, 1, 0.0, 0.0, 0.0, 1.0, 100.0, 10.0);
    convft(sig.data(), out.data(), n, n);
    const cvec ref2 = ref2d(sig, n, n);
    for (size_t i = 0; i < ref2.size(); ++i) EXPECT_LT(std::abs(out[i] - ref2[i]), 1e-12) << i;

    // a row whose T1 lies beyond the last T2 becomes zeros: T1 = 30..60, T2 = 20..35
    setconv(2, 1, 0.0, 0.0, 30.0, 10.0, 20.0, 5.0);
    convft(sig.data(), out.data(), n, n);
    cvec y = sig;
    // rows: T1 30 -> column 3 (T2 30), T1 40, 50, 60 -> beyond 35: zeros
    for (int l = 0; l < n; ++l) y[0 + n * l] = l + 2 < n ? sig[0 + n * (l + 2)] : 0.0;
    for (int k = 1; k < n; ++k)
        for (int l = 0; l < n; ++l) y[k + n * l] = 0.0;
    const cvec ref3 = ref2d(y, n, n);
    for (size_t i = 0; i < ref3.size(); ++i) EXPECT_LT(std::abs(out[i] - ref3[i]), 1e-12) << i;
}
