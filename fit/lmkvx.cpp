// Levenberg-Marquardt driver of the fit: MINPACK's lmder restructured for
// bounded variables, per-parameter scales, an iteration limit, Jacobians
// formed by the objective, and a trace of every step.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <cminpack.h>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

// The varied-parameter names, for the trace.
std::vector<fmt::arg> names(int n) {
    std::vector<fmt::arg> v;
    for (int j = 1; j <= n; ++j) v.emplace_back(parms.vrname(j).full());
    return v;
}

// The Gauss-Newton vector is traced with sign -1, since lmpar solves for the positive residuals
// and the step taken is the negative of its solution.
std::vector<fmt::arg> values(const double* a, int n, double sign = 1.0) {
    std::vector<fmt::arg> v;
    for (int j = 0; j < n; ++j) v.emplace_back(sign * a[j]);
    return v;
}

// True when the limits of varied parameter i make it bounded.
bool bounded(int i) { return std::fabs(parms.vrmin(i)) + std::fabs(parms.vrmax(i)) > 1e-7; }

}  // namespace

// Direction 1 turns free values into bounded ones in place, and any other direction does the
// reverse. Unbounded parameters pass through unchanged either way. The two directions are inverses
// up to rounding, so calls have to come in pairs: mapping the same array twice the same way
// distorts it.
void mapxxx(double* x, int n, int dir) {
    for (int i = 1; i <= n; ++i) {
        if (!bounded(i)) continue;
        const double lo = parms.vrmin(i), hi = parms.vrmax(i);
        const double mid = 0.5 * (lo + hi), w = hi - lo;
        // an empty interval has no transform; the driver refuses it as bad input
        if (!(w > 0.0)) continue;
        double& v = x[i - 1];
        if (dir == 1) {
            // A logistic curve with slope 1 at the middle of the interval. With limits 0 and 10, a
            // free 5 stays 5 and a free 10 becomes 10*(1 - 1/(1 + e**2)), about 8.81.
            v = lo + w * (1.0 - 1.0 / (1.0 + std::exp(4.0 * (v - mid) / w)));
            continue;
        }
        // At or beyond a limit the logarithm below would be infinite or undefined, so the value is
        // reported and pulled inside first.
        if (v >= hi || v <= lo) {
            fmt::listw(6, {"error parameter limits exceeded", i, v, hi, lo});
            // move the value strictly inside; the relative factors do so only
            // for a limit of the right sign, else step in by a fraction of the width
            if (v >= hi) {
                v = 0.99999 * hi;
                // For hi = -2 and lo = -4 the factor gives -1.99998, which is above the limit, so
                // the value becomes -2 - 0.00002 instead. A limit of 0 needs this branch too, as
                // scaling leaves it at 0.
                if (!(v < hi && v > lo)) v = hi - 1e-5 * w;
            } else {
                v = 1.00001 * lo;
                if (!(v > lo && v < hi)) v = lo + 1e-5 * w;
            }
        }
        const double r = (v - lo) / w;
        // The argument equals r/(1 - r), which inverts the logistic: 8.81 within 0 to 10 gives r =
        // 0.881, a logarithm of about 2 and a free value of about 10.
        v = mid + 0.25 * w * std::log(1.0 / (1.0 - r) - 1.0);
    }
}

// Derivative of the bounded value with respect to the free one, taken at the bounded value p. A
// caller holding free values must map them first.
double mapslope(int i, double p) {
    if (!bounded(i)) return 1.0;
    const double lo = parms.vrmin(i), hi = parms.vrmax(i), w = hi - lo;
    if (!(w > 0.0)) return 1.0;
    // dp/du = 4 r (1 - r) with r = (p - lo)/w; at a limit, which the transform
    // never reaches, the slope is 0
    const double r = std::clamp((p - lo) / w, 0.0, 1.0);
    // With limits 0 and 10, p = 5 gives slope 1 and p = 9 gives 4*0.9*0.1 = 0.36.
    return 4.0 * r * (1.0 - r);
}

// Finds the damping par for which the solution x, scaled by diag, has a length within 10 percent
// of delta; par is 0 when the undamped solution is already short enough. On entry par is the
// starting guess. R is held in the upper triangle of r with its columns permuted by ipvt, while x,
// gnvec and sgrad come back in parameter order. The strict lower triangle of r is overwritten by
// qrsolv.
void lmpar(int n, double* r, int ldr, const int* ipvt, const double* diag, const double* qtb,
           double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2,
           double* gnvec, double* sgrad) {
    constexpr double p1 = 0.1, p001 = 0.001;
    const double dwarf = dpmpar(2);
    auto R = [&](int i, int j) -> double& { return r[(i - 1) + static_cast<std::size_t>(ldr) * (j - 1)]; };
    auto X = [&](int i) -> double& { return x[i - 1]; };
    auto W1 = [&](int i) -> double& { return wa1[i - 1]; };
    auto W2 = [&](int i) -> double& { return wa2[i - 1]; };
    auto D = [&](int i) { return diag[i - 1]; };
    auto P = [&](int i) { return ipvt[i - 1]; };

    // Gauss-Newton direction; least-squares solution when R is singular
    int nsing = n;
    for (int j = 1; j <= n; ++j) {
        W1(j) = qtb[j - 1];
        // nsing counts the columns before the first zero diagonal. With n = 3 and R(2,2) = 0 it is
        // 1, and components 2 and 3 of the solution are set to 0, which keeps the division below
        // off zero pivots.
        if (R(j, j) == 0.0 && nsing == n) nsing = j - 1;
        if (nsing < n) W1(j) = 0.0;
    }
    // Back substitution by columns: once a component is known, its share is taken out of all the
    // rows above it.
    for (int k = 1; k <= nsing; ++k) {
        const int j = nsing - k + 1;
        W1(j) /= R(j, j);
        const double temp = W1(j);
        for (int i = 1; i <= j - 1; ++i) W1(i) -= R(i, j) * temp;
    }
    for (int j = 1; j <= n; ++j) {
        // Undoes the column pivoting, so that x lines up with diag.
        X(P(j)) = W1(j);
        gnvec[P(j) - 1] = W1(j);
    }

    int iter = 0;
    for (int j = 1; j <= n; ++j) W2(j) = D(j) * X(j);
    double dxnorm = enorm(n, wa2);
    double fp = dxnorm - delta;
    // A Gauss-Newton step no longer than 1.1*delta is taken as it stands; sgrad is then left unset
    // and par ends as 0.
    if (fp > p1 * delta) {
        // lower bound from the Newton step when R has full rank
        double parl = 0.0;
        // The bound needs a solve with the transpose of R, which a zero pivot forbids; a
        // rank-deficient R keeps the lower bound 0.
        if (nsing >= n) {
            for (int j = 1; j <= n; ++j) {
                const int l = P(j);
                W1(j) = D(l) * (W2(l) / dxnorm);
            }
            for (int j = 1; j <= n; ++j) {
                double sum = 0.0;
                for (int i = 1; i <= j - 1; ++i) sum += R(i, j) * W1(i);
                W1(j) = (W1(j) - sum) / R(j, j);
            }
            const double temp = enorm(n, wa1);
            // Dividing by temp twice avoids forming its square, which could overflow or underflow.
            parl = ((fp / delta) / temp) / temp;
        }
        // upper bound from the scaled gradient
        for (int j = 1; j <= n; ++j) {
            double sum = 0.0;
            for (int i = 1; i <= j; ++i) sum += R(i, j) * qtb[i - 1];
            const int l = P(j);
            W1(j) = sum / D(l);
            sgrad[l - 1] = W1(j);
        }
        const double gnorm = enorm(n, wa1);
        double paru = gnorm / delta;
        // A zero gradient would make the upper bound 0 and leave no interval to search.
        if (paru == 0.0) paru = dwarf / std::fmin(delta, p1);

        par = std::fmax(par, parl);
        par = std::fmin(par, paru);
        if (par == 0.0) par = gnorm / dxnorm;

        for (;;) {
            ++iter;
            // The damping must be positive here, because qrsolv gets its square root times diag as
            // the extra diagonal.
            if (par == 0.0) par = std::fmax(dwarf, p001 * paru);
            double temp = std::sqrt(par);
            for (int j = 1; j <= n; ++j) W1(j) = temp * D(j);
            qrsolv(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
            for (int j = 1; j <= n; ++j) W2(j) = D(j) * X(j);
            dxnorm = enorm(n, wa2);
            temp = fp;
            fp = dxnorm - delta;
            // Stops when the length is within 10 percent of delta, when the lower bound is 0 and
            // the length is already short and not growing, or after ten rounds.
            if (std::fabs(fp) <= p1 * delta || (parl == 0.0 && fp <= temp && temp < 0.0) ||
                iter == 10)
                break;
            // Newton correction
            for (int j = 1; j <= n; ++j) {
                const int l = P(j);
                W1(j) = D(l) * (W2(l) / dxnorm);
            }
            for (int j = 1; j <= n; ++j) {
                // Forward substitution with the transposed factor of the damped system: qrsolv
                // left its diagonal in sdiag and the rest below the diagonal of r.
                W1(j) /= sdiag[j - 1];
                temp = W1(j);
                for (int i = j + 1; i <= n; ++i) W1(i) -= R(i, j) * temp;
            }
            temp = enorm(n, wa1);
            const double parc = ((fp / delta) / temp) / temp;
            // A step still too long means par is too small and raises the lower bound; one too
            // short lowers the upper bound. The corrected par then never falls below the lower
            // bound.
            if (fp > 0.0) parl = std::fmax(parl, par);
            if (fp < 0.0) paru = std::fmin(paru, par);
            par = std::fmax(parl, par + parc);
        }
    }
    if (iter == 0) par = 0.0;
}

// x holds bounded values on entry and on return, but free values in between. On return info is 0
// for refused input, 1 to 3 for convergence in the residuals, the step or both, 4 for a small
// gradient, 5 for the evaluation limit, 6 for the iteration limit, 7 to 9 for tolerances at
// machine precision, and 10 when the objective set a negative flag.
void lmkvx(lmfcn fcn, int m, int n, double* x, double* fvec, double* fjac, int ldfjac, double ftol,
           double xtol, double gtol, int maxfev, int maxitr, double* diag, const double* scale,
           double factor, int& nprint, int itrace, int ijacob, int& info, int& nfev, int& njev,
           int* ipvt, double* qtf, double* gnvec, double* sgrad, double* wa1, double* wa2,
           double* wa3, double* wa4) {
    constexpr double p1 = 0.1, p5 = 0.5, p25 = 0.25, p75 = 0.75, p0001 = 1e-4;
    auto FJ = [&](int i, int j) -> double& {
        return fjac[(i - 1) + static_cast<std::size_t>(ldfjac) * (j - 1)];
    };
    const bool trace = itrace != 0;
    int iflag = 0;

    // every call of the objective sees bounded values
    auto call = [&](double* xp, double* fv, int& flag) {
        mapxxx(xp, n, 1);
        fcn(m, n, xp, fv, fjac, ldfjac, flag);
        mapxxx(xp, n, -1);
    };
    // column norm divided by a positive scale
    auto scaled = [&](int j) { return scale[j - 1] > 0.0 ? wa2[j - 1] / scale[j - 1] : wa2[j - 1]; };

    const double epsmch = dpmpar(1);
    // Done before the input checks because the mapping back at the end runs for refused input as
    // well.
    mapxxx(x, n, -1);
    info = 0;
    nfev = 0;
    njev = 0;

    bool bad = n <= 0 || m < n || ldfjac < m || ftol < 0.0 || xtol < 0.0 || gtol < 0.0 ||
               maxfev <= 0 || maxitr <= 0 || factor <= 0.0;
    for (int i = 1; i <= n && !bad; ++i)
        if (bounded(i) && !(parms.vrmax(i) > parms.vrmin(i))) bad = true;

    if (!bad) {
        bool aborted = false;
        double fnorm = 0.0, par = 0.0, delta = 0.0, xnorm = 0.0;

        iflag = 1;
        call(x, fvec, iflag);
        nfev = 1;
        if (iflag < 0) {
            aborted = true;
        } else {
            fnorm = enorm(m, fvec);
            parms.resnrm = fnorm;
            par = 0.0;
            parms.iter = 1;
        }

        while (!aborted && info == 0) {
            // Jacobian at the current point
            iflag = ijacob != 0 ? 3 : 2;
            call(x, fvec, iflag);
            ++njev;
            // A Jacobian is charged as n evaluations whichever way it is formed, so with n = 5
            // each outer pass uses up at least 6 of maxfev.
            nfev += n;
            if (iflag < 0) { aborted = true; break; }
            // the objective differentiates by the bounded values; the steps and
            // the convergence tests work in the free ones
            double xb[MXVAR];
            // A copy is mapped, so x itself stays free for the step arithmetic. n must not exceed
            // MXVAR.
            for (int j = 0; j < n; ++j) xb[j] = x[j];
            mapxxx(xb, n, 1);
            for (int j = 1; j <= n; ++j) {
                if (!bounded(j)) continue;
                const double slope = mapslope(j, xb[j - 1]);
                // Chain rule, applied before the factorization so that the column norms, gradient
                // and steps all refer to the free variables.
                for (int i = 1; i <= m; ++i) FJ(i, j) *= slope;
            }
            if (nprint > 0) {
                iflag = 0;
                // With nprint = 2 this prints at iterations 1, 3, 5 and so on.
                if ((parms.iter - 1) % nprint == 0) call(x, fvec, iflag);
                if (iflag < 0) { aborted = true; break; }
            }

            // Leaves the Householder vectors in fjac, the diagonal of R in wa1 and the column
            // norms, in parameter order, in wa2.
            qrfac(m, n, fjac, ldfjac, 1, ipvt, n, wa1, wa2, wa3);

            if (parms.iter == 1) {
                for (int j = 1; j <= n; ++j) {
                    const double t = scaled(j);
                    diag[j - 1] = t == 0.0 ? 1.0 : t;
                }
                if (trace) {
                    fmt::write(itrace,
                               "(65(\"#\"),/,10x,\"TRACE OF LEVENBERG-MARQUARDT MINIMIZATION\",/,"
                               "65(\"#\"),/,/,\"INITIAL VALUES:\",/,16x,10(3x,a6,3x))",
                               names(n));
                    fmt::write(itrace, "(\"Col norms of J:\",10(2x,g10.4),/)", values(wa2, n));
                    fmt::write(itrace, "(9x,\"Scale:\",10(2x,g10.4))", values(diag, n));
                }
                for (int j = 1; j <= n; ++j) wa3[j - 1] = diag[j - 1] * x[j - 1];
                xnorm = enorm(n, wa3);
                delta = factor * xnorm;
                // A start at the origin of the free variables has norm 0, which would allow no
                // step at all.
                if (delta == 0.0) delta = factor;
                if (trace)
                    fmt::write(itrace,
                               "(/,10x,\"Scaled X norm: \",g11.5,/,5x,\"Trust region bound:\","
                               "g11.5,\"  =(\",g9.3,\"*Xnorm)\")",
                               {xnorm, delta, factor});
            }

            // Q-transpose times fvec into qtf
            for (int i = 1; i <= m; ++i) wa4[i - 1] = fvec[i - 1];
            for (int j = 1; j <= n; ++j) {
                if (FJ(j, j) != 0.0) {
                    double sum = 0.0;
                    for (int i = j; i <= m; ++i) sum += FJ(i, j) * wa4[i - 1];
                    const double temp = -sum / FJ(j, j);
                    for (int i = j; i <= m; ++i) wa4[i - 1] += FJ(i, j) * temp;
                }
                // The diagonal held part of the Householder vector until the reflection was
                // applied; only now can R's own diagonal replace it, completing the triangle lmpar
                // reads.
                FJ(j, j) = wa1[j - 1];
                qtf[j - 1] = wa4[j - 1];
            }

            // scaled gradient norm
            double gnorm = 0.0;
            // An exact fit leaves gnorm at 0 and ends with info 4 just below, so the later
            // divisions by fnorm never meet zero.
            if (fnorm != 0.0) {
                for (int j = 1; j <= n; ++j) {
                    const int l = ipvt[j - 1];
                    if (wa2[l - 1] != 0.0) {
                        double sum = 0.0;
                        for (int i = 1; i <= j; ++i) sum += FJ(i, j) * (qtf[i - 1] / fnorm);
                        gnorm = std::fmax(gnorm, std::fabs(sum / wa2[l - 1]));
                    }
                }
            }
            if (gnorm <= gtol) { info = 4; break; }

            // Scales can only grow from one iteration to the next. This must come before lmpar,
            // which reuses wa2 and destroys the column norms.
            for (int j = 1; j <= n; ++j) diag[j - 1] = std::fmax(diag[j - 1], scaled(j));

            // inner steps until one is accepted
            int k = 0;
            double ratio = 0.0;
            // A rejected step is retried with the same Jacobian and a smaller bound. That works
            // because the upper triangle of fjac, qtf and diag stay untouched within the loop.
            do {
                ++k;
                lmpar(n, fjac, ldfjac, ipvt, diag, qtf, delta, par, wa1, wa2, wa3, wa4, gnvec, sgrad);
                for (int j = 1; j <= n; ++j) {
                    wa1[j - 1] = -wa1[j - 1];
                    wa2[j - 1] = x[j - 1] + wa1[j - 1];
                    wa3[j - 1] = diag[j - 1] * wa1[j - 1];
                }
                const double pnorm = enorm(n, wa3);

                if (trace && k == 1) {
                    std::vector<fmt::arg> a{parms.iter, fnorm * fnorm};
                    for (auto& s : names(n)) a.push_back(s);
                    fmt::write(itrace,
                               "(/,65(\"#\"),/,\"Iteration\",i3,\": Chi-Sq=\",g11.5,/,/,12x,"
                               "10(3x,a6,3x))",
                               a);
                    fmt::write(itrace, "(7x,\"Xvec:\",10(2x,g10.4))", values(x, n));
                    fmt::write(itrace, "(6x,\"Scale:\",10(2x,g10.4))", values(diag, n));
                    // sgrad is filled only when lmpar had to damp the step, which is when par is
                    // not zero.
                    if (par != 0.0)
                        fmt::write(itrace, "(3x,\"Gradient:\",10(2x,g10.4))", values(sgrad, n));
                    fmt::write(itrace, "(1x,\"G-N vector:\",10(2x,g10.4))", values(gnvec, n, -1.0));
                }

                if (parms.iter == 1) {
                    if (trace) {
                        fmt::write(itrace, "(/,3x,\"Initial step size=\",g10.4)", {pnorm});
                        if (pnorm < delta)
                            fmt::write(itrace,
                                       "(3x,\"(TR bound has been reduced to the initial \","
                                       "\"step size)\",/)");
                    }
                    // The iteration number stays 1 until a step is accepted, so retries of the
                    // first iteration are also held to their own step length.
                    delta = std::fmin(delta, pnorm);
                }

                iflag = 1;
                call(wa2, wa4, iflag);
                ++nfev;
                if (iflag < 0) { aborted = true; break; }
                const double fnorm1 = enorm(m, wa4);
                if (trace)
                    fmt::write(itrace,
                               "(5x,65(\"-\"),/,5x,\"Step\",i3,\"; LMpar=\",g10.4,\" TR bound=\","
                               "g10.4,\"; Chi-Sq=\",g12.5)",
                               {k, par, delta, fnorm1 * fnorm1});

                double actred = -1.0;
                // Relative drop in chi-square: norms 10 and then 8 give 1 - 0.64 = 0.36. A trial
                // norm ten times the old one or more counts as -1 without being squared.
                if (p1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);

                // predicted reduction and directional derivative
                for (int j = 1; j <= n; ++j) {
                    wa3[j - 1] = 0.0;
                    const double temp = wa1[ipvt[j - 1] - 1];
                    // Builds R times the permuted step, whose length equals that of the Jacobian
                    // times the step.
                    for (int i = 1; i <= j; ++i) wa3[i - 1] += FJ(i, j) * temp;
                }
                const double temp1 = enorm(n, wa3) / fnorm;
                const double temp2 = std::sqrt(par) * pnorm / fnorm;
                const double prered = temp1 * temp1 + temp2 * temp2 / p5;
                const double dirder = -(temp1 * temp1 + temp2 * temp2);

                ratio = prered != 0.0 ? actred / prered : 0.0;

                // update of the step bound
                double shown;
                if (ratio <= p25) {
                    // When chi-square rose, the factor comes from a parabola along the step:
                    // dirder = -0.5 and actred = -0.5 give -0.25/-0.75, about 0.33. It is kept at
                    // 0.1 or above.
                    double temp = actred >= 0.0 ? p5 : p5 * dirder / (dirder + p5 * actred);
                    if (p1 * fnorm1 >= fnorm || temp < p1) temp = p1;
                    if (p1 * delta > pnorm) {
                        if (trace)
                            fmt::write(itrace,
                                       "(5x,\"(TR bound reduced to \",f4.1,\"*step length =\","
                                       "g11.5,\")\")",
                                       {10.0, pnorm / p1});
                        // A bound far beyond the step would need many cuts to matter. With step
                        // length 1 and bound 50 it drops to 10 first, then to 5 for a factor of
                        // 0.5.
                        delta = pnorm / p1;
                    }
                    delta = temp * delta;
                    par = par / temp;
                    shown = temp;
                } else if (par == 0.0 || ratio >= p75) {
                    delta = pnorm / p5;
                    par = p5 * par;
                    shown = 2.0;
                } else {
                    shown = 1.0;
                }
                if (trace) {
                    fmt::write(itrace,
                               "(5x,\"Actual/predicted Chi-Sq reduction=\",g10.4,\"; TR scaled "
                               "by \",f4.1,/,5x,65(\"-\"))",
                               {ratio, shown});
                    std::vector<fmt::arg> step;
                    // Must precede the acceptance below, which overwrites x and wa2; the
                    // differences shown are in free variables.
                    for (int j = 0; j < n; ++j) step.emplace_back(wa2[j] - x[j]);
                    fmt::write(itrace, "(12x,10(2x,g10.4))", step);
                }

                // Only here do x, fvec and the norms change, so after a rejected step they still
                // describe the last accepted point.
                if (ratio >= p0001) {
                    for (int j = 1; j <= n; ++j) {
                        x[j - 1] = wa2[j - 1];
                        wa2[j - 1] = diag[j - 1] * x[j - 1];
                    }
                    for (int i = 1; i <= m; ++i) fvec[i - 1] = wa4[i - 1];
                    xnorm = enorm(n, wa2);
                    fnorm = fnorm1;
                    parms.resnrm = fnorm;
                    ++parms.iter;
                }

                int code = 0;
                // The last condition, ratio at most 2, keeps a poor prediction from passing as
                // convergence.
                if (std::fabs(actred) <= ftol && prered <= ftol && p5 * ratio <= 1.0) code = 1;
                if (delta <= xtol * xnorm) code += 2;
                if (code != 0) { info = code; break; }

                // Later tests override earlier ones, so reaching both limits reports 6. As the
                // count starts at 1, maxitr = 20 allows 19 accepted steps.
                if (nfev >= maxfev) code = 5;
                if (parms.iter >= maxitr) code = 6;
                if (std::fabs(actred) <= epsmch && prered <= epsmch && p5 * ratio <= 1.0) code = 7;
                if (delta <= epsmch * xnorm) code = 8;
                if (gnorm <= epsmch) code = 9;
                if (code != 0) { info = code; break; }
            } while (ratio < p0001);
        }
        if (aborted) {
            info = 10;
            // Also suppresses the final printing call below, and tells the caller so through the
            // reference.
            nprint = 0;
        }
    }

    iflag = 0;
    mapxxx(x, n, 1);
    // Calls the objective directly because x is already bounded; the call wrapper would map it a
    // second time.
    if (nprint > 0) fcn(m, n, x, fvec, fjac, ldfjac, iflag);
}
