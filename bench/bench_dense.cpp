// Accuracy against dense decompositions in slow motion: the nitroxide of
// examples/calc.cmd with truncation 10 7 6 2 2 (up to 540 / 1026 rows),
// 64 x 64 points of 4 ns, CGTOL 1e-8, NSTEP 400. The reference takes every
// pair of the dense decompositions of the same matrices below the 20 G cut,
// without the cap of the cache columns, and assembles the signal of the
// experiment from them (for mixing the dense propagator of the diagonal
// space, so the five-point starting vector of the Lanczos route is no part
// of it); the program's own broadening and transform follow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"

extern "C" void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb,
                       const cplx* beta, cplx* c, const int* ldc, std::size_t, std::size_t);

namespace {

using cmat = std::vector<cplx>;

// C (m x n) := A^T B, A k x m and B k x n, all with their own row counts
void tprod(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    zgemm_("t", "n", &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}

// every pair of the matrix now in the store with a real part below 20 G,
// vectors of v^T v = 1 in columns of n rows
int dense_pairs(int n, std::vector<cplx>& egv, cmat& vec) {
    std::vector<cplx> e(n);
    std::vector<cplx> v(static_cast<std::size_t>(MXDIM) * n);
    if (!decompose(n, e.data(), v.data())) return -1;
    egv.clear();
    vec.clear();
    for (int k = 0; k < n; ++k) {
        if (e[k].real() >= 20.0) continue;
        egv.push_back(e[k]);
        vec.insert(vec.end(), v.begin() + static_cast<std::ptrdiff_t>(MXDIM) * k,
                   v.begin() + static_cast<std::ptrdiff_t>(MXDIM) * k + n);
    }
    return static_cast<int>(egv.size());
}

// The time signal of the experiment of the working set, ICOMB 1, from the
// pairs of both spaces (diagonal-space vectors folded onto the off-diagonal
// rows), into tdsig, as the assembly forms it for one orientation.
void dense_signal(const std::vector<cplx>& ex, const cmat& vx, const std::vector<cplx>& ez, const cmat& vz,
                  cplx* tdsig, int npt) {
    const int n = eprprm.ndimo, nx = static_cast<int>(ex.size()), nz = static_cast<int>(ez.size());
    const int iexp = eprprm.cival(pc::IEXP);
    const double f = eprprm.g0 * 9.2731e-21 / 6.625179083449371e-27 * 1e-6 * 2 * std::numbers::pi;
    auto cf = [](int code) { return eprprm.cfval(code); };
    const double tf = cf(pc::TFIX) * 0.001;
    std::vector<cplx> lx(nx), a(nx, 0.0);
    for (int i = 0; i < nx; ++i) {
        lx[i] = f * (ex[i] + cplx(0.0, cf(pc::B0)));
        for (int r = 0; r < n; ++r) a[i] += vx[static_cast<std::size_t>(n) * i + r] * stvcom.stvx(r + 1);
    }
    // the transfer M(j, i) between the periods: the identity for IEXP 1
    // (v^T v = 1), the diagonal-space propagator over TFIX for IEXP 3
    cmat m(static_cast<std::size_t>(nx) * nx, 0.0);
    if (iexp >= 3) {
        cmat x1(static_cast<std::size_t>(nx) * nz);
        tprod(nx, nz, n, vx.data(), n, vz.data(), n, x1.data(), nx);
        cmat x1e = x1;
        for (int k = 0; k < nz; ++k) {
            const cplx e = std::exp(-f * ez[k] * tf);
            for (int i = 0; i < nx; ++i) x1e[static_cast<std::size_t>(nx) * k + i] *= e;
        }
        const cplx one(1.0, 0.0), zero(0.0, 0.0);
        zgemm_("n", "t", &nx, &nx, &nz, &one, x1e.data(), &nx, x1.data(), &nx, &zero, m.data(), &nx, 1, 1);
    } else {
        for (int i = 0; i < nx; ++i) m[static_cast<std::size_t>(nx) * i + i] = 1.0;
    }
    const int n2 = iexp <= 0 ? 1 : npt;
    for (int k = 0; k < npt; ++k)
        for (int l = 0; l < n2; ++l) tdsig[k + static_cast<std::size_t>(npt) * l] = 0.0;
    std::vector<cplx> u(nx), z(nx);
    for (int k = 0; k < npt; ++k) {
        const double t1 = cf(pc::INIT1) * 0.001 + k * cf(pc::STEPT1) * 0.001;
        for (int j = 0; j < nx; ++j) u[j] = a[j] * std::exp(-lx[j] * t1);
        if (iexp <= 0) {
            for (int j = 0; j < nx; ++j) tdsig[k] += u[j] * a[j];
            continue;
        }
        for (int i = 0; i < nx; ++i) {
            z[i] = 0.0;
            for (int j = 0; j < nx; ++j) z[i] += m[static_cast<std::size_t>(nx) * i + j] * u[j];
        }
        for (int l = 0; l < n2; ++l) {
            const double t2 = cf(pc::INIT2) * 0.001 + l * cf(pc::STEPT2) * 0.001;
            cplx s = 0.0;
            for (int i = 0; i < nx; ++i) s += a[i] * std::exp(-lx[i] * t2) * z[i];
            tdsig[k + static_cast<std::size_t>(npt) * l] = s;
        }
    }
}

// the nitroxide with the basis of the truncation and one spectrum of npt x
// npt points of dt ns; the LET lines of the case last
void setting(const std::string& trunc, int iexp, int npt, int dt, const std::vector<std::string>& let) {
    kvxinit();
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, "t2edi,gib = 6.5,0.5");
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = " + trunc);
    for (const std::string& c : let) command(letcmc, c);
    command(letcmc, "iexp,icomb,init1,stept1,init2,stept2 = " + std::to_string(iexp) + ",1,0," + std::to_string(dt) +
                        ",0," + std::to_string(dt));
    one_spectrum(iexp, npt);
    load_full_basis();
}

struct row {
    bool ok = false;
    int nevx = 0, nevz = 0, nx = 0, nz = 0;
    double diff = 0.0, tcalc = 0.0, tdense = 0.0;
};

// One calculation of the working set and the same spectrum from the dense
// decompositions of its matrices.
row compare(int npt) {
    row out;
    const int iexp = eprprm.cival(pc::IEXP);
    int ierr = 0, npt2 = npt;
    double t0 = cputime();
    sim2d(2, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), npt, npt2, 1, 1, ierr);
    out.tcalc = cputime() - t0;
    if (ierr != 0) return out;
    const std::size_t np = static_cast<std::size_t>(npt) * npt2;
    const std::vector<cplx> lanczos(&tdspec.spcout(1, 1), &tdspec.spcout(1, 1) + np);
    out.nevx = eprprm.nevxt(1, 1);
    out.nevz = iexp >= 3 ? eprprm.nevzt(1, 1) : 0;

    t0 = cputime();
    std::vector<cplx> ex, ez;
    cmat vx, vz;
    matrxo(ierr);
    out.nx = ierr == 0 ? dense_pairs(eprprm.ndimo, ex, vx) : -1;
    if (iexp >= 3) {
        matrxd(ierr);
        out.nz = ierr == 0 ? dense_pairs(eprprm.ndimd, ez, vz) : -1;
        // fold onto the off-diagonal rows, row by row of each vector
        cmat folded(static_cast<std::size_t>(eprprm.ndimo) * std::max(out.nz, 0));
        std::vector<cplx> col(MXDIM);
        for (int k = 0; k < out.nz; ++k) {
            std::copy(vz.begin() + static_cast<std::ptrdiff_t>(eprprm.ndimd) * k,
                      vz.begin() + static_cast<std::ptrdiff_t>(eprprm.ndimd) * (k + 1), col.begin());
            fold(col.data());
            std::copy(col.begin(), col.begin() + eprprm.ndimo,
                      folded.begin() + static_cast<std::ptrdiff_t>(eprprm.ndimo) * k);
        }
        vz.swap(folded);
    }
    if (out.nx < 0 || out.nz < 0) return out;
    std::vector<cplx> sig(np), spc(np);
    dense_signal(ex, vx, ez, vz, sig.data(), npt);
    convft(sig.data(), spc.data(), npt, npt2);
    out.tdense = cputime() - t0;
    double d = 0.0, mx = 0.0;
    for (std::size_t i = 0; i < np; ++i) {
        d = std::max(d, std::abs(lanczos[i] - spc[i]));
        mx = std::max(mx, std::abs(spc[i]));
    }
    out.diff = 100.0 * d / mx;
    out.ok = true;
    return out;
}

}  // namespace

// called from the benchmark program's main (korvex_bench.cpp)
void dense_bench() {
    fmt::write(TABLE, "(/,\" Against dense decompositions (nitroxide of examples/calc.cmd, C20 1.2, truncation\","
                      "\" 10 7 6 2 2,\",/,\" 64 x 64 points of 4 ns, TFIX 50 for IEXP 3, CGTOL 1e-8, NSTEP 400):\","
                      "\" largest difference of the\",/,\" spectrum in % of its largest modulus; nevx, nevz: pairs\","
                      "\" kept (dense: below 20 G); times in s\",/,"
                      "\" RBAR  PSI IEXP ndimo ndimd  nevx  nevz dense nx dense nz    diff %   calc s  dense s\")");
    for (double rbar : {6.5, 7.4, 8.5})
        for (double psi : {0.0, 30.0})
            for (int iexp : {0, 1, 3}) {
                setting("10,7,6,2,2", iexp, 64, 4,
                        {"rbar,n,nxy,c20 = " + std::to_string(rbar) + ",0,0,1.2", "nstep,cgtol = 400,1.0e-8",
                         "psi = " + std::to_string(psi), iexp >= 3 ? "tfix = 50" : "tfix = 0"});
                const row r = compare(64);
                if (!r.ok) continue;
                fmt::write(TABLE, "(f5.1,f5.0,i5,2i6,2i6,2i9,f10.4,2f9.3)",
                           {rbar, psi, iexp, eprprm.ndimo, eprprm.ndimd, r.nevx, r.nevz, r.nx, r.nz, r.diff,
                            r.tcalc, r.tdense});
            }

    // the run length in a slow tilted space: the runs of the diagonal space's
    // qI parts (684 and 342 of its 1026 rows) go to NSTEP, and on to span their
    // part where they have not converged and NSTEP is at least half of it;
    // the off-diagonal space runs until its pairs are converged or its 540
    // rows are exhausted
    fmt::write(TABLE, "(/,\" Mixing (IEXP 3, TFIX 50) at RBAR 6.5 by NSTEP against the dense propagator\","
                      "\" (C20 1.2, truncation\",/,\" 10 7 6 2 2, 64 x 64 points of 4 ns, CGTOL 1e-8):\","
                      "\" largest difference in % of the peak; time of one calculation\",/,"
                      "\"  PSI NSTEP  nevx  nevz    diff %   calc s\")");
    for (double psi : {30.0, 60.0, 90.0})
        for (int nstep : {300, 400, 600, 800, 1000}) {
            setting("10,7,6,2,2", 3, 64, 4,
                    {"rbar,n,nxy,c20 = 6.5,0,0,1.2", "nstep,cgtol = " + std::to_string(nstep) + ",1.0e-8",
                     "psi = " + std::to_string(psi), "tfix = 50"});
            const row r = compare(64);
            if (!r.ok) continue;
            fmt::write(TABLE, "(f5.0,i6,2i6,f10.4,f9.3)", {psi, nstep, r.nevx, r.nevz, r.diff, r.tcalc});
        }

    // the search for a mirror of the space that each orthogonalised run makes:
    // its cost per run, where it fails (a general tilt) and where it holds
    fmt::write(TABLE, "(/,\" Mirror search of the solver (RBAR 6.5, truncation 10 7 6 2 2): ms per run\","
                      "\" of each space\",/,\"  PSI space  rows found  ms/run\")");
    for (double psi : {30.0, 90.0}) {
        setting("10,7,6,2,2", 3, 64, 4,
                {"rbar,n,nxy,c20 = 6.5,0,0,1.2", "nstep,cgtol = 400,1.0e-8", "psi = " + std::to_string(psi),
                 "tfix = 50"});
        int ierr = 0, npt2 = 64;
        sim2d(2, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), 64, npt2, 1, 1, ierr);
        if (ierr != 0) continue;
        for (bool offdiag : {true, false}) {
            if (offdiag)
                matrxo(ierr);
            else
                matrxd(ierr);
            const int n = offdiag ? eprprm.ndimo : eprprm.ndimd;
            const cplx* b = offdiag ? stvcom.stvx.data() : stvcom.stvz();
            const int reps = 20;
            bool found = false;
            const double t0 = cputime();
            for (int k = 0; k < reps; ++k) found = find_mirror(offdiag, n, b);
            const double ms = 1000.0 * (cputime() - t0) / reps;
            mirror.on = false;
            fmt::write(TABLE, "(f5.0,2x,a5,i6,l6,f8.3)", {psi, offdiag ? "off" : "diag", n, fmt::arg::boolean(found), ms});
        }
    }

    // short mixing times, where every diagonal-space pair counts
    fmt::write(TABLE, "(/,\" Mixing (IEXP 3) at short TFIX against the dense propagator (nitroxide of\","
                      "\" examples/calc.cmd, RBAR 7,\",/,\" T2EDI 7.149, C20 1.5, C40 0.5, truncation 6 0 2 2,\","
                      "\" 32 x 32 points of 8 ns, CGTOL 1e-9, NSTEP 300): largest\",/,"
                      "\" difference of the spectrum in % of its largest modulus\",/,"
                      "\"     PSI TFIX ndimo ndimd  nevx  nevz    diff %\")");
    for (double psi : {0.0, 0.001, 179.99, 30.0})
        for (int tfix : {0, 1, 10, 20, 50}) {
            char tilt[64];
            std::snprintf(tilt, sizeof tilt, "psi,tfix = %.3f,%d", psi, tfix);
            setting("6,0,2,2,2", 3, 32, 8,
                    {"rbar,n,nxy,t2edi = 7,0,0,7.149", "c20,c40 = 1.5,0.5", "nstep,cgtol = 300,1.0e-9", tilt});
            const row r = compare(32);
            if (!r.ok) continue;
            fmt::write(TABLE, "(f8.3,i5,2i6,2i6,f10.4)",
                       {psi, tfix, eprprm.ndimo, eprprm.ndimd, r.nevx, r.nevz, r.diff});
        }
}
