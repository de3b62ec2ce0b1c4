// Alignment and scaling: the FFT against a direct sum, the shift of two rows
// against the directly computed circular correlation with its parabola, and
// the least-squares amplitude of each scale group against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fit/fit.h"
#include "store/stores.h"

namespace {

// A Gaussian line of n points centred at c (from 1) with width w points.
std::vector<double> line(int n, double c, double w) {
    std::vector<double> v(n);
    for (int j = 1; j <= n; ++j) v[j - 1] = std::exp(-0.5 * (j - c) * (j - c) / (w * w));
    return v;
}

// The shift by the direct correlation and the same reordering, maximum and
// parabola: the independent reference for xshft.
double refshift(const std::vector<double>& d1, const std::vector<double>& d2) {
    const int n = static_cast<int>(d1.size());
    std::vector<double> cc(n + 1);
    for (int p = 1; p <= n; ++p) {
        int lag = p - 1 - n / 2;
        int k = (lag + n) % n;
        double s = 0.0;
        for (int l = 1; l <= n; ++l) s += d1[(l - 1 + k) % n] * d2[l - 1];
        cc[p] = s;
    }
    double vmax = 0.0;
    int imax = n / 2;
    for (int j = 1; j <= n / 2; ++j) {
        if (cc[j + n / 2] > vmax) vmax = cc[imax = j + n / 2];
        if (cc[j] > vmax) vmax = cc[imax = j];
    }
    double shift = (imax - 1) - n / 2;
    if (imax > 1 && imax < n) {
        double a1 = (cc[imax + 1] - cc[imax - 1]) / 2.0;
        double a2 = (cc[imax + 1] + cc[imax - 1]) / 2.0 - cc[imax];
        shift += -a1 / (2.0 * a2);
    }
    return shift;
}

void shiftof(const std::vector<double>& d1, const std::vector<double>& d2, double& shift, double& peak) {
    std::vector<cplx> w1(d1.size()), w2(d1.size());
    xshft(d1.data(), d2.data(), static_cast<int>(d1.size()), w1.data(), w2.data(), shift, peak);
}

TEST(Four1, MatchesTheDirectSumForBothSigns) {
    // the rotations enter the butterflies in single precision: agreement to
    // about 1e-7 of the largest term
    for (int nn : {1, 2, 4, 16, 128}) {
        for (int isign : {1, -1}) {
            std::vector<cplx> x(nn);
            for (int j = 0; j < nn; ++j) x[j] = cplx(std::cos(0.3 * j * j + 1.0), std::sin(1.7 * j) - 0.2);
            std::vector<cplx> ref(nn);
            for (int k = 0; k < nn; ++k)
                for (int j = 0; j < nn; ++j)
                    ref[k] += x[j] * std::polar(1.0, isign * 2.0 * std::numbers::pi * j * k / nn);
            std::vector<cplx> y = x;
            four1(reinterpret_cast<double*>(y.data()), nn, isign);
            for (int k = 0; k < nn; ++k) EXPECT_LT(std::abs(y[k] - ref[k]), 1e-6 * nn) << nn << " " << isign << " " << k;
        }
    }
}

TEST(Xshft, WholeAndFractionalShiftsOfAGaussian) {
    // The transforms use single-precision rotations, so the correlation values
    // carry relative errors of about 1e-7, which the parabola's vertex turns
    // into up to a few 1e-6 point: xshft equals the direct reference to 2e-5.
    // Integer shifts of a symmetric line come back to that accuracy; a
    // fractional displacement is recovered by the parabola through the sampled
    // correlation, whose own bias stays below 0.05 point for these widths.
    struct sc {
        int n;
        double disp;
    } cases[] = {{128, 0.0}, {128, 10.0}, {128, -10.0}, {128, 0.3}, {128, -2.6}, {64, 7.45}, {256, -33.2}, {4, 0.0}};
    for (const sc& c : cases) {
        std::vector<double> d2 = line(c.n, c.n / 2 + 1, c.n / 16.0 + 1.0);
        std::vector<double> d1 = line(c.n, c.n / 2 + 1 + c.disp, c.n / 16.0 + 1.0);
        double shift, peak;
        shiftof(d1, d2, shift, peak);
        EXPECT_NEAR(shift, refshift(d1, d2), 2e-5) << c.n << " " << c.disp;
        EXPECT_NEAR(shift, c.disp, c.disp == std::trunc(c.disp) ? 2e-5 : 0.05) << c.n << " " << c.disp;
    }
    // identical rows: the maximum is at lag 0, position 65 of 128
    std::vector<double> g = line(128, 40.0, 6.0);
    double shift, peak;
    shiftof(g, g, shift, peak);
    EXPECT_NEAR(shift, 0.0, 2e-5);
    double energy = 0.0;
    for (double v : g) energy += v * v;
    EXPECT_NEAR(peak, energy, 1e-6 * energy);
}

TEST(Xshft, MaximumAtEitherEndIsNotRefined) {
    const int n = 16;
    std::vector<double> d1(n, 0.0), d2(n, 0.0);
    d1[0] = 1.0;
    // lag n/2, which stands first (as -n/2)
    d2[n / 2] = 1.0;
    double shift, peak;
    shiftof(d1, d2, shift, peak);
    EXPECT_NEAR(shift, -n / 2, 1e-12);
    EXPECT_NEAR(peak, 1.0, 1e-6);
    // lag n/2 - 1, which stands last
    std::fill(d2.begin(), d2.end(), 0.0);
    d2[n / 2 + 1] = 1.0;
    shiftof(d1, d2, shift, peak);
    EXPECT_NEAR(shift, n / 2 - 1, 1e-12);
}

TEST(Xshft, RowsWithoutPositiveCorrelationGiveNoShift) {
    std::vector<double> d1 = line(32, 10.0, 2.0), zero(32, 0.0);
    double shift = -5.0, peak = -5.0;
    shiftof(d1, zero, shift, peak);
    EXPECT_EQ(shift, 0.0);
    EXPECT_EQ(peak, 0.0);
    // rows the transforms cannot take give no shift either
    for (int n : {1, 2, 6, 12}) {
        std::vector<double> a = line(n, 1.0, 1.0), b = line(n, 2.0, 1.0);
        shift = peak = -5.0;
        shiftof(a, b, shift, peak);
        EXPECT_EQ(shift, 0.0) << n;
    }
}

// Four data sets of 3, 2, 4 and 1 points; sets 2 and 3 are linked to the set
// before them, so the groups are {1, 2, 3} and {4}.
void layout() {
    const int np[] = {3, 2, 4, 1};
    int start = 1;
    for (int k = 1; k <= 4; ++k) {
        expdat.npt(k) = np[k - 1];
        expdat.ptstart(k) = start;
        start += np[k - 1];
    }
    expdat.ndread = 4;
    expdat.idepnd(1) = 1;  // the first set's own flag is not consulted
    expdat.idepnd(2) = 1;
    expdat.idepnd(3) = 1;
    expdat.idepnd(4) = 0;
    expdat.idepnd(5) = 0;
}

TEST(Sscale, LeastSquaresAmplitudePerScaleGroup) {
    layout();
    const double data[] = {1.0, 2.0, -1.0, 0.5, 3.0, 2.5, 0.0, 1.5, 4.0, 2.0};
    for (int p = 1; p <= 10; ++p) expdat.datbuf(p) = data[p - 1];
    std::vector<double> calc(10);
    // group 1 is twice its data; group 2 is a single point
    for (int p = 0; p < 9; ++p) calc[p] = 2.0 * data[p];
    calc[9] = 8.0;
    std::vector<double> orig = calc;
    sscale(calc.data());
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(expdat.sptwgt(k), 0.5);
    EXPECT_DOUBLE_EQ(expdat.sptwgt(4), 0.25);
    for (int p = 0; p < 10; ++p) EXPECT_DOUBLE_EQ(calc[p], orig[p] * expdat.sptwgt(p < 9 ? 1 : 4));

    // a general group against a = sum(c d) / sum(c^2), the minimiser of sum (a c - d)^2
    for (int p = 0; p < 10; ++p) calc[p] = std::sin(1.3 * p) + 0.1 * p;
    orig = calc;
    sscale(calc.data());
    double scd = 0.0, scc = 0.0;
    for (int p = 0; p < 9; ++p) {
        scd += orig[p] * data[p];
        scc += orig[p] * orig[p];
    }
    EXPECT_NEAR(expdat.sptwgt(1), scd / scc, 1e-14);
    EXPECT_NEAR(expdat.sptwgt(4), data[9] / orig[9], 1e-14);
    for (int p = 0; p < 9; ++p) EXPECT_NEAR(calc[p], orig[p] * scd / scc, 1e-14);
}

TEST(Sscale, UnlinkedSetsAndAZeroCalculation) {
    layout();
    expdat.idepnd(2) = 0;
    expdat.idepnd(3) = 0;
    for (int p = 1; p <= 10; ++p) expdat.datbuf(p) = p;
    std::vector<double> calc(10, 0.0);
    for (int p = 3; p < 5; ++p) calc[p] = 3.0 * (p + 1);  // set 2 is three times its data
    sscale(calc.data());
    // an all-zero calculated set keeps the factor 1 and stays zero
    EXPECT_EQ(expdat.sptwgt(1), 1.0);
    EXPECT_DOUBLE_EQ(expdat.sptwgt(2), 1.0 / 3.0);
    EXPECT_EQ(expdat.sptwgt(3), 1.0);
    EXPECT_EQ(expdat.sptwgt(4), 1.0);
    EXPECT_DOUBLE_EQ(calc[3], 4.0);
    EXPECT_EQ(calc[0], 0.0);
}

}  // namespace
