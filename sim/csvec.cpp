// Eigenvector of the complex-symmetric Lanczos matrix T for one eigenvalue, by
// inverse iteration with partial pivoting between neighbouring rows, normalised
// so that x^T x = 1 (unconjugated).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

// One step of inverse iteration: x := (T - lambda I)^-1 x for the tridiagonal
// T (diagonal tdiag, couplings toffd, 1..m), by elimination with partial
// pivoting between neighbouring rows; flags(l) records an exchange of rows l
// and l+1, cgt keeps the multipliers. A zero pivot where T splits, and a last
// pivot of magnitude lasttol or less, are replaced by eps (1 + i).
void tdsolve(const cplx* tdiag, const cplx* toffd, cplx lambda, cplx* cgt, cplx* x, int* flags, int m,
             double eps, double lasttol) {
    auto TD = [tdiag](int k) { return tdiag[k - 1]; };
    auto TO = [toffd](int k) { return toffd[k - 1]; };
    auto C = [cgt](int k) -> cplx& { return cgt[k - 1]; };
    auto X = [x](int k) -> cplx& { return x[k - 1]; };
    cplx p = TD(1) - lambda;
    cplx a = TO(1);
    for (int l = 1; l <= m - 1; ++l) {
        const cplx e = TO(l);
        // T splits here and lambda is an eigenvalue of the leading block:
        // treat the zero pivot like a vanishing last one
        if (p == cplx(0.0, 0.0) && e == cplx(0.0, 0.0)) p = cplx(eps, eps);
        if (!abs_lt(p, e)) {
            flags[l] = 0;
            C(l) = a / p;
            X(l) = X(l) / p;
            X(l + 1) -= e * X(l);
            p = TD(l + 1) - lambda - (e / p) * a;
            a = TO(l + 1);
        } else {
            flags[l] = 1;  // rows l and l+1 exchanged
            const cplx pe = p / e;
            C(l) = TD(l + 1) - lambda;
            const cplx xl = X(l);
            X(l) = X(l + 1);
            X(l + 1) = xl - pe * X(l + 1);
            p = a - (TD(l + 1) - lambda) * pe;
            a = -TO(l + 1) * pe;
        }
    }
    // an exact eigenvalue leaves a vanishing last pivot
    if (abs_le(p, lasttol)) p = cplx(eps, eps);
    X(m) = X(m) / p;
    for (int l = m - 1; l >= 1; --l) {
        if (flags[l] == 1) {
            cplx sum = X(l) - C(l) * X(l + 1);
            if (l + 2 <= m) sum -= TO(l + 1) * X(l + 2);
            X(l) = sum / TO(l);
        } else {
            X(l) -= C(l) * X(l + 1);
        }
    }
}

namespace {

// T of order m as the solves see it: the coupling to the next Lanczos vector
// set aside (returned, for the caller to put back), and the pivot floor
// 3e-13 |T|. A zero T (a space without dynamics, e.g. populations that
// neither relax nor mix) still needs a nonzero floor, or 0/0 ends in NaN.
cplx cut_t(const cplx* tdiag, cplx* toffd, int m, double& eps) {
    const cplx beta = toffd[m - 1];
    toffd[m - 1] = cplx(0.0, 0.0);
    double tnorm = 0.0;
    for (int k = 0; k < m; ++k) tnorm += std::abs(tdiag[k]) + std::abs(toffd[k]);
    eps = static_cast<double>(static_cast<float>(3.0e-13)) * (tnorm > 0.0 ? tnorm : 1.0);
    return beta;
}

}  // namespace

void csvec(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, cplx lambda, double& xm, double& res,
           double* cgr, double* cgp, int* ipiv, int m, int& itmax) {
    if (m > MXLANC) {
        std::string text = fmt::list({"n too big in csvec ", m, MXLANC});
        if (!text.empty() && text.back() == '\n') text.pop_back();
        units::stop(text);
    }
    if (m < 1) return;
    auto TD = [tdiag](int k) -> cplx& { return tdiag[k - 1]; };
    auto TO = [toffd](int k) -> cplx& { return toffd[k - 1]; };
    auto C = [cgt](int k) -> cplx& { return cgt[k - 1]; };
    auto X = [x](int k) -> cplx& { return x[k - 1]; };

    // start vector (1 + i, 0, ..., 0)
    for (int k = 0; k < MXLANC; ++k) {
        cgr[k] = 0.0;
        cgp[k] = 0.0;
    }
    cgr[0] = 1.0;
    cgp[0] = 1.0;

    double eps = 0.0;
    const cplx beta = cut_t(tdiag, toffd, m, eps);
    const double v = m * eps;

    // the start is scaled in single precision
    float ssum = 0.0f;
    for (int k = 0; k < m; ++k)
        ssum = static_cast<float>(static_cast<double>(ssum) + std::fabs(cgr[k]) + std::fabs(cgp[k]));
    const double scale = static_cast<float>(v / ssum);
    for (int k = 0; k < m; ++k) {
        ipiv[k] = 0;
        x[k] = scale * cplx(cgr[k], cgp[k]);
    }

    const int limit = itmax;
    int it = 1;
    bool converged = false;
    for (;;) {
        tdsolve(tdiag, toffd, lambda, cgt, x, ipiv, m, eps, RNDOFF);
        // sum |x(l)| >= 1 settled on the lower bounds of the moduli first
        double lb = 0.0;
        for (int l = 1; l <= m; ++l) lb += std::max(std::fabs(X(l).real()), std::fabs(X(l).imag()));
        double h = lb;
        if (lb < 1.0) {
            h = 0.0;
            for (int l = 1; l <= m; ++l) h += std::abs(X(l));
        }
        if (h >= 1.0) {
            converged = true;
            break;
        }
        ++it;
        if (it > limit) break;
        for (int l = 1; l <= m; ++l) X(l) *= v / h;
        for (int k = 0; k < m; ++k) ipiv[k] = 0;
    }
    itmax = it;

    cplx nrm;
    znormu(nrm, x, m);
    if (nrm != cplx(0.0, 0.0))
        for (int l = 1; l <= m; ++l) X(l) /= nrm;
    xm = std::abs(X(m));

    // residual (T - lambda I) x with the last coupling still zero
    if (m == 1) {
        C(1) = (TD(1) - lambda) * X(1);
    } else {
        C(1) = (TD(1) - lambda) * X(1) + TO(1) * X(2);
        for (int k = 2; k <= m - 1; ++k)
            C(k) = TO(k - 1) * X(k - 1) + (TD(k) - lambda) * X(k) + TO(k) * X(k + 1);
        C(m) = TO(m - 1) * X(m - 1) + (TD(m) - lambda) * X(m);
    }
    cplx rr;
    zdotu2(rr, cgt, cgt, m);
    res = std::abs(rr);
    if (!converged) res = -res;
    TO(m) = beta;
}

// The start e1 of csvec holds a pair of small weight only weakly, so its
// solve leaves in the vector a share of the neighbouring pairs of large
// weight. One more solve from that vector removes it (x^T x = 1 again
// after). Where every pair of a run is kept, such vectors moved mixing
// spectra by up to 2e-4 of the peak between parameter values 1e-5 apart.
// Column k of x (leading dimension ldx) belongs to lambda[k] and is solved
// again where again[k] is set; T is set up once for all of them.
void csvec_again(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, int ldx, const cplx* lambda, const bool* again,
                 int count, int* ipiv, int m) {
    if (m < 1) return;
    double eps = 0.0;
    const cplx beta = cut_t(tdiag, toffd, m, eps);
    // the scale of csvec's start, so that the pivot floor acts alike
    const double v = m * eps;
    for (int k = 0; k < count; ++k) {
        if (!again[k]) continue;
        cplx* xk = x + static_cast<std::size_t>(ldx) * k;
        double h = 0.0;
        for (int i = 0; i < m; ++i) h += std::abs(xk[i]);
        if (h <= 0.0) continue;
        for (int i = 0; i < m; ++i) {
            xk[i] *= v / h;
            ipiv[i] = 0;
        }
        tdsolve(tdiag, toffd, lambda[k], cgt, xk, ipiv, m, eps, RNDOFF);
        cplx nrm;
        znormu(nrm, xk, m);
        if (nrm != cplx(0.0, 0.0))
            for (int i = 0; i < m; ++i) xk[i] /= nrm;
    }
    toffd[m - 1] = beta;
}

namespace {

// an orthonormal basis of the invariant subspace of a cluster, one column
// each (a larger cluster gets the span of MXCLUS starts)
farr2<cplx, MXLANC, MXCLUS> CLBASIS;
// the cluster's matrix in that basis, B^T T B, and a work copy for the solves
cplx TCL[MXCLUS][MXCLUS], LU[MXCLUS][MXCLUS];
// the vectors of the cluster in that basis, one row each, and their values
cplx UCL[MXCLUS][MXCLUS];
cplx LCL[MXCLUS];

// y := y - (b^T y) b for columns of m rows
void project_out(cplx* y, const cplx* b, int m) {
    cplx d(0.0, 0.0);
    for (int l = 0; l < m; ++l) d += b[l] * y[l];
    for (int l = 0; l < m; ++l) y[l] -= d * b[l];
}

// y made orthogonal (two passes) to the k vectors b(0..k-1), then scaled to
// a largest modulus of 1; false where nothing is left of it
template <class Basis>
bool orthogonal_step(cplx* y, int m, int k, Basis b) {
    for (int pass = 0; pass < 2; ++pass)
        for (int q = 0; q < k; ++q) project_out(y, b(q), m);
    double big = 0.0;
    for (int l = 0; l < m; ++l) big = std::max(big, std::abs(y[l]));
    if (big == 0.0) return false;
    for (int l = 0; l < m; ++l) y[l] /= big;
    return true;
}

// y scaled to y^T y = 1; false for a vector with y^T y = 0, which is no
// member of an orthonormal basis
bool unit(cplx* y, int m) {
    cplx nrm;
    znormu(nrm, y, m);
    if (nrm == cplx(0.0, 0.0)) return false;
    for (int l = 0; l < m; ++l) y[l] /= nrm;
    return true;
}

// y := T y for the tridiagonal T of m rows
void tmul(const cplx* tdiag, const cplx* toffd, const cplx* y, cplx* out, int m) {
    for (int l = 0; l < m; ++l) {
        cplx t = tdiag[l] * y[l];
        if (l > 0) t += toffd[l - 1] * y[l - 1];
        if (l + 1 < m) t += toffd[l] * y[l + 1];
        out[l] = t;
    }
}

// The vectors of a cluster of c basis columns (made orthonormal in CLBASIS)
// one eigenvalue at a time: the members' eigenvalues of T (raw, s of them)
// fall into groups that coincide to 1e-12 of T, and each group gets as many
// vectors as it has members, by inverse iteration with the small matrix of
// the cluster at the group's mean, each made orthonormal to all before it.
// The c vectors then span the cluster's subspace exactly, whatever share of
// one group's eigenspace the rounding gave another one (between values that
// close, T itself fixes no more), and each carries the value of its group.
// Returns the vectors made (rows of UCL, values in LCL).
int cluster_values(const cplx* tdiag, const cplx* toffd, int c, const cplx* raw, int s, int m) {
    static cplx tb[MXLANC];
    double tmax = 0.0;
    for (int l = 0; l < m; ++l) tmax = std::max({tmax, std::abs(tdiag[l]), std::abs(toffd[l])});
    for (int j = 0; j < c; ++j) {
        tmul(tdiag, toffd, CLBASIS.col(j + 1), tb, m);
        for (int i = 0; i < c; ++i) {
            cplx d(0.0, 0.0);
            const cplx* b = CLBASIS.col(i + 1);
            for (int l = 0; l < m; ++l) d += b[l] * tb[l];
            TCL[i][j] = d;
        }
    }
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < i; ++j) TCL[i][j] = TCL[j][i] = 0.5 * (TCL[i][j] + TCL[j][i]);
    double tcmax = 0.0;
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j) tcmax = std::max(tcmax, std::abs(TCL[i][j]));

    // the groups in increasing real part
    static int order[MXLANC];
    for (int i = 0; i < s; ++i) order[i] = i;
    std::sort(order, order + s, [raw](int a, int b) { return raw[a].real() < raw[b].real(); });
    int made = 0;
    for (int g0 = 0; g0 < s && made < c;) {
        int g1 = g0 + 1;
        while (g1 < s && std::abs(raw[order[g1]] - raw[order[g1 - 1]]) <= 1.0e-12 * tmax) ++g1;
        cplx mean(0.0, 0.0);
        for (int i = g0; i < g1; ++i) mean += raw[order[i]];
        mean /= double(g1 - g0);
        // LU of TCL - mean I with partial pivoting; a vanishing pivot is the
        // eigenvalue itself and becomes rounding
        int piv[MXCLUS];
        for (int i = 0; i < c; ++i)
            for (int j = 0; j < c; ++j) LU[i][j] = TCL[i][j] - (i == j ? mean : cplx(0.0, 0.0));
        for (int k = 0; k < c; ++k) {
            int p = k;
            for (int i = k + 1; i < c; ++i)
                if (std::abs(LU[i][k]) > std::abs(LU[p][k])) p = i;
            piv[k] = p;
            if (p != k)
                for (int j = 0; j < c; ++j) std::swap(LU[k][j], LU[p][j]);
            if (std::abs(LU[k][k]) <= 1.0e-15 * tcmax) LU[k][k] = cplx(1.0e-15 * tcmax, 1.0e-15 * tcmax);
            for (int i = k + 1; i < c; ++i) {
                const cplx f = LU[i][k] / LU[k][k];
                LU[i][k] = f;
                for (int j = k + 1; j < c; ++j) LU[i][j] -= f * LU[k][j];
            }
        }
        for (int j = 0; j < g1 - g0 && made < c; ++j) {
            cplx* u = UCL[made];
            for (int i = 0; i < c; ++i) u[i] = cplx(std::cos(0.9 * (j + 1) * (i + 1)), std::sin(0.4 * (j + 1) * (i + 1) + j));
            for (int it = 0; it < 3; ++it) {
                for (int k = 0; k < c; ++k)
                    if (piv[k] != k) std::swap(u[k], u[piv[k]]);
                for (int i = 1; i < c; ++i)
                    for (int k = 0; k < i; ++k) u[i] -= LU[i][k] * u[k];
                for (int i = c - 1; i >= 0; --i) {
                    for (int k = i + 1; k < c; ++k) u[i] -= LU[i][k] * u[k];
                    u[i] /= LU[i][i];
                }
                if (!orthogonal_step(u, c, made, [](int q) { return UCL[q]; })) break;
            }
            if (!unit(u, c)) continue;
            LCL[made] = mean;
            ++made;
        }
        g0 = g1;
    }
    return made;
}

}  // namespace

void csvecs(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, cplx lambda, int s, double& xm, int* ipiv, int m,
            cplx* rest, int ldr, const cplx* raw, cplx* lam) {
    if (m < 1) return;
    double eps = 0.0;
    const cplx beta = cut_t(tdiag, toffd, m, eps);

    // Inverse iteration from as many different starts as the cluster has
    // members, each kept orthogonal (unconjugated) to the ones before: the
    // solves amplify every direction of the cluster alike, so the columns
    // end up spanning its invariant subspace, whichever vectors they are.
    // For the full basis the solves also go through the members' own
    // eigenvalues, since members that differ can lie almost as far from
    // their mean as the nearest eigenvalue outside the cluster.
    const int nb = std::min(s, MXCLUS);
    const int nshift = rest && raw ? 3 + 2 * s : 3;
    int made = 0;
    for (int j = 0; j < nb; ++j) {
        cplx* y = CLBASIS.col(made + 1);
        for (int l = 0; l < m; ++l)
            y[l] = cplx(std::cos(0.7 * (j + 1) * (l + 1)), std::sin(0.3 * (j + 1) * (l + 1) + j));
        for (int it = 0; it < nshift; ++it) {
            const cplx at = it < 3 ? lambda : raw[(it - 3) % s];
            for (int k = 0; k < m; ++k) ipiv[k] = 0;
            tdsolve(tdiag, toffd, at, cgt, y, ipiv, m, eps, RNDOFF);
            if (!orthogonal_step(y, m, made, [](int q) { return CLBASIS.col(q + 1); })) break;
        }
        if (!unit(y, m)) continue;
        ++made;
    }

    // The projection of e1 (the starting vector) onto the subspace, Y Y^T e1:
    // whatever basis the rounding chose, it is the one vector of the cluster
    // the starting vector reaches, and its first component squared is the
    // weight of the whole cluster.
    for (int l = 0; l < m; ++l) x[l] = cplx(0.0, 0.0);
    for (int i = 1; i <= made; ++i) {
        const cplx* b = CLBASIS.col(i);
        for (int l = 0; l < m; ++l) x[l] += b[0] * b[l];
    }
    unit(x, m);
    xm = std::abs(x[m - 1]);

    // the whole basis, one vector per member, each with its own value
    if (rest && raw && lam) {
        const int c = cluster_values(tdiag, toffd, made, raw, s, m);
        for (int j = 0; j < s; ++j) {
            cplx* out = j == 0 ? x : rest + static_cast<std::size_t>(j - 1) * ldr;
            for (int l = 0; l < m; ++l) out[l] = cplx(0.0, 0.0);
            lam[j] = lambda;
            if (j >= c) continue;
            for (int i = 0; i < made; ++i) {
                const cplx u = UCL[j][i];
                const cplx* b = CLBASIS.col(i + 1);
                for (int l = 0; l < m; ++l) out[l] += u * b[l];
            }
            lam[j] = LCL[j];
        }
    }
    toffd[m - 1] = beta;
}
