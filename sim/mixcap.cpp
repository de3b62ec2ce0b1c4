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
// caches hold are used, none of the solver's internals.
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

// work of one call
farr2<cplx, MXDIM, MXEVEC> evy, evd;
farr2<cplx, MXEVEC, MXEVEC> x1, x2, tfull, tdiff;
farr2<cplx, MXEVEC, MXAXIS> first, second, zwork;
farr2<cplx, MXAXIS, MXAXIS> sdiff, sfull;
farr1<double, MXDIM> dfold;

}  // namespace

double mixcap(const cplx* egvx, const cplx* evx, const cplx* evz, int nevx, int nevz, int ndimo, int npt1) {
    if (nevx <= 0 || nevx > MXEVEC || nevz < 0 || nevz > MXEVEC || ndimo <= 0 || ndimo > MXDIM || npt1 <= 0)
        return 0.0;
    const int ld = MXDIM, le = MXEVEC, la = MXAXIS;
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
    for (int i = 1; i <= nevx; ++i)
        for (int r = 1; r <= ndimo; ++r) evd(r, i) = dfold(r) * evxa(r, i);
    if (nevz > 0) gemm("t", "n", nevx, nevz, ndimo, evx, ld, evz, ld, x1.data(), le);

    const cplx* stvx = stvcom.stvx.data();
    double worst = 0.0;
    for (int sense = 0; sense < 2; ++sense) {
        for (int i = 1; i <= nevx; ++i)
            for (int r = 1; r <= ndimo; ++r) evy(r, i) = sense == 0 ? evxa(r, i) : std::conj(evxa(r, i));

        // both transfers at zero mixing time, and their difference
        gemm("t", "n", nevx, nevx, ndimo, evy.data(), ld, evd.data(), ld, tfull.data(), le);
        if (nevz > 0) {
            gemm("t", "n", nevx, nevz, ndimo, evy.data(), ld, evz, ld, x2.data(), le);
            gemm("n", "t", nevx, nevx, nevz, x2.data(), le, x1.data(), le, tdiff.data(), le);
        } else {
            for (int i = 1; i <= nevx; ++i)
                for (int j = 1; j <= nevx; ++j) tdiff(j, i) = cplx(0.0, 0.0);
        }
        for (int i = 1; i <= nevx; ++i)
            for (int j = 1; j <= nevx; ++j) tdiff(j, i) -= tfull(j, i);

        // period vectors of the starting vector's projections
        for (int j = 1; j <= nevx; ++j) {
            cplx pa(0.0, 0.0), pb(0.0, 0.0);
            for (int r = 1; r <= ndimo; ++r) {
                pa += evxa(r, j) * stvx[r - 1];
                pb += evy(r, j) * stvx[r - 1];
            }
            const cplx lx = f * egvx[j - 1];
            const cplx ly = sense == 0 ? lx : std::conj(lx);
            for (int k = 1; k <= n; ++k) first(j, k) = pb * std::exp(-ly * t1(k));
            for (int l = 1; l <= n; ++l) second(j, l) = pa * std::exp(-lx * t2(l));
        }
        // S(k, l) = sum over i, j of second(i, l) T(j, i) first(j, k)
        double dmax = 0.0, fmax = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
            const cplx* t = pass == 0 ? tdiff.data() : tfull.data();
            cplx* s = pass == 0 ? sdiff.data() : sfull.data();
            gemm("t", "n", nevx, n, nevx, t, le, first.data(), le, zwork.data(), le);
            gemm("t", "n", n, n, nevx, zwork.data(), le, second.data(), le, s, la);
        }
        for (int l = 1; l <= n; ++l)
            for (int k = 1; k <= n; ++k) {
                dmax = std::max(dmax, std::abs(sdiff(k, l)));
                fmax = std::max(fmax, std::abs(sfull(k, l)));
            }
        if (fmax > 0.0) worst = std::max(worst, dmax / fmax);
    }
    return worst;
}
