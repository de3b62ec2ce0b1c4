// One-parameter search: the deviation along the single entry of the search's
// varied list (p1pfun), bracketing of its minimum inside the permitted range
// (mnbrak), and Brent's parabolic/golden-section minimiser with its progress
// table (brent). Every evaluation of the objective is a full calculation, and
// a negative iflag from it stops either routine at once.
#include <cmath>
#include <string>
#include <vector>

#include <cminpack.h>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/stores.h"
#include "store/units.h"

namespace {

// Fortran SIGN(a, b): |a| with the sign of b (plus for b = 0)
double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// clips a point to the range limit on the side the points move towards
double clip(double x, double lim, double dir) { return (x - lim) * dir > 0.0 ? lim : x; }

// a layout to outunit and, while that is the log, to the terminal as well
void both(std::string_view layout, const std::vector<fmt::arg>& args) {
    fmt::write(stdio.outunit, layout, args);
    if (stdio.outunit != 6) fmt::write(6, layout, args);
}

}  // namespace

double p1pfun(double x, int& iflag) {
    iflag = 1;
    int m = expdat.nptall;
    double xv = x;
    pfun(m, 1, &xv, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    if (iflag < 0) return 0.0;
    // no residuals, no deviation (the search refuses to start without data)
    if (m <= 0) return 0.0;
    return enorm(m, lmcom.fvec.data()) / std::sqrt(static_cast<double>(m));
}

void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc, srchfcn f,
            double xlo, double xhi, int& iflag) {
    constexpr double GOLD = 1.618034;
    constexpr double GLIMIT = 10.0;
    constexpr double TINY = 1.0e-20;

    fa = f(ax, iflag);
    if (iflag < 0) return;
    fb = f(bx, iflag);
    if (iflag < 0) return;

    double dir = 1.0;
    double lim = xhi;
    if (fb > fa) {
        std::swap(ax, bx);
        std::swap(fa, fb);
        dir = -1.0;
        lim = xlo;
    }
    cx = clip(bx + GOLD * (bx - ax), lim, dir);
    fc = f(cx, iflag);
    if (iflag < 0) return;

    double u, fu;
    while (fb >= fc) {
        double r = (bx - ax) * (fb - fc);
        double q = (bx - cx) * (fb - fa);
        double s = sign(std::fmax(std::fabs(q - r), TINY), q - r);
        u = clip(bx - ((bx - cx) * q - (bx - ax) * r) / (2.0 * s), lim, dir);
        double ulim = clip(bx + GLIMIT * (cx - bx), lim, dir);
        if ((bx - u) * (u - cx) > 0.0) {
            // parabolic point between bx and cx
            fu = f(u, iflag);
            if (iflag < 0) return;
            if (fu < fc) {
                ax = bx;
                fa = fb;
                bx = u;
                fb = fu;
                iflag = 0;
                return;
            }
            if (fu > fb) {
                cx = u;
                fc = fu;
                iflag = 0;
                return;
            }
            if (cx == lim) {
                iflag = 1;
                return;
            }
            u = clip(cx + GOLD * (cx - bx), lim, dir);
            fu = f(u, iflag);
            if (iflag < 0) return;
        } else if ((cx - u) * (u - ulim) > 0.0) {
            // parabolic point between cx and its allowed limit
            if (cx == lim) {
                iflag = 1;
                return;
            }
            fu = f(u, iflag);
            if (iflag < 0) return;
            if (fu < fc) {
                bx = cx;
                cx = u;
                u = clip(u + GOLD * (u - bx), lim, dir);
                fb = fc;
                fc = fu;
                fu = f(u, iflag);
                if (iflag < 0) return;
            }
        } else if ((u - ulim) * (ulim - cx) >= 0.0) {
            if (cx == lim) {
                iflag = 1;
                return;
            }
            u = ulim;
            fu = f(u, iflag);
            if (iflag < 0) return;
        } else {
            if (cx == lim) {
                iflag = 1;
                return;
            }
            u = clip(cx + GOLD * (cx - bx), lim, dir);
            fu = f(u, iflag);
            if (iflag < 0) return;
        }
        ax = bx;
        bx = cx;
        cx = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
    iflag = 0;
}

double brent(double ax, double bx, double cx, srchfcn f, double tol, double& xmin,
             const std::string& name, int& iflag) {
    constexpr int ITMAX = 100;
    constexpr double CGOLD = 0.381966;
    // absolute tolerances: the bracket is narrowed to tol around the best point
    const double tol1 = tol;
    const double tol2 = 2.0 * tol;

    double a = std::fmin(ax, cx);
    double b = std::fmax(ax, cx);
    double v = bx, w = bx, x = bx;
    double d = 0.0, e = 0.0;
    double fx = f(x, iflag);
    fmt::listw(6, {"brent1 call func, x= ", x, fx});
    if (iflag < 0) return 0.0;
    double fv = fx, fw = fx;

    fchar<6> nm;
    nm.set(name);
    for (int i = 1;; ++i) {
        if (i > ITMAX) {
            tpause("Brent exceed maximum iterations.");
            break;
        }
        double xm = 0.5 * (a + b);
        if (i == 1) both("(/,28(\"-\"),/,\"Iter\",5x,\"RmsDv\",6x,a,/,28(\"-\"))", {nm.full()});
        both("(i4,4x,g10.4,2x,g24.18)", {i, fx, x});
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;

        bool golden = true;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            double etemp = e;
            e = d;
            if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x))) {
                d = p / q;
                double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = sign(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            e = x >= xm ? a - x : b - x;
            d = CGOLD * e;
        }
        double u = std::fabs(d) >= tol1 ? x + d : x + sign(tol1, d);
        double fu = f(u, iflag);
        fmt::listw(6, {"brent2 call func, x= ", u, fu});
        if (iflag < 0) return 0.0;

        if (fu <= fx) {
            if (u >= x) a = x;
            else b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x) a = u;
            else b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    xmin = x;
    both("(28(\"-\"),/)", {});
    return fx;
}
