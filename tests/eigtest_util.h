// Helpers of the eigen-solver tests: dense LAPACK eigen-decomposition as the
// independent reference, filling the sparse store from a dense matrix, and
// reproducible random complex numbers.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

#include "store/stores.h"

extern "C" void zgeev_(const char* jobvl, const char* jobvr, const int* n, std::complex<double>* a,
                       const int* lda, std::complex<double>* w, std::complex<double>* vl,
                       const int* ldvl, std::complex<double>* vr, const int* ldvr,
                       std::complex<double>* work, const int* lwork, double* rwork, int* info);

namespace eigtest {

// Dense column-major n x n complex matrix.
struct dense {
    int n = 0;
    std::vector<cplx> a;
    explicit dense(int n_) : n(n_), a(static_cast<std::size_t>(n_) * n_) {}
    cplx& operator()(int i, int j) { return a[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }
    cplx operator()(int i, int j) const { return a[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }
};

// Eigenvalues and right eigenvectors by zgeev (the matrix is copied).
inline bool zgeev(const dense& m, std::vector<cplx>& ev, dense* vr = nullptr) {
    int n = m.n, info = 0, lwork = -1, one = 1;
    std::vector<cplx> a = m.a;
    ev.assign(n, cplx());
    std::vector<cplx> v(static_cast<std::size_t>(n) * n);
    std::vector<double> rwork(2 * n);
    cplx wq;
    cplx dummy;
    const char* jobvr = vr ? "V" : "N";
    zgeev_("N", jobvr, &n, a.data(), &n, ev.data(), &dummy, &one, v.data(), &n, &wq, &lwork,
           rwork.data(), &info);
    lwork = static_cast<int>(wq.real());
    std::vector<cplx> work(lwork);
    zgeev_("N", jobvr, &n, a.data(), &n, ev.data(), &dummy, &one, v.data(), &n, work.data(), &lwork,
           rwork.data(), &info);
    if (vr) vr->a = v;
    return info == 0;
}

// Eigenvalues of a complex-symmetric matrix with the unconjugated weight of
// each for the start vector b: (b^T v)^2 / ((v^T v)(b^T b)), and the
// eigenvalue condition number 1/|v^T v| for unit v.
struct eigweights {
    std::vector<cplx> ev, w;
    std::vector<double> cond;
};
inline eigweights dense_weights(const dense& m, const std::vector<cplx>& b) {
    eigweights r;
    dense v(m.n);
    zgeev(m, r.ev, &v);
    cplx btb = 0;
    for (int i = 0; i < m.n; ++i) btb += b[i] * b[i];
    r.w.resize(m.n);
    r.cond.resize(m.n);
    for (int k = 1; k <= m.n; ++k) {
        cplx vtv = 0, bv = 0;
        double vv = 0;
        for (int i = 1; i <= m.n; ++i) {
            vtv += v(i, k) * v(i, k);
            bv += b[i - 1] * v(i, k);
            vv += std::norm(v(i, k));
        }
        r.w[k - 1] = bv * bv / (vtv * btb);
        r.cond[k - 1] = vv / std::abs(vtv);
    }
    return r;
}

// Fills the sparse store with the diagonal and upper triangle of a dense
// complex-symmetric matrix, in the store's layout: imaginary-valued parts
// from the front, real-valued parts from the back, each only when its
// magnitude exceeds the zero tolerance.
inline void fill_scmat(const dense& m) {
    int nim = 0, nre = 0;
    for (int i = 1; i <= m.n; ++i) {
        scmat.smrowi(i) = nim + 1;
        scmat.smrowr(i) = nre + 1;
        scmat.smdiag(i) = m(i, i);
        for (int j = i + 1; j <= m.n; ++j) {
            const cplx v = m(i, j);
            if (std::fabs(v.imag()) > RNDOFF) {
                ++nim;
                scmat.smcol(nim) = j;
                scmat.smval(nim) = v.imag();
            }
            if (std::fabs(v.real()) > RNDOFF) {
                ++nre;
                scmat.smcol(MXSMEL + 1 - nre) = j;
                scmat.smval(MXSMEL + 1 - nre) = v.real();
            }
        }
    }
    scmat.smrowi(m.n + 1) = nim + 1;
    scmat.smrowr(m.n + 1) = nre + 1;
    eprprm.nsmim = nim;
    eprprm.nsmre = nre;
    eprprm.nsmel = nim + nre;
}

struct rng {
    std::mt19937_64 g;
    explicit rng(unsigned long long seed) : g(seed) {}
    double uni(double lo = -1.0, double hi = 1.0) {
        return std::uniform_real_distribution<double>(lo, hi)(g);
    }
    cplx c(double scale = 1.0) { return scale * cplx(uni(), uni()); }
};

// A sparse complex-symmetric matrix shaped like a Liouville matrix: diagonal
// with positive real parts (widths) and spread imaginary parts (frequencies),
// random couplings with some parts exactly zero.
inline dense liouville_like(int n, rng& r, double fill = 0.3) {
    dense m(n);
    for (int i = 1; i <= n; ++i) m(i, i) = cplx(r.uni(0.2, 2.0), r.uni(-20.0, 20.0));
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            if (r.uni(0.0, 1.0) > fill) continue;
            double re = r.uni(-1.0, 1.0), im = r.uni(-3.0, 3.0);
            const double pick = r.uni(0.0, 1.0);
            if (pick < 0.3) re = 0.0;
            else if (pick < 0.5) im = 0.0;
            m(i, j) = m(j, i) = cplx(re, im);
        }
    return m;
}

// Greedy one-to-one matching of computed values to reference values: for each
// computed value the index of the nearest reference value not taken yet.
inline std::vector<int> match(const std::vector<cplx>& got, const std::vector<cplx>& ref) {
    std::vector<int> idx(got.size(), -1);
    std::vector<bool> taken(ref.size(), false);
    for (std::size_t i = 0; i < got.size(); ++i) {
        double best = 1e300;
        for (std::size_t j = 0; j < ref.size(); ++j) {
            if (taken[j]) continue;
            const double d = std::abs(got[i] - ref[j]);
            if (d < best) {
                best = d;
                idx[i] = static_cast<int>(j);
            }
        }
        if (idx[i] >= 0) taken[idx[i]] = true;
    }
    return idx;
}

}  // namespace eigtest
