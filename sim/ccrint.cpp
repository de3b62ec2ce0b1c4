// Orientation quadrature of the starting vector: the adaptive quadrature
// ccrint, its integrand fz (the azimuthal integral enters through modified
// Bessel functions), the modified Bessel function bessi and the associated
// Legendre function plgndr.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

constexpr int MXSTK = 30;   // pending pieces of the quadrature
constexpr int MXTERM = 40;  // terms of a Bessel power series

// I_0 and I_1 for ax >= 3e-15; n is 0 or 1
double bessi01(int n, double ax) {
    const double y = ax * ax / 4.0;
    if (ax <= 20.0) {
        // power series, summed from the smallest term back
        double term[MXTERM + 1];
        int nt = 0;
        double t = 1.0, tmax = 1.0;
        for (int k = 1;; ++k) {
            t = n == 0 ? t / k * (y / k) : t / k * (y / (k + 1));
            if (t > tmax) tmax = t;
            if (t / tmax <= RNDOFF) break;
            if (nt == MXTERM) units::stop(fmt::list({"bessi0: Taylor series did not converge"}));
            term[++nt] = t;
        }
        double s = 0.0;
        for (int k = nt; k >= 1; --k) s += term[k];
        return n == 0 ? 1.0 + s : ax / 2.0 * (1.0 + s);
    }
    // asymptotic series, stopped where it starts to diverge or has converged
    const double den = std::sqrt(2.0 * std::numbers::pi * ax);
    if (n == 0) {
        double s = 0.0, t = 1.0, tmax = 1.0;
        for (int k = 1;; ++k) {
            const double r = (2.0 * k - 1.0) * (2.0 * k - 1.0) / (8.0 * ax * k);
            if (r > 1.0) break;
            t *= r;
            if (t > tmax) tmax = t;
            if (t / tmax < RNDOFF) break;
            s += t;
        }
        return std::exp(ax) * (1.0 + s) / den;
    }
    double t = 3.0 / (8.0 * ax);
    double s = t, tmax = 1.0;
    for (int k = 2;; ++k) {
        const double r = ((2.0 * k - 1.0) * (2.0 * k - 1.0) - 4.0) / (8.0 * ax * k);
        if (r > 1.0) break;
        t *= r;
        if (t > tmax) tmax = t;
        if (t / tmax < RNDOFF) break;
        s += t;
    }
    return std::exp(ax) * (1.0 - s) / den;
}

}  // namespace

double bessi(int n, double x) {
    n = std::abs(n);
    const double ax = std::abs(x);
    if (ax < RNDOFF) return n == 0 ? 1.0 : 0.0;
    double v;
    if (n <= 1) {
        v = bessi01(n, ax);
    } else {
        // downward recurrence from a fixed starting index, renormalised by I_0
        const int m = 2 * (n + static_cast<int>(std::sqrt(40.0 * n)));
        const double tox = 2.0 / ax;
        double bip = 0.0, bi = 1.0, ans = 0.0;
        for (int j = m; j >= 1; --j) {
            const double bim = bip + j * tox * bi;
            bip = bi;
            bi = bim;
            if (std::abs(bi) > 1.0e10) {
                ans *= 1.0e-10;
                bi *= 1.0e-10;
                bip *= 1.0e-10;
            }
            if (j == n) ans = bip;
        }
        v = ans * bessi01(0, ax) / bi;
    }
    return (x < 0.0 && n % 2 == 1) ? -v : v;
}

double plgndr(int l, int m, double x) {
    if (m < 0 || m > l || std::abs(x) > 1.0) {
        std::string msg = fmt::format("(\"Improper arguments for PLGNDR: \",i3,\",\",i3,\",\",g13.6)", {l, m, x});
        if (!msg.empty() && msg.back() == '\n') msg.pop_back();
        units::stop(msg);
    }
    double pmm = 1.0;
    if (m > 0) {
        const double r = std::sqrt((1.0 - x) * (1.0 + x));
        double fact = 1.0;
        for (int i = 1; i <= m; ++i) {
            pmm = -pmm * fact * r;
            fact += 2.0;
        }
    }
    if (l == m) return pmm;
    double pmm1 = x * (2 * m + 1) * pmm;
    if (l == m + 1) return pmm1;
    double pll = 0.0;
    for (int ll = m + 2; ll <= l; ++ll) {
        pll = (x * (2 * ll - 1) * pmm1 - (ll + m - 1) * pmm) / (ll - m);
        pmm = pmm1;
        pmm1 = pll;
    }
    return pll;
}

namespace {

// I_0(|x|) .. I_top(|x|) into out[0..top], from one downward recurrence
// renormalised by I_0. Orders too small to represent come out as zero.
void bessi_orders(int top, double x, std::vector<double>& out) {
    const double ax = std::abs(x);
    out.assign(top + 1, 0.0);
    if (ax < RNDOFF) {
        out[0] = 1.0;
        return;
    }
    // started this far above the highest order, the recurrence has settled
    // on I_n to rounding (checked against the power series for x up to 30)
    const int start = top + 2 * static_cast<int>(ax) + 16;
    const double tox = 2.0 / ax;
    double bip = 0.0, bi = 1.0;
    for (int j = start; j >= 1; --j) {
        const double bim = bip + j * tox * bi;
        bip = bi;
        bi = bim;
        if (std::abs(bi) > 1.0e150) {
            bi *= 1.0e-150;
            bip *= 1.0e-150;
            for (int t = j; t <= top; ++t) out[t] *= 1.0e-150;
        }
        if (j - 1 <= top) out[j - 1] = bi;
    }
    const double scale = bessi(0, ax) / out[0];
    for (double& v : out) v *= scale;
}

// (1/pi) x the integral over [0, pi] of exp(b cos x + c cos 2x) cos(n x): the
// azimuthal factor of the distribution with both K = 2 and K = 4 terms. With
// the generating function of I_n, it is the sum over all integers m of
// I_m(c) I_(n-2m)(b), which is I_n(b) when c is 0. The terms fall off
// factorially once |m| exceeds n/2 + |c|; summed this way the factor keeps
// its relative accuracy when it is tiny (large n, small b and c), which a
// quadrature of the oscillating integrand cannot.
double azimuth(int n, double b, double c) {
    n = std::abs(n);
    const int reach = n / 2 + 2 * static_cast<int>(std::abs(c)) + 16;
    // called for every quadrature point: the order tables keep their storage
    static std::vector<double> ib, ic;
    bessi_orders(reach, c, ic);
    bessi_orders(n + 2 * reach, b, ib);
    // I_j(-x) = (-1)^j I_j(x)
    auto sign = [](double x, int j) { return x < 0.0 && j % 2 != 0 ? -1.0 : 1.0; };
    double sum = 0.0;
    for (int m = -reach; m <= reach; ++m) {
        const int jc = std::abs(m), jb = std::abs(n - 2 * m);
        sum += sign(c, jc) * ic[jc] * sign(b, jb) * ib[jb];
    }
    return sum;
}

}  // namespace

// Square root of the orientational distribution times P_L^K, integrated
// analytically over the azimuth (a single modified Bessel function unless C44
// is present); L and K come from ifzdat.
double fz(double z) {
    const int l = ifzdat.lfz, k = ifzdat.kfz;
    const auto& cp = eprprm.cpot;
    const double c20 = cp(2, 1), c40 = cp(3, 1), c22 = cp(2, 2), c42 = cp(3, 2), c44 = cp(3, 3);
    if (eprprm.lpot == 2 && eprprm.kpot == 0) {
        // C20 alone: no Bessel factor, only K = 0 survives
        if (k != 0) return 0.0;
        return std::exp(0.5 * (c20 * plgndr(2, 0, z))) * plgndr(l, 0, z);
    }
    const double a = 0.5 * (c20 * plgndr(2, 0, z) + c40 * plgndr(4, 0, z));
    double bb = 0.0;
    if (eprprm.kpot != 0)
        bb = c22 * plgndr(2, 2, z) / 4.898979663848877 + c42 * plgndr(4, 2, z) / 18.973665237426758;
    // 200.79840636817812 = sqrt(8!), the normalisation of P_4^4
    const double cc = c44 != 0.0 ? c44 * plgndr(4, 4, z) / 200.79840636817812 : 0.0;
    const double az = cc != 0.0 ? azimuth(k / 2, bb, cc) : bessi(k / 2, bb);
    return az * std::exp(a) * plgndr(l, k, z);
}

// Adaptive quadrature on pieces of four panels: a Boole/Richardson test first,
// then a second test against a rule with two extra points per half; rejected
// pieces are halved, the right half waiting on a stack of at most 30 pieces.
// A piece is halved only while the halves' half-step stays above the smallest
// step; a piece that could not be halved is accepted at its second-test value.
void ccrint(double a, double b, double acc, double eps, double& sum, int& npts,
            double (*f)(double), int& flag) {
    struct piece {
        double v[4];  // values at the right part's points 1..4
        double q;     // its quarter spacing
    };
    piece stk[MXSTK];
    int nstk = 0;

    flag = 1;
    double q = (b - a) / 4.0;
    double x0 = a;
    double f0 = f(a), f1 = f(a + q), f2 = f(a + 2.0 * q), f3 = f(a + 3.0 * q), f4 = f(b);
    npts = 5;
    sum = 0.0;
    const double hmin = std::abs(eps * q);
    double h = q / 2.0;
    double accr = acc;  // running accuracy

    if (hmin >= std::abs(h)) {
        // no refinement possible: the Boole value of the five points
        sum = 2.0 * q / 45.0 * (7.0 * (f0 + f4) + 32.0 * (f1 + f3) + 12.0 * f2);
        return;
    }

    const double s3 = std::sqrt(3.0);
    for (;;) {
        const bool cansplit = std::abs(h / 2.0) > hmin;
        const double x1 = x0 + 2.0 * h, x2 = x0 + 4.0 * h, x3 = x0 + 6.0 * h;
        const double g1 = f(x0 + h), g2 = f(x1 + h), g3 = f(x2 + h), g4 = f(x3 + h);
        npts += 4;
        const double gs = g1 + g2 + g3 + g4;
        const double tol = nstk == 0 ? accr : 0.1 * accr;
        const double e = f0 + f4, qq = f1 + f3;
        const double bq = h * (14.0 * e + 24.0 * qq + 28.0 * f2 + 64.0 * gs) / 45.0;
        const double rr = h * (868.0 * e + 1408.0 * qq + 1744.0 * f2 + 4096.0 * gs) / 2835.0;

        bool split = rr != 0.0 && bq != 0.0 && std::abs(rr - bq) > tol &&
                     std::abs(rr - bq) / std::abs((rr + bq) / 2.0) > tol / 100.0;
        double tt = 0.0, err = 0.0;
        if (!split || !cansplit) {
            const double s = h * s3;
            const double u1 = f(x1 - s) + f(x1 + s);
            const double u2 = f(x3 - s) + f(x3 + s);
            npts += 4;
            tt = (h / 2.0) * ((4.0 / 35.0) * (2.0 * f2 + e) + (656.0 / 315.0) * qq +
                              (64.0 / 35.0) * gs + (64.0 / 63.0) * (u1 + u2));
            const double e1 = (64.0 / 945.0) * h *
                              (std::abs((f0 + f2) / 2.0 - f1 + g1 + g2 - u1) +
                               std::abs((f2 + f4) / 2.0 - f3 + g3 + g4 - u2));
            err = std::max(e1, std::abs(tt - rr));
            split = rr != 0.0 && tt != 0.0 && err > tol &&
                    err / std::abs((rr + tt) / 2.0) > tol / 100.0;
        }

        if (split && cansplit) {
            if (nstk + 1 > MXSTK) {
                flag = -1;
                fmt::listw(6, {"CCRINT: more than 30 subdomain divisions"});
                return;
            }
            stk[nstk++] = piece{{g3, f3, g4, f4}, h};
            // go on with the left half [x0, x2]
            f4 = f2;
            f3 = g2;
            f2 = f1;
            f1 = g1;
            h /= 2.0;
            continue;
        }
        // accepted (a piece too small to halve is accepted as it stands)
        sum += tt;
        if (err < tol) accr += err;

        // the piece is done: take up the most recently pushed right half
        if (nstk == 0) return;
        const piece& p = stk[--nstk];
        x0 = x0 + 8.0 * h;
        f0 = f4;
        f1 = p.v[0];
        f2 = p.v[1];
        f3 = p.v[2];
        f4 = p.v[3];
        h = p.q / 2.0;
    }
}
