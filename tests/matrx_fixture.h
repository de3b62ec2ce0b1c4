// Test fixture of the matrix builders: a working set filled by hand, small
// bases enumerated into the loaded-basis tables, the sparse store densified,
// and eigenvalues of a dense complex matrix from LAPACK.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "sim/sim.h"

extern "C" void zgeev_(const char* jobvl, const char* jobvr, const int* n, std::complex<double>* a,
                       const int* lda, std::complex<double>* w, std::complex<double>* vl,
                       const int* ldvl, std::complex<double>* vr, const int* ldvr,
                       std::complex<double>* work, const int* lwork, double* rwork, int* info);

namespace mtest {

// rate-to-gauss factor of the builders
inline double wfac() { return eprprm.g0 * 9.2731e-21 / 1.05443e-27; }

// A working set as the parameter check leaves it for g = 2, B0 = 3400 G,
// no nuclear spin, no tensors, no rates, no potential.
inline void reset_working_set() {
    eprprm = eprprm_store{};
    eprprm.g0 = 2.0;
    eprprm.expl = eprprm.expkxy = eprprm.expkzz = 1.0;
    eprprm.lcoup = 2;
    eprprm.cfval(pc::B0) = 3400.0;
}

// diffusion rates given in gauss
// Rank-2 components (m = -2..2) of a Cartesian tensor in its principal frame.
inline void set_principal(farr1<cplx, 5>& t, double xx, double yy, double zz) {
    const double p[5] = {(xx - yy) / 2.0, 0.0, std::sqrt(2.0 / 3.0) * (zz - (xx + yy) / 2.0), 0.0,
                         (xx - yy) / 2.0};
    for (int m = 1; m <= 5; ++m) t(m) = p[m - 1];
}

inline void set_rates(double rx, double ry, double rz) {
    eprprm.cfval(pc::RX) = rx * wfac();
    eprprm.cfval(pc::RY) = ry * wfac();
    eprprm.cfval(pc::RZ) = rz * wfac();
}

// potential coefficients, with the extent the parameter check derives
inline void set_potential(double c20, double c22, double c40, double c42, double c44) {
    auto& e = eprprm;
    const double v[5] = {c20, c22, c40, c42, c44};
    const int lk[5][2] = {{2, 0}, {2, 2}, {4, 0}, {4, 2}, {4, 4}};
    e.potfl = e.lpot = e.kpot = 0;
    for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l) e.cpot(l, k) = 0.0;
    for (int t = 0; t < 5; ++t) {
        if (std::abs(v[t]) <= RNDOFF) continue;
        e.cpot(lk[t][0] / 2 + 1, lk[t][1] / 2 + 1) = v[t];
        ++e.potfl;
        e.lpot = std::max(e.lpot, lk[t][0]);
        e.kpot = std::max(e.kpot, lk[t][1]);
    }
    e.lcoup = e.lpot >= 2 ? 2 * e.lpot : 2;
    e.kcoup = 2 * e.kpot + (std::abs(e.cfval(pc::RX) - e.cfval(pc::RY)) > RNDOFF ? 2 : 0);
}

struct element {
    int pi, qi, l, jk, k, jqm, m;
};

// Loads the off-diagonal elements into qno and derives the diagonal space
// into qnd: one row for pI = M = 0, else the pair (pI, M) and (-pI, -M).
inline void load_elements(const std::vector<element>& els) {
    int nd = 0;
    for (std::size_t t = 0; t < els.size(); ++t) {
        const element& e = els[t];
        const int i = static_cast<int>(t) + 1;
        const int row[8] = {0, e.pi, e.qi, e.l, e.jk, e.k, e.jqm, e.m};
        for (int c = 0; c < 8; ++c) indexo.qno(i, c + 1) = row[c];
        const int d1[8] = {e.jqm, e.pi, e.qi, e.l, e.jk, e.k, 0, e.m};
        ++nd;
        for (int c = 0; c < 8; ++c) indexd.qnd(nd, c + 1) = d1[c];
        if (e.pi != 0 || e.m != 0) {
            const int d2[8] = {e.jqm, -e.pi, e.qi, e.l, e.jk, e.k, 0, -e.m};
            ++nd;
            for (int c = 0; c < 8; ++c) indexd.qnd(nd, c + 1) = d2[c];
        }
    }
    eprprm.ndimo = static_cast<int>(els.size());
    eprprm.ndimd = nd;
}

// Truncation limits and symmetry choices of a full basis.
struct limits {
    int in2 = 0, lemx = 0, lomx = 0, kmx = 0, mmx = 0, ipnmx = 0;
    int jkmn = 1, jmmn = 1, lstep = 1, kstep = 1, tiltfl = 0;
};

// Every element the truncation limits allow, in the basis order L, jK, K,
// jqM, M, pI, qI.
inline std::vector<element> full_basis(const limits& b) {
    std::vector<element> els;
    const int p = std::min(b.in2, b.ipnmx);
    for (int l = 0; l <= b.lemx; l += b.lstep) {
        if (l % 2 == 1 && l > b.lomx) continue;
        for (int jk = b.jkmn; jk <= 1; jk += 2)
            for (int k = 0; k <= std::min(l, b.kmx); k += b.kstep) {
                if (k == 0 && jk != (l % 2 == 0 ? 1 : -1)) continue;
                for (int jqm = b.jmmn; jqm <= 1; jqm += 2)
                    for (int m = 0; m <= std::min(l, b.mmx); ++m)
                        for (int pi = (m == 0 ? 0 : -p); pi <= p; ++pi) {
                            if (pi == 0 && m == 0 && jqm != (l % 2 == 0 ? 1 : -1)) continue;
                            if (b.tiltfl == 0 && pi != m) continue;
                            const int qmax = b.in2 - std::abs(pi);
                            for (int qi = -qmax; qi <= qmax; qi += 2)
                                els.push_back({pi, qi, l, jk, k, jqm, m});
                        }
            }
    }
    return els;
}

// The stored diagonal and upper triangle as a full n x n complex-symmetric
// matrix (column order).
inline std::vector<std::complex<double>> densify(int n) {
    std::vector<std::complex<double>> a(static_cast<std::size_t>(n) * n);
    auto at = [&](int i, int j) -> std::complex<double>& {
        return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
    };
    for (int i = 1; i <= n; ++i) {
        at(i, i) = scmat.smdiag(i);
        for (int k = scmat.smrowi(i); k < scmat.smrowi(i + 1); ++k) {
            const int j = scmat.smcol(k);
            at(i, j) += std::complex<double>(0.0, scmat.smval(k));
        }
        for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t) {
            const int pos = MXSMEL + 1 - t;
            at(i, scmat.smcol(pos)) += scmat.smval(pos);
        }
    }
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) at(j, i) = at(i, j);
    return a;
}

inline std::complex<double> elem_at(const std::vector<std::complex<double>>& a, int n, int i,
                                    int j) {
    return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n) * (j - 1)];
}

inline std::vector<std::complex<double>> eigenvalues(std::vector<std::complex<double>> a, int n) {
    std::vector<std::complex<double>> w(n), work(4 * n + 8);
    std::vector<double> rwork(2 * n + 2);
    std::complex<double> dummy;
    const int lwork = static_cast<int>(work.size()), one = 1;
    int info = 0;
    zgeev_("N", "N", &n, a.data(), &n, w.data(), &dummy, &one, &dummy, &one, work.data(), &lwork,
           rwork.data(), &info);
    EXPECT_EQ(info, 0);
    return w;
}

// Each expected eigenvalue is matched with the nearest computed one not
// yet taken; returns the largest distance.
inline double match_eigenvalues(std::vector<std::complex<double>> got,
                                const std::vector<std::complex<double>>& want) {
    EXPECT_EQ(got.size(), want.size());
    double worst = 0.0;
    for (const auto& x : want) {
        auto best = std::min_element(got.begin(), got.end(), [&](auto p, auto q) {
            return std::abs(p - x) < std::abs(q - x);
        });
        if (best == got.end()) return 1e300;
        worst = std::max(worst, std::abs(*best - x));
        got.erase(best);
    }
    return worst;
}

// Layout invariants of the store after a successful build of dimension n.
inline void expect_layout(int n) {
    EXPECT_EQ(scmat.smrowi(1), 1);
    EXPECT_EQ(scmat.smrowr(1), 1);
    EXPECT_EQ(scmat.smrowi(n + 1), eprprm.nsmim + 1);
    EXPECT_EQ(scmat.smrowr(n + 1), eprprm.nsmre + 1);
    EXPECT_EQ(eprprm.nsmel, eprprm.nsmim + eprprm.nsmre);
    for (int i = 1; i <= n; ++i) {
        ASSERT_LE(scmat.smrowi(i), scmat.smrowi(i + 1));
        ASSERT_LE(scmat.smrowr(i), scmat.smrowr(i + 1));
        int last = i;
        for (int k = scmat.smrowi(i); k < scmat.smrowi(i + 1); ++k) {
            ASSERT_GT(scmat.smcol(k), last) << "imaginary entries of row " << i;
            ASSERT_LE(scmat.smcol(k), n);
            ASSERT_GT(std::abs(scmat.smval(k)), RNDOFF);
            last = scmat.smcol(k);
        }
        last = i;
        for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t) {
            const int pos = MXSMEL + 1 - t;
            ASSERT_GT(scmat.smcol(pos), last) << "real entries of row " << i;
            ASSERT_LE(scmat.smcol(pos), n);
            ASSERT_GT(std::abs(scmat.smval(pos)), RNDOFF);
            last = scmat.smcol(pos);
        }
    }
}

}  // namespace mtest
