// Smoothness of the spectrum in a parameter far below any finite-difference
// step, and its distance to a dense decomposition, at several CGTOL: the
// nitroxide of the fit checks (IEXP 3, 32 x 32 points, NSTEP 200), data
// calculated at C20 1.2, and single calculations at C20 = 0.9339816 + k 1e-8,
// k = 0..5. The RMS deviation from the data moves by about 0.2 per unit of
// C20 there, so by about 1e-8 over the six values (a dense decomposition
// gives 9e-9): a larger spread is noise of the eigen-solver.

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

// A full calculation, then the off-diagonal space of its one orientation
// replaced by the pairs of a dense decomposition of the same matrix below the
// 20 G cut of the eigen-solver, and the signal reassembled from them.
void dense_calc(int, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site, int& ierr) {
    sim2d(2, tdsig, spcout, npt1, npt2, s, site, ierr);
    if (ierr != 0) return;
    if (!dense_solution(site, false, 20.0)) {
        ierr = -1;
        return;
    }
    sim2d(1, tdsig, spcout, npt1, npt2, s, site, ierr);
}

void spread_table(double psi) {
    kvxinit();
    const int out = stdio.outunit;
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, "rbar,n,nxy = 7.4,0.2,0");
    command(letcmc, "t2edi,gib,c20 = 6.5,0.6,1.2");
    command(letcmc, "nstep,cgtol = 200,1.0e-8");
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2");
    command(letcmc, "psi = " + std::to_string(psi));
    load_full_basis();
    for (const char* s : {"iexp 3", "icomb 1", "npt1 32", "npt2 32", "init1 0", "stept1 8", "init2 0",
                          "stept2 8", "tfix 50", "weight 1"})
        command(series, s);

    // the data: the calculation at the known values, without alignment
    expdat.nptall = 32 * 32;
    const int m = expdat.nptall;
    std::vector<double> f, fd;
    double t = 0.0;
    data_from_calculation(f, t);

    fmt::write(TABLE, "(/,\" PSI \",i2,\", dimensions \",i4,\" and \",i4,/,"
                      "\"   cgtol    RMS dev     spread      dense    ms/calc\")",
               {static_cast<int>(psi), mulcomp.ndimoss(1), mulcomp.ndimdss(1)});
    for (double cgtol : {1e-4, 1e-6, 1e-8, 1e-9}) {
        parms.prmval(pc::CGTOL, 1, 1) = cgtol;
        double lo = 1e300, hi = -1e300, far = 0.0, tsum = 0.0, r0 = 0.0;
        bool dense = true;
        for (int k = 0; k <= 5; ++k) {
            parms.prmval(pc::C20, 1, 1) = 0.9339816 + k * 1e-8;
            // best of three for the time
            double r = 0.0, best = 1e300;
            for (int rep = 0; rep < 3; ++rep) {
                r = rms_dev(f, t);
                best = std::min(best, t);
            }
            tsum += best;
            if (k == 0) r0 = r;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            pfcalc = dense_calc;
            dense = dense && rms_dev(fd, t) >= 0.0;
            pfcalc = sim2d;
            double d = 0.0;
            for (int j = 0; j < m; ++j) d += (f[j] - fd[j]) * (f[j] - fd[j]);
            far = std::max(far, std::sqrt(d / m));
        }
        if (dense)
            fmt::write(TABLE, "(1p,e8.1,0p,f11.5,1p,2e11.2,0p,f11.1)", {cgtol, r0, hi - lo, far, 1000.0 * tsum / 6});
        else
            fmt::write(TABLE, "(1p,e8.1,0p,f11.5,1p,e11.2,a11,0p,f11.1)", {cgtol, r0, hi - lo, "-", 1000.0 * tsum / 6});
    }
    stdio.outunit = out;
}

}  // namespace

// called from the benchmark program's main (korvex_bench.cpp)
void ritz_bench() {
    fmt::write(TABLE, "(/,\" Spectrum against C20 = 0.9339816 + k 1e-8, k = 0..5 (data at C20 1.2, IEXP 3, 32 x 32\","
                      "\" points, NSTEP 200):\",/,\" RMS dev at k = 0, its spread over k, the largest RMS difference\","
                      "\" of the residual from that of a dense\",/,\" off-diagonal decomposition (- above the columns\","
                      "\" of the caches), processor time of one calculation\")");
    spread_table(0.0);
    spread_table(30.0);
}
