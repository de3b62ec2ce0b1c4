// Time-domain signal of one director orientation, from the retained
// eigenvalues and eigenvectors of both spaces and the off-diagonal starting
// vector, added with the orientation weight to the signal of one spectrum
// and site. Every product is the unconjugated one; the matrix products go
// through BLAS with an operand transposed (never conjugated).
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sim/sim.h"
#include "store/units.h"

extern "C" {
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb,
            const cplx* beta, cplx* c, const int* ldc, std::size_t, std::size_t);
void zgemv_(const char* trans, const int* m, const int* n, const cplx* alpha, const cplx* a,
            const int* lda, const cplx* x, const int* incx, const cplx* beta, cplx* y,
            const int* incy, std::size_t);
}

namespace {

constexpr double pi = std::numbers::pi;

// C := A^T B with alpha 1 and beta 0 (A is k by m, B is k by n)
void gemmt(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    zgemm_("t", "n", &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}

// y := A^T x with alpha 1 and beta 0 (A is m by n)
void gemvt(int m, int n, const cplx* a, int lda, const cplx* x, int incx, cplx* y, int incy) {
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    zgemv_("t", &m, &n, &one, a, &lda, x, &incx, &zero, y, &incy, 1);
}

// kept between the steps of one call only
farr1<cplx, MXEVEC> levalx, levaly;
farr1<cplx, MXEVEZ> levalz;
farr2<cplx, MXDIM, MXEVEC> evecy;
farr2<cplx, MXPLS, MXPLS> plsmix;

}  // namespace

void spcalc(double w, const cplx* egvx, const cplx* egvz, const cplx* evx, const cplx* evz,
            cplx* tdsig, int npt1, int& npt2) {
    auto cf = [](int code) { return eprprm.cfval(code); };
    const int iexp = eprprm.cival(pc::IEXP);
    const int icomb = eprprm.cival(pc::ICOMB);
    const int nevx = eprprm.nevx, nevz = eprprm.nevz, ndimo = eprprm.ndimo;
    const int ld = MXDIM, ldp = MXPLS;

    // the driver refuses all of these before a calculation starts
    if (nevx > MXEVEC || nevz > MXEVEZ || npt1 > MXAXIS || npt2 > MXAXIS || ndimo > MXDIM ||
        iexp > 5)
        units::stop(" *** spcalc: eigenvalue count, point count or experiment type out of range ***");

    if (iexp <= 0) npt2 = 1;
    // an empty sum on either side: the orientation adds nothing
    if (nevx <= 0 || ndimo <= 0 || npt1 <= 0 || npt2 <= 0 || (iexp >= 3 && nevz <= 0)) return;

    const double f = eprprm.g0 * 9.2731e-21 / 6.625179083449371e-27 * 1.0e-6 * 2.0 * pi;
    const double ws = 2.0 * pi * cf(pc::SHFT);
    const double tf = cf(pc::TFIX) * 0.001;
    auto t1 = [&](int k) { return cf(pc::INIT1) * 0.001 + (k - 1) * (cf(pc::STEPT1) * 0.001); };
    auto t2 = [&](int l) {
        return iexp >= 1 ? cf(pc::INIT2) * 0.001 + (l - 1) * (cf(pc::STEPT2) * 0.001) : 0.0;
    };

    // homogeneous width that grows with the fixed time
    const double mwid = std::abs(cf(pc::MWID));
    const double hw = mwid > 1.0e-10 ? std::abs(cf(pc::HWID)) * (1.0 - std::exp(-tf / mwid)) : 0.0;

    const cplx* stvx = stvcom.stvx.data();
    auto evxa = [&](int r, int i) { return evx[(r - 1) + static_cast<std::size_t>(ld) * (i - 1)]; };

    for (int i = 1; i <= nevx; ++i) levalx(i) = f * (egvx[i - 1] + hw) - cplx(0.0, ws);

    // first period: the same-sense combination, or the conjugated one
    const cplx* ey = evx;
    if (icomb == 1) {
        for (int i = 1; i <= nevx; ++i) levaly(i) = levalx(i);
    } else {
        for (int i = 1; i <= nevx; ++i) {
            levaly(i) = std::conj(levalx(i));
            for (int r = 1; r <= ndimo; ++r) evecy(r, i) = std::conj(evxa(r, i));
        }
        ey = evecy.data();
    }
    auto eya = [&](int r, int j) { return ey[(r - 1) + static_cast<std::size_t>(ld) * (j - 1)]; };

    if (iexp >= 3)
        for (int m = 1; m <= nevz; ++m) levalz(m) = f * egvz[m - 1];

    // projections of the starting vector
    cplx* pa = wkspcm.tdiag.data();
    cplx* pb = wkspcm.toffd.data();
    for (int i = 1; i <= nevx; ++i) {
        cplx sa(0.0, 0.0), sb(0.0, 0.0);
        for (int r = 1; r <= ndimo; ++r) {
            sa += evxa(r, i) * stvx[r - 1];
            sb += eya(r, i) * stvx[r - 1];
        }
        pa[i - 1] = sa;
        pb[i - 1] = sb;
    }

    cplx* lv = wkspcm.lanvec.data();
    cplx* zp = wkspcm.zprod.data();
    cplx* pm = plsmix.data();
    auto lva = [&](int i, int k) -> cplx& { return lv[(i - 1) + static_cast<std::size_t>(ld) * (k - 1)]; };
    auto zpa = [&](int i, int k) -> cplx& { return zp[(i - 1) + static_cast<std::size_t>(ldp) * (k - 1)]; };

    // transfer matrix between the periods
    if (iexp == 1 || iexp == 2) {
        gemmt(nevx, nevx, ndimo, ey, ld, evx, ld, pm, ldp);
    } else if (iexp == 3 || iexp == 4) {
        for (int m = 1; m <= nevz; ++m) levalz(m) = std::exp(-levalz(m) * tf);
        gemmt(nevx, nevz, ndimo, evx, ld, evz, ld, lv, ld);  // X1
        if (ey == evx) {
            // the same-sense first period: X2 is X1
            for (int m = 1; m <= nevz; ++m)
                for (int i = 1; i <= nevx; ++i) zpa(i, m) = lva(i, m);
        } else {
            gemmt(nevx, nevz, ndimo, ey, ld, evz, ld, zp, ldp);  // X2
        }
        // plsmix = ICOMB X2 E X1^T, E the decay of the diagonal-space pairs
        // over the fixed time: X1 takes E column by column, one product follows
        for (int m = 1; m <= nevz; ++m)
            for (int i = 1; i <= nevx; ++i) lva(i, m) *= levalz(m);
        const cplx c(icomb, 0.0), zero(0.0, 0.0);
        zgemm_("n", "t", &nevx, &nevx, &nevz, &c, zp, &ldp, lv, &ld, &zero, pm, &ldp, 1, 1);
    } else if (iexp == 5) {
        cplx* g = wkspcm.cgt.data();
        for (int j = 1; j <= nevx; ++j) {
            levaly(j) = std::exp(-levaly(j) * tf);
            g[j - 1] = levaly(j) * pb[j - 1];
        }
        gemmt(nevx, nevz, ndimo, ey, ld, evz, ld, lv, ld);  // X2
        const double c = icomb;
        for (int m = 1; m <= nevz; ++m) {
            cplx s(0.0, 0.0);
            for (int j = 1; j <= nevx; ++j) s += lva(j, m) * g[j - 1];
            pb[m - 1] = c * s;  // d(m)
        }
        gemmt(nevz, nevx, ndimo, evz, ld, evx, ld, pm, ldp);
    }

    // first-period vectors, one column per t1 point
    const int nfirst = iexp == 5 ? nevz : nevx;
    for (int k = 1; k <= npt1; ++k) {
        const double t = t1(k);
        if (iexp == 5)
            for (int m = 1; m <= nevz; ++m) lva(m, k) = pb[m - 1] * std::exp(-levalz(m) * t);
        else
            for (int j = 1; j <= nevx; ++j) lva(j, k) = pb[j - 1] * std::exp(-levaly(j) * t);
    }

    if (iexp <= 0) {
        gemvt(nevx, npt1, lv, ld, pb, 1, pm, 1);
    } else {
        gemmt(nevx, npt1, nfirst, pm, ldp, lv, ld, zp, ldp);  // Z
        // second-period vectors, one column per t2 point
        for (int l = 1; l <= npt2; ++l) {
            const double t = iexp == 5 ? tf + t2(l) : t2(l);
            for (int i = 1; i <= nevx; ++i) lva(i, l) = pa[i - 1] * std::exp(-levalx(i) * t);
        }
        if (iexp == 2 || iexp == 4) {
            for (int k = 1; k <= npt1; ++k)
                gemvt(nevx, npt2, lv, ld, &zpa(1, k), 1, &plsmix(k, 1), ldp);
        } else {
            gemmt(npt1, npt2, nevx, zp, ldp, lv, ld, pm, ldp);
        }
    }

    for (int l = 1; l <= npt2; ++l)
        for (int k = 1; k <= npt1; ++k)
            tdsig[(k - 1) + static_cast<std::size_t>(npt1) * (l - 1)] += w * plsmix(k, l);
}
