// Unconjugated vector kernels of the complex-symmetric solver, the product
// with the sparse store, and the conjugate-gradient tridiagonalisation.
// Every inner product here is x^T y = sum x(j) y(j), without conjugation;
// only the true residual uses the Euclidean norm.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

void zdotu2(cplx& result, const cplx* x, const cplx* y, int n) {
    result = cplx(0.0, 0.0);
    if (n <= 0) return;
    double sre = 0.0, sim = 0.0, xx = 0.0, yy = 0.0;
    for (int j = 0; j < n; ++j) {
        const double xr = x[j].real(), xi = x[j].imag();
        const double yr = y[j].real(), yi = y[j].imag();
        sre += xr * yr - xi * yi;
        sim += xr * yi + xi * yr;
        xx += xr * xr + xi * xi;
        yy += yr * yr + yi * yi;
    }
    // parts that are rounding noise relative to the operands are exact zeros
    const double d = std::sqrt(xx * yy);
    if (d != 0.0) {
        if (std::fabs(sre) / d < RNDOFF) sre = 0.0;
        if (std::fabs(sim) / d < RNDOFF) sim = 0.0;
    }
    result = cplx(sre, sim);
}

void zaxpy2(const cplx* x, cplx* y, cplx a, int n) {
    for (int j = 0; j < n; ++j) y[j] += a * x[j];
}

void zaypx(const cplx* x, cplx* y, cplx a, int n) {
    for (int j = 0; j < n; ++j) y[j] = x[j] + a * y[j];
}

void znormu(cplx& result, const cplx* x, int n) {
    result = cplx(0.0, 0.0);
    if (n <= 0) return;
    double sre = 0.0, sim = 0.0, xx = 0.0;
    for (int j = 0; j < n; ++j) {
        const double xr = x[j].real(), xi = x[j].imag();
        sre += xr * xr - xi * xi;
        sim += 2.0 * xr * xi;
        xx += xr * xr + xi * xi;
    }
    if (xx == 0.0) return;
    const double mu = std::sqrt(std::abs(cplx(sre, sim)));
    if (mu / std::sqrt(xx) < RNDOFF) return;
    const double theta = std::atan2(sim, sre) / 2.0;
    result = cplx(mu * std::cos(theta), mu * std::sin(theta));
}

void scmvm(const cplx* x, cplx* y, int n) {
    if (n <= 0) return;
    if (part.on && n == part.d) {
        part_mvm(x, y);
        return;
    }
    for (int j = 1; j <= n; ++j) y[j - 1] = scmat.smdiag(j) * x[j - 1];
    // each stored element of the upper triangle acts on both triangles
    for (int j = 1; j <= n; ++j) {
        const cplx xj = x[j - 1];
        double are = 0.0, aim = 0.0;
        for (int k = scmat.smrowi(j); k < scmat.smrowi(j + 1); ++k) {
            const int q = scmat.smcol(k);
            const double v = scmat.smval(k);
            // i v x(j) into y(q), i v x(q) into the row sum
            y[q - 1] += cplx(-v * xj.imag(), v * xj.real());
            are -= v * x[q - 1].imag();
            aim += v * x[q - 1].real();
        }
        for (int t = scmat.smrowr(j); t < scmat.smrowr(j + 1); ++t) {
            const int u = MXSMEL + 1 - t;
            const int q = scmat.smcol(u);
            const double v = scmat.smval(u);
            y[q - 1] += v * xj;
            are += v * x[q - 1].real();
            aim += v * x[q - 1].imag();
        }
        y[j - 1] += cplx(are, aim);
    }
}

extern "C" void zgemv_(const char* trans, const int* m, const int* n, const cplx* alpha, const cplx* a,
                       const int* lda, const cplx* x, const int* incx, const cplx* beta, cplx* y,
                       const int* incy, std::size_t);

namespace {

// projections of the residual on the Lanczos vectors
cplx proj[MXLANC];

// r loses its components along the first k Lanczos vectors, in the
// unconjugated sense: r := r - Q (Q^T r). Without it the vectors lose their
// orthogonality once a Ritz value has converged, the value comes back as
// copies, and the Ritz vectors formed through Q follow rounding. A second
// pass is made when the first one removed most of r: what is left is then
// no longer large beside the rounding of the projection itself.
void reorth(const cplx* lanvec, cplx* r, int n, int k) {
    const cplx one(1.0, 0.0), mone(-1.0, 0.0), zero(0.0, 0.0);
    const int ld = MXDIM, inc = 1;
    double before = 0.0;
    for (int j = 0; j < n; ++j) before += std::norm(r[j]);
    for (int pass = 0; pass < 2; ++pass) {
        zgemv_("t", &n, &k, &one, lanvec, &ld, r, &inc, &zero, proj, &inc, 1);
        zgemv_("n", &n, &k, &mone, lanvec, &ld, proj, &inc, &one, r, &inc, 1);
        double after = 0.0;
        for (int j = 0; j < n; ++j) after += std::norm(r[j]);
        if (after > 0.5 * before) break;
        before = after;
    }
}

// The Euclidean (conjugated) norm of b - (A + sigma I) x, leaving the vector in t.
double true_residual(const cplx* b, const cplx* x, cplx* t, cplx sigma, int n) {
    scmvm(x, t, n);
    zaxpy2(x, t, sigma, n);
    double s = 0.0;
    for (int j = 0; j < n; ++j) {
        t[j] = b[j] - t[j];
        s += std::norm(t[j]);
    }
    return std::sqrt(s);
}

void debug_row(int step, double pseudo, double err) {
    fmt::write(3, "(2x,i4,3x,g12.5,2x,g12.5)", {step, pseudo, err});
}

// The steps from st.m + 1 on, up to maxstep or a stop; x, r (cgr) and p
// (cgp) hold the state of step st.m. T is written with toffd(i) the coupling
// of rows i-1 and i, as the step produces it. A run on (runon true) is after
// the Lanczos vectors alone: it forms no true residual, and it goes on past
// a pseudo-residual of 1e-17, since the residual r only sets the scale of
// the next vector; r and p are then scaled up together before r^T r can
// underflow, which leaves alpha, beta and T as they are.
void cgsteps(const cplx* b, int n, int maxstep, double cgtol, cplx sigma, cplx* x, cplx* lanvec,
             cplx* tdiag, cplx* toffd, cplx* cgt, cplx* r, cplx* p, cplx* w, double& errmin,
             int& ndmin, bool debug, bool runon, cgstate& st) {
    for (int i = st.m + 1;; ++i) {
        cplx rho = st.rho, beta(0.0, 0.0);
        // the first step from a fresh vector has no coupling to the steps before
        const bool fresh = st.restart;
        st.restart = false;
        if (i >= 2 && !fresh) {
            cplx rho_new;
            zdotu2(rho_new, r, r, n);
            if (runon && std::abs(rho_new) < 1.0e-200 && std::abs(rho_new) > 0.0) {
                const double up = 1.0e100;
                for (int j = 0; j < n; ++j) {
                    r[j] *= up;
                    p[j] *= up;
                }
                rho_new *= up * up;
                rho *= up * up;
                st.s *= up;
                st.xscale *= up;
            }
            beta = rho_new / rho;
            rho = rho_new;
        }
        // square root of rho, with noise parts cut to exact zeros
        const double mu = std::sqrt(std::abs(rho));
        cplx s(0.0, 0.0);
        // (an orthogonalised run and a run on take r at its own scale:
        // zdotu2 has already made a rho that is rounding relative to |r|^2
        // an exact zero, and a part of s is noise only relative to mu; an
        // absolute cut would change s by a jump as mu falls past it)
        const bool scaled = runon || st.orth;
        if (mu > (scaled ? 0.0 : RNDOFF)) {
            const double theta = std::atan2(rho.imag(), rho.real()) / 2.0;
            double sr = mu * std::cos(theta), si = mu * std::sin(theta);
            const double cut = scaled ? RNDOFF * mu : RNDOFF;
            if (std::fabs(sr) < cut) sr = 0.0;
            if (std::fabs(si) < cut) si = 0.0;
            s = cplx(sr, si);
        }
        // a vanishing r^T r leaves the step undefined: stop with the steps done
        if (s == cplx(0.0, 0.0)) {
            st.ended = true;
            break;
        }
        // An orthogonalised run whose next coupling vanishes beside T has
        // spanned an invariant subspace (the Krylov space of the starting
        // vector can be smaller than the space, as where symmetry or a
        // decoupled block confines it): its pairs are exact, and a step on
        // would take a vector of rounding as the next Lanczos vector, with
        // elements of T that grow without bound.
        const cplx coupling = beta * st.s / (-st.alpha * s);
        if (st.orth && i >= 2 && !fresh && std::abs(coupling) <= 1.0e-14 * st.tscale) {
            st.ended = true;
            break;
        }

        cplx* q = lanvec + static_cast<std::size_t>(i - 1) * MXDIM;
        for (int j = 0; j < n; ++j) q[j] = r[j] / s;

        if (i >= 2) zaypx(r, p, beta, n);
        scmvm(p, w, n);
        zaxpy2(p, w, sigma, n);
        cplx ptw;
        zdotu2(ptw, p, w, n);
        if (ptw == cplx(0.0, 0.0)) {
            st.ended = true;
            break;
        }
        const cplx alpha = rho / ptw;

        tdiag[i - 1] = 1.0 / alpha + beta / st.alpha - sigma;
        toffd[i - 1] = coupling;
        st.tscale = std::max({st.tscale, std::abs(tdiag[i - 1]), std::abs(toffd[i - 1])});

        // steps from a fresh vector are outside the Krylov space of b
        if (!st.restarted) zaxpy2(p, x, alpha / st.xscale, n);
        zaxpy2(w, r, -alpha, n);
        if (st.orth) {
            reorth(lanvec, r, n, i);
            mirror_even(r, n);
        }

        if (!runon) st.eps = true_residual(b, x, cgt, sigma, n);
        st.pseudo = mu / st.xscale;
        st.m = i;
        st.rho = rho;
        st.alpha = alpha;
        st.s = s;

        // n orthonormal Lanczos vectors span the space: T is A itself
        if (st.orth && i >= n) {
            st.ended = true;
            break;
        }
        if (!runon) {
            if (st.pseudo < 1.0e-17) break;
            if (st.eps < cgtol) break;
            if (st.eps < errmin) {
                errmin = st.eps;
                ndmin = i;
            }
            if (debug && i % 10 == 0) debug_row(i, st.pseudo, st.eps);
        }
        if (i >= maxstep) break;
    }
}

// toffd(k) becomes the coupling of rows k and k+1 of the m rows of T
void couplings_down(cplx* toffd, int m) {
    for (int k = 1; k < m; ++k) toffd[k - 1] = toffd[k];
    if (m >= 1) toffd[m - 1] = cplx(0.0, 0.0);
}

}  // namespace

void cscg(const cplx* b, int n, int nstep, double cgtol, cplx sigma, cplx* x, cplx* lanvec,
          cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, cplx* cgp, cplx* w, int& ndone,
          double& error, double& errmin, int& ndmin, cgstate* state, bool orth) {
    const bool debug = (parms.idebug & 1) != 0;
    if (debug) {
        fmt::write(3, "(\" ** CG calculation **\")");
        fmt::write(3, "(3x,\"step\",5x,\"error\",3x,\"true error\")");
    }
    // lanvec has MXLANC columns; never run past them whatever nstep says
    const int maxstep = nstep < MXLANC ? nstep : MXLANC;

    for (int j = 0; j < n; ++j) {
        cgr[j] = b[j];
        cgp[j] = b[j];
    }
    cgstate st;
    st.orth = orth;
    zdotu2(st.rho, cgr, cgr, n);
    // with x = 0 the true residual is b itself (reported if no step can be made)
    double eps = 0.0;
    for (int j = 0; j < n; ++j) eps += std::norm(b[j]);
    st.eps = std::sqrt(eps);
    st.pseudo = std::sqrt(std::abs(st.rho));

    cgsteps(b, n, maxstep, cgtol, sigma, x, lanvec, tdiag, toffd, cgt, cgr, cgp, w, errmin, ndmin,
            debug, false, st);
    const int m = st.m;
    error = st.eps;
    if (debug) debug_row(m, st.pseudo, st.eps);

    couplings_down(toffd, m);
    ndone = (st.eps <= cgtol) ? m : -m;
    if (state) *state = st;
}

bool cscg_restart(int n, const cplx* lanvec, cplx* cgr, cplx* cgp, cgstate& state) {
    if (!state.orth || !state.ended || state.m < 1 || state.m >= n) return false;
    for (int t = 1; t <= 3; ++t) {
        double before = 0.0;
        for (int j = 0; j < n; ++j) {
            cgr[j] = cplx(std::cos(0.37 * t * (j + 1) + t), std::sin(0.61 * t * (j + 1)));
            before += std::norm(cgr[j]);
        }
        mirror_even(cgr, n);
        for (int pass = 0; pass < 2; ++pass) {
            reorth(lanvec, cgr, n, state.m);
            mirror_even(cgr, n);
        }
        double after = 0.0;
        for (int j = 0; j < n; ++j) after += std::norm(cgr[j]);
        // nothing but rounding left outside the Lanczos vectors
        if (!(after > 1.0e-12 * before)) continue;
        cplx rho;
        zdotu2(rho, cgr, cgr, n);
        if (rho == cplx(0.0, 0.0)) continue;
        for (int j = 0; j < n; ++j) cgp[j] = cgr[j];
        state.rho = rho;
        state.restart = state.restarted = true;
        state.ended = false;
        return true;
    }
    return false;
}

void cscgon(const cplx* b, int n, int nstep, cplx sigma, cplx* x, cplx* lanvec, cplx* tdiag,
            cplx* toffd, cplx* cgt, cplx* cgr, cplx* cgp, cplx* w, int& ndone, double& error,
            double& errmin, int& ndmin, cgstate& state) {
    const int m0 = state.m;
    const int maxstep = nstep < MXLANC ? nstep : MXLANC;
    if (state.ended || m0 < 1 || m0 >= maxstep) {
        ndone = -m0;
        error = state.eps;
        return;
    }
    // back to the couplings as the steps produce them, then on
    for (int k = m0 - 1; k >= 1; --k) toffd[k] = toffd[k - 1];
    toffd[0] = cplx(0.0, 0.0);
    cgsteps(b, n, maxstep, 0.0, sigma, x, lanvec, tdiag, toffd, cgt, cgr, cgp, w, errmin, ndmin,
            false, true, state);
    couplings_down(toffd, state.m);
    // the true residual of the last iterate, once
    if (state.m > m0) state.eps = true_residual(b, x, cgt, sigma, n);
    error = state.eps;
    ndone = -state.m;
}
