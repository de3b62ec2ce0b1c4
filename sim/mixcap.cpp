// How much of the signal that passes through the diagonal space the
// retained diagonal-space pairs of one orientation miss.
//
// The mixing types carry each pair (i, j) of off-diagonal eigenvectors
// through the diagonal space as the sum over m of X2(j, m) E(m) X1(i, m),
// X1 and X2 the products of the off-diagonal eigenvectors with the folded
// diagonal-space eigenvectors. A complete set of diagonal-space eigenvectors
// Z (Z Z^T = 1, unconjugated) folds to F Z, F the fold onto the off-diagonal
// rows, so at zero mixing time its transfer is ey^T F F^T evx, where F F^T
// is diagonal: the squared fold factors of each off-diagonal row. The
// retained pairs give the same only where the folded off-diagonal vectors lie
// in the space they span, and then at every mixing time. One Lanczos run
// resolves a single vector of a degenerate eigenspace (populations that
// neither relax nor mix), and then they do not.
//
// The measure is the largest difference between the two-period signals of
// both transfers at zero mixing time, over npt1 x npt1 points of the two time
// axes, relative to the largest modulus of the complete one, for the
// same-sense and the opposite-sense first period (the larger counts). Where
// the missing part decays during the mixing time, the spectrum is less far
// off than this. Only the eigenvalues, eigenvectors and starting vector the
// caches hold are used, none of the solver's internals. Both signals are
// formed from the period vectors in the rows of the off-diagonal space and
// their products with the diagonal-space pairs, without a transfer matrix of
// pairs by pairs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sim/sim.h"

extern "C" {
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb,
            const cplx* beta, cplx* c, const int* ldc, std::size_t, std::size_t);
}

namespace {

// C := op(A) op(B) with alpha 1 and beta 0
void gemm(const char* ta, const char* tb, int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb,
          cplx* c, int ldc) {
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    zgemm_(ta, tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}

// work of one call: the period vectors in the rows of the off-diagonal
// space (u, v) and of the diagonal-space pairs (a, b)
farr2<cplx, MXEVEC, MXAXIS> first, second;
farr2<cplx, MXDIM, MXAXIS> u, v, vd;
farr2<cplx, MXEVEZ, MXAXIS> a, b;
farr2<cplx, MXAXIS, MXAXIS> sdiff, sfull;
farr2<cplx, MXDIM, MXEVEC> evy;
farr1<double, MXDIM> dfold;

}  // namespace

double mixcap(const cplx* egvx, const cplx* evx, const cplx* evz, int nevx, int nevz, int ndimo, int npt1) {
    if (nevx <= 0 || nevx > MXEVEC || nevz < 0 || nevz > MXEVEZ || ndimo <= 0 || ndimo > MXDIM || npt1 <= 0)
        return 0.0;
    const int ld = MXDIM, le = MXEVEC, lz = MXEVEZ, la = MXAXIS;
    const int n = std::min(npt1, MXAXIS);
    auto evxa = [&](int r, int i) { return evx[(r - 1) + static_cast<std::size_t>(ld) * (i - 1)]; };

    const double f = eprprm.g0 * 9.2731e-21 / 6.625179083449371e-27 * 1.0e-6 * 2.0 * std::numbers::pi;
    auto cf = [](int code) { return eprprm.cfval(code); };
    auto t1 = [&](int k) { return cf(pc::INIT1) * 0.001 + (k - 1) * (cf(pc::STEPT1) * 0.001); };
    auto t2 = [&](int l) { return cf(pc::INIT2) * 0.001 + (l - 1) * (cf(pc::STEPT2) * 0.001); };

    // F F^T: the squared fold factors of each off-diagonal row
    int mrow = 1;
    for (int r = 1; r <= ndimo; ++r) {
        const int np = pulsep.pid(r) == 2 ? 2 : 1;
        double d = 0.0;
        for (int k = 0; k < np; ++k, ++mrow) d += pulsep.pidcof(mrow) * pulsep.pidcof(mrow);
        dfold(r) = d;
    }

    // The second period is the same for both senses: v = evx second, with
    // second(i, l) = a(i) exp(-LX(i) t2(l)), and b = evz^T v.
    const cplx* stvx = stvcom.stvx.data();
    for (int i = 1; i <= nevx; ++i) {
        cplx pa(0.0, 0.0);
        for (int r = 1; r <= ndimo; ++r) pa += evxa(r, i) * stvx[r - 1];
        const cplx lx = f * egvx[i - 1];
        for (int l = 1; l <= n; ++l) second(i, l) = pa * std::exp(-lx * t2(l));
    }
    gemm("n", "n", ndimo, n, nevx, evx, ld, second.data(), le, v.data(), ld);
    for (int l = 1; l <= n; ++l)
        for (int r = 1; r <= ndimo; ++r) vd(r, l) = dfold(r) * v(r, l);
    if (nevz > 0) gemm("t", "n", nevz, n, ndimo, evz, ld, v.data(), ld, b.data(), lz);

    double worst = 0.0;
    for (int sense = 0; sense < 2; ++sense) {
        for (int j = 1; j <= nevx; ++j)
            for (int r = 1; r <= ndimo; ++r) evy(r, j) = sense == 0 ? evxa(r, j) : std::conj(evxa(r, j));
        // first(j, k) = b(j) exp(-LY(j) t1(k)), u = evy first, a = evz^T u
        for (int j = 1; j <= nevx; ++j) {
            cplx pb(0.0, 0.0);
            for (int r = 1; r <= ndimo; ++r) pb += evy(r, j) * stvx[r - 1];
            const cplx lx = f * egvx[j - 1];
            const cplx ly = sense == 0 ? lx : std::conj(lx);
            for (int k = 1; k <= n; ++k) first(j, k) = pb * std::exp(-ly * t1(k));
        }
        gemm("n", "n", ndimo, n, nevx, evy.data(), ld, first.data(), le, u.data(), ld);
        // S(k, l) = sum over i, j of second(i, l) T(j, i) first(j, k): for the
        // complete transfer u^T F F^T v, for the retained pairs a^T b
        gemm("t", "n", n, n, ndimo, u.data(), ld, vd.data(), ld, sfull.data(), la);
        if (nevz > 0) {
            gemm("t", "n", nevz, n, ndimo, evz, ld, u.data(), ld, a.data(), lz);
            gemm("t", "n", n, n, nevz, a.data(), lz, b.data(), lz, sdiff.data(), la);
        } else {
            for (int l = 1; l <= n; ++l)
                for (int k = 1; k <= n; ++k) sdiff(k, l) = cplx(0.0, 0.0);
        }
        double dmax = 0.0, fmax = 0.0;
        for (int l = 1; l <= n; ++l)
            for (int k = 1; k <= n; ++k) {
                dmax = std::max(dmax, std::abs(sdiff(k, l) - sfull(k, l)));
                fmax = std::max(fmax, std::abs(sfull(k, l)));
            }
        if (fmax > 0.0) worst = std::max(worst, dmax / fmax);
    }
    return worst;
}
