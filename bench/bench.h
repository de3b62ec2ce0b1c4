// The benchmark tables go to their own unit, on the real standard output;
// the program's own messages (unit 6) are sent to /dev/null meanwhile.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "store/stores.h"
#include "store/units.h"

extern "C" void zgeev_(const char* jobvl, const char* jobvr, const int* n, cplx* a, const int* lda,
                       cplx* w, cplx* vl, const int* ldvl, cplx* vr, const int* ldvr, cplx* work,
                       const int* lwork, double* rwork, int* info);

constexpr int TABLE = 2;

inline std::FILE* tablef() { return units::file(TABLE); }

// one command line through its handler, as typed
inline void command(void (*handler)(line80&), const std::string& text) {
    line80 line;
    line.set(text);
    handler(line);
}

// The full basis of the current truncation limits, loaded as BASIS with no
// file name loads it.
inline void load_full_basis() {
    line80 empty;
    empty.set("");
    basis(empty, 0);
}

// One spectrum of IEXP iexp on npt x npt points as the working series; the
// mixing types make the calculation solve the diagonal space too.
inline void one_spectrum(int iexp, int npt) {
    expdat.iexp(1) = iexp;
    expdat.npt1(1) = expdat.npt2(1) = npt;
    if (iexp >= 3) eprprm.iexpok = -1;
}

// The nitroxide of examples/calc.cmd: its g and hyperfine tensors, nuclear
// spin and field; the motion and the solver are the caller's.
inline void nitroxide_tensors() {
    command(letcmc, "gxx,gyy,gzz = 2.0089,2.0061,2.0027");
    command(letcmc, "axx,ayy,azz = 5.6,5.3,33.8");
    command(letcmc, "in2,b0 = 2,3400");
}

// The matrix now in the sparse store as a dense n x n array, column by column.
inline std::vector<cplx> densify(int n) {
    std::vector<cplx> a(static_cast<std::size_t>(n) * n);
    auto at = [&](int i, int j) -> cplx& { return a[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; };
    for (int i = 1; i <= n; ++i) {
        at(i, i) = scmat.smdiag(i);
        for (int k = scmat.smrowi(i); k < scmat.smrowi(i + 1); ++k) {
            const cplx v(0.0, scmat.smval(k));
            at(i, scmat.smcol(k)) += v;
            at(scmat.smcol(k), i) += v;
        }
        for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t) {
            const int p = MXSMEL + 1 - t;
            const cplx v(scmat.smval(p), 0.0);
            at(i, scmat.smcol(p)) += v;
            at(scmat.smcol(p), i) += v;
        }
    }
    return a;
}

// Every eigenvalue and eigenvector of the n x n matrix in the sparse store,
// the vectors scaled to v^T v = 1 (unconjugated) and, within a degenerate
// eigenvalue, orthogonal in that sense; column k at k x MXDIM.
inline bool decompose(int n, cplx* egv, cplx* evec) {
    std::vector<cplx> a = densify(n), vr(static_cast<std::size_t>(n) * n), work(1);
    std::vector<double> rwork(2 * static_cast<std::size_t>(n));
    int lwork = -1, info = 0, one = 1;
    cplx dummy;
    zgeev_("N", "V", &n, a.data(), &n, egv, &dummy, &one, vr.data(), &n, work.data(), &lwork, rwork.data(), &info);
    lwork = static_cast<int>(work[0].real());
    work.resize(lwork);
    zgeev_("N", "V", &n, a.data(), &n, egv, &dummy, &one, vr.data(), &n, work.data(), &lwork, rwork.data(), &info);
    if (info != 0) return false;
    for (int k = 0; k < n; ++k) {
        const cplx* v = &vr[static_cast<std::size_t>(n) * k];
        cplx vv = 0.0;
        for (int i = 0; i < n; ++i) vv += v[i] * v[i];
        const cplx s = std::sqrt(vv);
        for (int i = 0; i < n; ++i) evec[static_cast<std::size_t>(MXDIM) * k + i] = v[i] / s;
    }
    // zgeev returns any basis of a degenerate eigenspace (a tilted diagonal
    // space has exactly degenerate pairs); the propagator taken as the sum of
    // v e^(-lambda t) v^T needs v_j^T v_k = 0 there, so each vector is made
    // orthogonal, in the unconjugated sense, to the earlier ones of its
    // eigenvalue (two passes) and normalised again
    for (int k = 0; k < n; ++k) {
        cplx* vk = evec + static_cast<std::size_t>(MXDIM) * k;
        bool degenerate = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int j = 0; j < k; ++j) {
                if (std::abs(egv[j] - egv[k]) > 1.0e-8 * (1.0 + std::abs(egv[k]))) continue;
                degenerate = true;
                const cplx* vj = evec + static_cast<std::size_t>(MXDIM) * j;
                cplx c = 0.0;
                for (int i = 0; i < n; ++i) c += vj[i] * vk[i];
                for (int i = 0; i < n; ++i) vk[i] -= c * vj[i];
            }
        if (!degenerate) continue;
        cplx vv = 0.0;
        for (int i = 0; i < n; ++i) vv += vk[i] * vk[i];
        const cplx s = std::sqrt(vv);
        for (int i = 0; i < n; ++i) vk[i] /= s;
    }
    return true;
}

// A diagonal-space vector onto the off-diagonal rows, in place: each row
// combines the one or two diagonal rows its element gives.
inline void fold(cplx* v) {
    int r = 0;
    for (int i = 1; i <= eprprm.ndimo; ++i) {
        const int np = pulsep.pid(i);
        cplx s = 0.0;
        for (int p = 0; p < np; ++p) s += pulsep.pidcof(r + 1 + p) * v[r + p];
        v[i - 1] = -s;
        r += np;
    }
}

// Drops the pairs whose eigenvalue has a real part of cut or more,
// compacting the rest; returns how many are left.
inline int below(int n, cplx* egv, cplx* evec, double cut) {
    int r = 0;
    for (int k = 0; k < n; ++k) {
        if (egv[k].real() >= cut) continue;
        if (r != k) {
            egv[r] = egv[k];
            std::copy(evec + static_cast<std::size_t>(MXDIM) * k, evec + static_cast<std::size_t>(MXDIM) * k + n,
                      evec + static_cast<std::size_t>(MXDIM) * r);
        }
        ++r;
    }
    return r;
}

// The eigen-solution caches of orientation 1 of the site replaced by every
// pair of dense decompositions of the matrices of the working set (the
// diagonal space too when asked), for a reassembly from them. With a cut,
// only the pairs of real part below it are kept, as the eigen-solver keeps
// those below 20 G.
inline bool dense_solution(int site, bool diagonal, double cut = 1e300) {
    int ierr = 0;
    matrxo(ierr);
    const int no = eprprm.ndimo, nd = eprprm.ndimd;
    if (ierr != 0 || no > MXEVEC || !decompose(no, &egvcom.egvalx(1, 1, site), &bigg.evecx(1, 1, 1, site)))
        return false;
    const int ko = below(no, &egvcom.egvalx(1, 1, site), &bigg.evecx(1, 1, 1, site), cut);
    for (int k = 1; k <= ko; ++k) egvcom.egvalx(k, 1, site) += cplx(0.0, eprprm.cfval(pc::B0));
    eprprm.nevxt(1, site) = ko;
    if (diagonal) {
        matrxd(ierr);
        if (ierr != 0 || nd > MXEVEZ || !decompose(nd, &egvcom.egvalz(1, 1, site), &bigg2.evecz(1, 1, 1, site)))
            return false;
        const int kd = below(nd, &egvcom.egvalz(1, 1, site), &bigg2.evecz(1, 1, 1, site), cut);
        for (int k = 1; k <= kd; ++k) fold(&bigg2.evecz(1, k, 1, site));
        eprprm.nevzt(1, site) = kd;
    }
    return true;
}

// processor time of this thread, steadier than wall time on a shared machine
inline double cputime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The residual of the objective at the stored values with a full
// calculation: the RMS deviation from the data (negative if the calculation
// failed), the residual vector and the processor time.
inline double rms_dev(std::vector<double>& f, double& seconds) {
    const int m = expdat.nptall;
    f.assign(m, 0.0);
    parms.reclev(1) = 0;
    int iflag = 1;
    const double t0 = cputime();
    pfun(m, 0, lmcom.xvary.data(), f.data(), lmcom.fjac.data(), MXPT, iflag);
    seconds = cputime() - t0;
    double s = 0.0;
    for (double v : f) s += v * v;
    return iflag < 0 ? -1.0 : std::sqrt(s / m);
}

// The data of one spectrum set to its calculation at the stored values,
// without alignment; returns the RMS deviation of that calculation from
// the data it replaces (its residual vector in f).
inline double data_from_calculation(std::vector<double>& f, double& seconds) {
    const double r = rms_dev(f, seconds);
    for (int j = 1; j <= expdat.nptall; ++j) expdat.datbuf(j) = tdspec.calctot(j);
    expdat.ndread = 1;
    expdat.cwstrt(1) = 1;
    expdat.ishift(1) = 0;
    expdat.idepnd(1) = expdat.idepnd(2) = 0;
    expdat.dscale(1) = 1.0;
    parms.idata = -1;
    return r;
}
