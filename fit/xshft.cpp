// Alignment and scaling of calculated against measured spectra: the shift
// between two rows from their circular cross-correlation, the in-place FFT
// that serves it, and the least-squares amplitude of each scale group.
#include <cmath>
#include <numbers>

#include "fit/fit.h"

void four1(double* data, int nn, int isign) {
    // data(1..2nn) as in the usual packed layout: element k at data[k - 1]
    double* d = data - 1;
    const int n = 2 * nn;
    int j = 1;
    for (int i = 1; i <= n; i += 2) {
        if (j > i) {
            double tr = d[j];
            double ti = d[j + 1];
            d[j] = d[i];
            d[j + 1] = d[i + 1];
            d[i] = tr;
            d[i + 1] = ti;
        }
        int m = n / 2;
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    int mmax = 2;
    while (n > mmax) {
        const int istep = 2 * mmax;
        const double theta = 2.0 * std::numbers::pi / (isign * mmax);
        const double sh = std::sin(0.5 * theta);
        const double wpr = -2.0 * sh * sh;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 1; m <= mmax; m += 2) {
            // the rotation enters the butterflies rounded to single precision
            const double wrs = static_cast<float>(wr);
            const double wis = static_cast<float>(wi);
            for (int i = m; i <= n; i += istep) {
                int jj = i + mmax;
                double tr = wrs * d[jj] - wis * d[jj + 1];
                double ti = wrs * d[jj + 1] + wis * d[jj];
                d[jj] = d[i] - tr;
                d[jj + 1] = d[i + 1] - ti;
                d[i] += tr;
                d[i + 1] += ti;
            }
            double wt = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wt * wpi + wi;
        }
        mmax = istep;
    }
}

void xshft(const double* d1, const double* d2, int n, cplx* work1, cplx* work2, double& shift, double& peak) {
    const int no2 = n / 2;
    // the transforms need a power of two of at least 4 points
    if (n < 4 || (n & (n - 1)) != 0) {
        shift = 0.0;
        peak = 0.0;
        return;
    }
    // both real rows in one complex transform
    for (int j = 0; j < n; ++j) work2[j] = cplx(d1[j], d2[j]);
    four1(reinterpret_cast<double*>(work2), n, 1);
    work1[0] = cplx(work2[0].imag(), 0.0);
    work2[0] = cplx(work2[0].real(), 0.0);
    for (int j = 2; j <= no2 + 1; ++j) {
        cplx a = work2[j - 1];
        cplx b = work2[n + 1 - j];
        cplx f1 = 0.5 * (a + std::conj(b));
        cplx f2 = cplx(0.0, -0.5) * (a - std::conj(b));
        work2[j - 1] = f1;
        work2[n + 1 - j] = std::conj(f1);
        work1[j - 1] = f2;
        work1[n + 1 - j] = std::conj(f2);
    }
    // the correlation's transform, packed as the transform of a real row
    for (int j = 0; j <= no2; ++j) work1[j] = work2[j] * std::conj(work1[j]) / static_cast<double>(no2);
    work1[0] = cplx(work1[0].real(), work1[no2].real());

    // inverse real transform of the n reals r(1..n)
    double* r = reinterpret_cast<double*>(work1) - 1;
    {
        const double theta = -std::numbers::pi / static_cast<double>(no2);
        const double sh = std::sin(0.5 * theta);
        const double wpr = -2.0 * sh * sh;
        const double wpi = std::sin(theta);
        double wr = 1.0 + wpr;
        double wi = wpi;
        for (int i = 2; i <= n / 4 + 1; ++i) {
            const int i1 = 2 * i - 1;
            const int i2 = i1 + 1;
            const int i3 = n + 3 - i2;
            const int i4 = i3 + 1;
            const double wrs = static_cast<float>(wr);
            const double wis = static_cast<float>(wi);
            double h1r = 0.5 * (r[i1] + r[i3]);
            double h1i = 0.5 * (r[i2] - r[i4]);
            double h2r = -0.5 * (r[i2] + r[i4]);
            double h2i = 0.5 * (r[i1] - r[i3]);
            r[i1] = h1r + wrs * h2r - wis * h2i;
            r[i2] = h1i + wrs * h2i + wis * h2r;
            r[i3] = h1r - wrs * h2r + wis * h2i;
            r[i4] = -h1i + wrs * h2i + wis * h2r;
            double wt = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wt * wpi + wi;
        }
        double h1r = r[1];
        r[1] = 0.5 * (h1r + r[2]);
        r[2] = 0.5 * (h1r - r[2]);
        four1(reinterpret_cast<double*>(work1), no2, -1);
    }

    // increasing lag: position p (from 1) holds lag p - 1 - n/2
    double* cc = reinterpret_cast<double*>(work2) - 1;
    for (int k = 0; k < no2; ++k) {
        cc[no2 + 1 + k] = r[1 + k];
        cc[1 + k] = r[1 + no2 + k];
    }
    double vmax = 0.0;
    int imax = no2;
    for (int j = 1; j <= no2; ++j) {
        if (cc[j + no2] > vmax) {
            vmax = cc[j + no2];
            imax = j + no2;
        }
        if (cc[j] > vmax) {
            vmax = cc[j];
            imax = j;
        }
    }
    // A zero row correlates with nothing; the packed transform leaves rounding
    // noise of the order of eps times the rows' energy in place of zero, so a
    // maximum at that level counts as no positive correlation: no shift.
    double energy = 0.0;
    for (int j = 0; j < n; ++j) energy += 0.5 * (d1[j] * d1[j] + d2[j] * d2[j]);
    if (!(vmax > 1.0e-12 * energy)) {
        shift = 0.0;
        peak = 0.0;
        return;
    }
    shift = (imax - 1) - no2;
    const double y0 = cc[imax];
    peak = y0;
    if (imax > 1 && imax < n) {
        const double yp = cc[imax + 1];
        const double ym = cc[imax - 1];
        const double a1 = (yp - ym) / 2.0;
        const double a2 = (yp + ym) / 2.0 - y0;
        // three equal values have no vertex; the lag stays whole
        if (a2 != 0.0) {
            const double delta = -a1 / (2.0 * a2);
            shift += delta;
            peak = (a1 + a2 * delta) * delta + y0;
        }
    }
}

void sscale(double* calc) {
    // calc and datbuf are indexed alike from position 1
    double* c = calc - 1;
    int i = 1;
    while (i <= expdat.ndread) {
        int last = i;
        while (last + 1 <= expdat.ndread && expdat.idepnd(last + 1) == 1) ++last;
        int first = expdat.ptstart(i);
        int count = 0;
        for (int k = i; k <= last; ++k) count += expdat.npt(k);
        double scd = 0.0;
        double scc = 0.0;
        for (int p = first; p < first + count; ++p) {
            scd += c[p] * expdat.datbuf(p);
            scc += c[p] * c[p];
        }
        // an all-zero calculated group has no amplitude to fit: it keeps 1
        double a = scc > 0.0 ? scd / scc : 1.0;
        for (int k = i; k <= last; ++k) expdat.sptwgt(k) = a;
        for (int p = first; p < first + count; ++p) c[p] *= a;
        i = last + 1;
    }
}
