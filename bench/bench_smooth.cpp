// Smoothness of the spectrum in a parameter far below any finite-difference
// step: the nitroxide of examples/calc.cmd (NSTEP 400), data calculated at a
// known C20, and single calculations at six C20 values 1e-6 apart. Over
// those steps the RMS deviation from the data truly moves along a straight
// line, so the largest relative second difference of the six values is the
// noise of the eigen-solver.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"

namespace {

// The nitroxide in motion, tilt, truncation, experiment and grid, with data
// calculated at C20 truth (no alignment) into res, the terminal output off;
// returns the output unit the store defaults give.
int setting(double rbar, double psi, const char* trunc, int iexp, int npt, double dt, double tfix, double cgtol,
            double truth, std::vector<double>& res, int nstep = 400) {
    kvxinit();
    const int out = stdio.outunit;
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, "rbar,n,nxy = " + std::to_string(rbar) + ",0,0");
    command(letcmc, "t2edi,gib = 6.5,0.5");
    line80 tol;
    tol.set(fmt::format("(\"nstep,cgtol = \",i4,\",\",1p,e8.1)", {nstep, cgtol}));
    letcmc(tol);
    command(letcmc, std::string("lemx,lomx,kmx,mmx,ipnmx = ") + trunc);
    command(letcmc, "psi,c20 = " + std::to_string(psi) + "," + std::to_string(truth));
    for (const std::string& s :
         {"iexp " + std::to_string(iexp), std::string("icomb 1"), "npt1 " + std::to_string(npt),
          "npt2 " + std::to_string(iexp == 0 ? 1 : npt), std::string("init1 0"), "stept1 " + std::to_string(dt),
          std::string("init2 0"), "stept2 " + std::to_string(dt), "tfix " + std::to_string(tfix),
          std::string("weight 1")})
        command(series, s);
    load_full_basis();
    expdat.nptall = (iexp == 0 ? 1 : npt) * npt;
    double t = 0.0;
    data_from_calculation(res, t);
    return out;
}

extern "C" void zgemv_(const char* trans, const int* m, const int* n, const cplx* alpha, const cplx* a,
                       const int* lda, const cplx* x, const int* incx, const cplx* beta, cplx* y,
                       const int* incy, std::size_t);
extern "C" void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb,
                       const cplx* beta, cplx* c, const int* ldc, std::size_t, std::size_t);

// An orthonormal basis (conjugated inner product) of the Krylov space of b
// under the matrix in the sparse store, k columns of n rows, by Arnoldi with
// two passes of classical Gram-Schmidt: a reference that shares nothing with
// the solver's unconjugated recurrence. Fewer columns where the space ends.
std::vector<cplx> krylov_basis(const cplx* b, int n, int k) {
    std::vector<cplx> q(static_cast<std::size_t>(n) * k), w(n), h(k);
    double nb = 0.0;
    for (int i = 0; i < n; ++i) nb += std::norm(b[i]);
    for (int i = 0; i < n; ++i) q[i] = b[i] / std::sqrt(nb);
    const cplx one(1.0, 0.0), mone(-1.0, 0.0), zero(0.0, 0.0);
    const int inc = 1;
    for (int j = 1; j < k; ++j) {
        scmvm(&q[static_cast<std::size_t>(j - 1) * n], w.data(), n);
        double an = 0.0;
        for (int i = 0; i < n; ++i) an += std::norm(w[i]);
        for (int pass = 0; pass < 2; ++pass) {
            zgemv_("c", &n, &j, &one, q.data(), &n, w.data(), &inc, &zero, h.data(), &inc, 1);
            zgemv_("n", &n, &j, &mone, q.data(), &n, h.data(), &inc, &one, w.data(), &inc, 1);
        }
        double wn = 0.0;
        for (int i = 0; i < n; ++i) wn += std::norm(w[i]);
        if (wn <= 1e-26 * an) {
            q.resize(static_cast<std::size_t>(n) * j);
            break;
        }
        for (int i = 0; i < n; ++i) q[static_cast<std::size_t>(j) * n + i] = w[i] / std::sqrt(wn);
    }
    return q;
}

// The largest distance of one of the first k columns of q2 from the span of
// the first k of q1 (both orthonormal): 0 for the same space, 1 for a
// direction orthogonal to it.
double span_distance(const std::vector<cplx>& q1, const std::vector<cplx>& q2, int n, int k) {
    std::vector<cplx> p(static_cast<std::size_t>(k) * k), r(q2.begin(), q2.begin() + static_cast<std::size_t>(n) * k);
    const cplx one(1.0, 0.0), mone(-1.0, 0.0), zero(0.0, 0.0);
    zgemm_("c", "n", &k, &k, &n, &one, q1.data(), &n, q2.data(), &n, &zero, p.data(), &k, 1, 1);
    zgemm_("n", "n", &n, &k, &k, &mone, q1.data(), &n, p.data(), &k, &one, r.data(), &n, 1, 1);
    double worst = 0.0;
    for (int c = 0; c < k; ++c) {
        double s2 = 0.0;
        for (int i = 0; i < n; ++i) s2 += std::norm(r[static_cast<std::size_t>(c) * n + i]);
        worst = std::max(worst, std::sqrt(s2));
    }
    return worst;
}

// The Krylov space of the diagonal-space starting vector (the five-point
// vector of the last calculation) under the diagonal matrix, k columns.
std::vector<cplx> diagonal_krylov(int k) {
    int ierr = 0;
    matrxd(ierr);
    if (ierr != 0) return {};
    const int n = eprprm.ndimd;
    return krylov_basis(stvcom.stvz(), n, std::min(k, n));
}

// One row of the Krylov table: the diagonal-space Krylov spaces of C20 1.2
// and 1.2 + 1e-12 (each after its full calculation) and the distance of
// their spans at the dimensions of the table.
void krylov_row(double rbar, double psi, const std::vector<int>& dims) {
    std::vector<double> res;
    double t = 0.0;
    const int out = setting(rbar, psi, "10,7,6,2,2", 3, 64, 4.0, 50.0, 1e-8, 1.2, res, 400);
    const std::vector<cplx> q1 = diagonal_krylov(dims.back());
    parms.prmval(pc::C20, 1, 1) = 1.2 + 1e-12;
    rms_dev(res, t);
    const std::vector<cplx> q2 = diagonal_krylov(dims.back());
    const int n = eprprm.ndimd;
    const int k1 = static_cast<int>(q1.size()) / n, k2 = static_cast<int>(q2.size()) / n;
    std::vector<fmt::arg> items{rbar, psi, n};
    for (int k : dims) items.push_back(k <= std::min(k1, k2) ? span_distance(q1, q2, n, k) : -1.0);
    stdio.outunit = out;
    fmt::write(TABLE, "(f5.1,f6.0,i6,1p,9e9.1)", items);
}

}  // namespace

// One setting: motion, tilt, truncation, experiment, grid; data at C20
// truth, then the six values from c0 on. Returns the largest relative second
// difference; the row goes to the table.
double smooth_row(double rbar, double psi, const char* trunc, int iexp, int npt, double dt, double tfix,
                  double cgtol, double truth, double c0) {
    std::vector<double> res;
    double t = 0.0;
    const int out = setting(rbar, psi, trunc, iexp, npt, dt, tfix, cgtol, truth, res);

    double f[6], tsum = 0.0;
    for (int k = 0; k < 6; ++k) {
        parms.prmval(pc::C20, 1, 1) = c0 + k * 1e-6;
        f[k] = rms_dev(res, t);
        tsum += t;
    }
    double worst = 0.0;
    for (int k = 1; k < 5; ++k) worst = std::max(worst, std::fabs(f[k + 1] - 2.0 * f[k] + f[k - 1]) / std::fabs(f[k]));
    stdio.outunit = out;
    fmt::write(TABLE, "(f5.1,f5.0,2x,a10,i5,i5,i6,1p,e9.1,0p,f11.5,1p,e11.2,0p,f9.1)",
               {rbar, psi, trunc, iexp, mulcomp.ndimoss(1), mulcomp.ndimdss(1), cgtol, f[0], worst,
                1000.0 * tsum / 6});
    return worst;
}

// Small steps in slow tilted spaces: at twelve places C20 = 0.80, 0.84, ...,
// 1.24 the spectra at C20, C20 + h, + 2h, + 3h, and the larger of their two
// second differences in units of the peak. A pair that leaves or enters the
// caches, or that moves between the steps, shows as a jump far above the
// 1e-6 of a smooth spectrum there. One row per setting: the twelve values.
void step_row(double rbar, double psi, int iexp, int nstep, double h) {
    std::vector<double> res;
    double t = 0.0;
    const int out =
        setting(rbar, psi, "10,7,6,2,2", iexp, 64, 4.0, iexp == 3 ? 50.0 : 0.0, 1e-8, 1.2, res, nstep);
    std::vector<fmt::arg> items{rbar, psi, iexp, nstep, h};
    for (int place = 0; place < 12; ++place) {
        std::vector<std::vector<double>> spec(4);
        for (int k = 0; k < 4; ++k) {
            parms.prmval(pc::C20, 1, 1) = 0.80 + 0.04 * place + h * k;
            rms_dev(res, t);
            spec[k].assign(&tdspec.calctot(1), &tdspec.calctot(1) + expdat.nptall);
        }
        double peak = 0.0, d2 = 0.0;
        for (double v : spec[0]) peak = std::max(peak, std::fabs(v));
        for (int k = 1; k < 3; ++k)
            for (int i = 0; i < expdat.nptall; ++i)
                d2 = std::max(d2, std::fabs(spec[k + 1][i] - 2.0 * spec[k][i] + spec[k - 1][i]));
        items.push_back(d2 / peak);
    }
    stdio.outunit = out;
    fmt::write(TABLE, "(f5.2,f8.3,i5,i6,1p,13e8.1)", items);
}

// called from the benchmark program's main (korvex_bench.cpp)
void smooth_bench() {
    fmt::write(TABLE, "(/,\" Spectrum against C20 steps of 1e-6 (nitroxide of examples/calc.cmd, NSTEP 400):\",/,"
                      "\" RMS deviation at the first value from data at the known C20, the largest relative\",/,"
                      "\" second difference over the six values, processor time of one calculation\",/,"
                      "\" RBAR  PSI  truncation IEXP ndimo ndimd    cgtol    RMS dev    2nd dif  ms/calc\")");
    for (double cgtol : {1e-6, 1e-8})
        for (int iexp : {0, 1, 3}) smooth_row(7.0, 0.0, "8,5,4,2,2", iexp, 32, 5.0, iexp == 3 ? 50.0 : 0.0, cgtol, 0.8, 0.62);
    for (double psi : {0.0, 30.0, 60.0})
        for (double cgtol : {1e-6, 1e-8})
            for (int iexp : {0, 1, 3})
                smooth_row(6.5, psi, "10,7,6,2,2", iexp, 64, 4.0, iexp == 3 ? 50.0 : 0.0, cgtol, 1.2, 0.95);

    fmt::write(TABLE, "(/,\" Spectrum against C20 steps of h in slow tilted spaces (truncation 10 7 6 2 2,\","
                      "\" 64 x 64 points of 4 ns,\",/,\" TFIX 50 for IEXP 3, CGTOL 1e-8): largest second\","
                      "\" difference in units of the peak at C20 = 0.80, 0.84, ..., 1.24\",/,"
                      "\" RBAR     PSI IEXP NSTEP       h    0.80    0.84    0.88    0.92    0.96    1.00\","
                      "\"    1.04    1.08    1.12    1.16    1.20    1.24\")");
    // the default run length, which keeps every pair of weight
    for (int iexp : {1, 3})
        for (double psi : {30.0, 60.0}) step_row(6.5, psi, iexp, 400, 1e-3);
    // mixing with runs to about the diagonal dimension (1026 rows): smoother
    // at steps of 1e-3, but noisier at steps of a default finite difference
    for (double h : {1e-3, 1e-5})
        for (double psi : {30.0, 60.0}) step_row(6.5, psi, 3, 1000, h);
    // shorter long runs, at the steps of a default finite difference
    for (int nstep : {800, 900})
        for (double psi : {30.0, 60.0}) step_row(6.5, psi, 3, nstep, 1e-5);
    // a director exactly perpendicular against one a thousandth of a degree off,
    // and slower motion at PSI 90, where the run stays in the even part of the
    // mirror of each space and spans it from about 460 steps on
    for (double psi : {89.999, 90.0}) step_row(7.0, psi, 3, 400, 1e-5);
    for (int nstep : {400, 600}) step_row(6.5, 90.0, 3, nstep, 1e-5);
    // run lengths at which diagonal-space runs stopped at NSTEP followed the
    // rounding (they now go on to span their parts), and one below half of
    // the larger part (684 rows), which stops at NSTEP
    step_row(7.0, 60.0, 3, 400, 1e-5);
    step_row(6.75, 30.0, 3, 450, 1e-5);
    step_row(6.5, 60.0, 3, 500, 1e-5);
    step_row(6.5, 30.0, 3, 300, 1e-5);

    const std::vector<int> dims = {400, 500, 600, 650, 700, 800, 900, 950, 1020};
    fmt::write(TABLE, "(/,\" Krylov space of the diagonal-space starting vector (truncation 10 7 6 2 2, IEXP 3):\","
                      "\" largest distance of its\",/,\" orthonormal basis vectors at C20 1.2 + 1e-12 from its\","
                      "\" span at C20 1.2, by dimension (Arnoldi, conjugated)\",/,"
                      "\" RBAR   PSI  ndimd      400      500      600      650      700      800      900\","
                      "\"      950     1020\")");
    for (double psi : {30.0, 60.0, 90.0}) krylov_row(6.5, psi, dims);
    for (double rbar : {7.0, 8.5}) krylov_row(rbar, 30.0, dims);
}
