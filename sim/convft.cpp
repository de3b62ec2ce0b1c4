// Broadening and Fourier transform of the orientation-averaged time signal:
// convft (Gaussian and Lorentzian inhomogeneous widths, echo shift, first-point
// halving, row and column transforms), fft (in-place radix-2 transform) and
// fswitch (the halves exchange that puts the zero frequency in the middle).
#include <cmath>
#include <numbers>

#include "sim/sim.h"

namespace {

constexpr double pi = std::numbers::pi;

// gauss to rad per microsecond at the mean g value
double gfreq(double g0) { return g0 * 9.2731e-21 / 6.625179083449371e-27 * 1.0e-6 * 2.0 * pi; }

// one line through the line buffer: halve the time-zero point, transform, centre
void ftline(cplx* line, int n) {
    line[0] = line[0] * 0.5;
    fft(line, n);
    fswitch(line, n);
}

}  // namespace

// Radix-2 decimation in time, kernel exp(-i ...), no scaling; n a power of two.
void fft(cplx* x, int n) {
    cplx* xv = x - 1;  // 1-based view
    const int m = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 0.1);

    // bit reversal
    int j = 1;
    for (int i = 1; i <= n - 1; ++i) {
        if (i < j) {
            const cplx t = xv[j];
            xv[j] = xv[i];
            xv[i] = t;
        }
        int h = n / 2;
        while (h < j) {
            j -= h;
            h /= 2;
        }
        j += h;
    }

    // butterflies, one sine and cosine per stage
    for (int s = 1; s <= m; ++s) {
        const int le = 1 << s;
        const int le2 = le / 2;
        cplx u(1.0, 0.0);
        const cplx w(std::cos(pi / le2), -std::sin(pi / le2));
        for (int jj = 1; jj <= le2; ++jj) {
            const int count = (n + le - jj) / le;
            for (int c = 0, i = jj; c < count; ++c, i += le) {
                const int ip = i + le2;
                const cplx t = xv[ip] * u;
                xv[ip] = xv[i] - t;
                xv[i] = xv[i] + t;
            }
            u = u * w;
        }
    }
}

void fswitch(cplx* x, int n) {
    const int h = n / 2;
    for (int i = 0; i < h; ++i) {
        const cplx t = x[i];
        x[i] = x[i + h];
        x[i + h] = t;
    }
}

void convft(const cplx* tdsig, cplx* spcout, int npt1, int npt2) {
    auto cf = [](int code) { return eprprm.cfval(code); };
    const int iexp = eprprm.cival(pc::IEXP);
    const int icomb = eprprm.cival(pc::ICOMB);
    const double init1 = cf(pc::INIT1), stept1 = cf(pc::STEPT1);
    const double init2 = cf(pc::INIT2), stept2 = cf(pc::STEPT2);

    const double f = gfreq(eprprm.g0);
    const double g = std::abs(cf(pc::GIB) * f / (2.0 * pi));
    const double r = std::abs(cf(pc::LIB) * f);

    auto& lanvec = wkspcm.lanvec;
    cplx* line = wkspcm.cgt.data();
    auto sig = [&](int k, int l) { return tdsig[(k - 1) + static_cast<long>(npt1) * (l - 1)]; };

    // only the first column takes part in a one-dimensional spectrum
    const int ncol = iexp <= 0 ? 1 : npt2;

    // broadening into the work copy
    if (g > 1.0e-13 || r > 1.0e-13) {
        const double cg = 4.0 * pi * pi * g * g * 0.5;
        for (int k = 1; k <= npt1; ++k) {
            const double t1 = init1 * 0.001 + (k - 1) * (stept1 * 0.001);
            if (iexp == 0) {
                lanvec(k, 1) = sig(k, 1) * std::exp(-cg * t1 * t1) * std::exp(-r * t1);
                continue;
            }
            // the inhomogeneous offset acts through both periods, as t2 + ICOMB t1
            // from the second pulse; the echo shift below then leaves the
            // opposite-sense echoes with the decay of the time from the echo
            // alone. Diagonal evolution (IEXP 5) spends t1 in the diagonal
            // space, where there is no offset.
            const double s1 = iexp == 5 ? 0.0 : t1;
            for (int l = 1; l <= ncol; ++l) {
                const double t2 = iexp >= 1 ? init2 * 0.001 + (l - 1) * (stept2 * 0.001) : 0.0;
                const double t = std::abs(t2 + icomb * s1);
                const double ga = cg * t * t <= 50.0 ? std::exp(-cg * t * t) : 0.0;
                lanvec(k, l) = sig(k, l) * ga * std::exp(-r * t);
            }
        }
    } else {
        for (int l = 1; l <= ncol; ++l)
            for (int k = 1; k <= npt1; ++k) lanvec(k, l) = sig(k, l);
    }

    // echo shift: each t1 row is moved so that its echo time becomes the first point
    if (iexp == 2 || iexp == 4) {
        int k0 = 0;
        for (int k = 1; k <= npt1; ++k) {
            const double tk = init1 + (k - 1) * stept1;
            if (tk >= init2 || init2 - tk < 1.0e-15) {
                k0 = k;
                break;
            }
        }
        if (k0 > 0) {
            for (int k = k0; k <= npt1; ++k) {
                const double tk = init1 + (k - 1) * stept1;
                int j = npt2 + 1;
                for (int l = 1; l <= npt2; ++l) {
                    if (tk - (init2 + (l - 1) * stept2) < 1.0e-4) {
                        j = l;
                        break;
                    }
                }
                // the destination row is never below the source, so every
                // source is read before anything overwrites it
                const int d = k - k0 + 1;
                for (int c = 1; c <= npt2 - j + 1; ++c) lanvec(d, c) = lanvec(k, c + j - 1);
                for (int c = npt2 - j + 2; c <= npt2; ++c) lanvec(d, c) = cplx(0.0, 0.0);
            }
        }
    }

    if (iexp <= 0) {
        for (int k = 1; k <= npt1; ++k) line[k - 1] = lanvec(k, 1);
        ftline(line, npt1);
        for (int k = 1; k <= npt1; ++k) spcout[k - 1] = line[k - 1];
        return;
    }

    // rows (t2 to f2), then columns (t1 to f1)
    for (int k = 1; k <= npt1; ++k) {
        for (int l = 1; l <= npt2; ++l) line[l - 1] = lanvec(k, l);
        ftline(line, npt2);
        for (int l = 1; l <= npt2; ++l) lanvec(k, l) = line[l - 1];
    }
    for (int l = 1; l <= npt2; ++l) {
        for (int k = 1; k <= npt1; ++k) line[k - 1] = lanvec(k, l);
        ftline(line, npt1);
        cplx* out = spcout + static_cast<long>(npt1) * (l - 1);
        for (int k = 1; k <= npt1; ++k) out[k - 1] = line[k - 1];
    }
}
