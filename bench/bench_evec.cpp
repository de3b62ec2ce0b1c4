// The eigenvector stage of the decompositions in whole IEXP 3 calculations of
// the nitroxide of examples/calc.cmd in slower motion (RBAR 6.5, CGTOL 1e-6,
// NSTEP 1000, NORT 10, 128 x 128 points). The orientations are decomposed
// as a calculation does it, and each call of evcgf is repeated for as many
// conjugate-gradient steps as it made (CGTOL 0, NSTEP those steps) with a
// weight threshold no eigenvalue passes: the same matrix build, Lanczos
// matrix and selection, no eigenvector formed. The difference is the stage
// that forms the eigenvectors (inverse iteration on T, the product with the
// Lanczos vectors, the scaling and the fold), in the off-diagonal space once
// per round of the run on together with the residual check of the pairs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"

namespace {

double now() {
    using clk = std::chrono::steady_clock;
    return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

struct limits {
    int lemx, lomx, kmx, mmx;
};

void nitroxide(const limits& t) {
    kvxinit();
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, "rbar,n,nxy = 6.5,0,0");
    command(letcmc, "t2edi,gib = 6.5,0.5");
    command(letcmc, "nstep,cgtol = 1000,1.0e-6");
    command(letcmc, "nort,c20 = 10,1.0");
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = " + std::to_string(t.lemx) + "," + std::to_string(t.lomx) + "," +
                        std::to_string(t.kmx) + "," + std::to_string(t.mmx) + ",2");
    command(letcmc, "iexp,icomb,init1,stept1,init2,stept2,tfix = 3,1,0,4,0,4,50");
    one_spectrum(3, 128);
    load_full_basis();
}

// the two spaces of the calculation: 0 off-diagonal, 1 diagonal
struct split {
    double all[2] = {}, none[2] = {};  // evcgf with and without eigenvectors, s
    double flop = 0.0;                 // of the diagonal-space products with the Lanczos vectors
    int kept[2] = {}, steps[2] = {};
};

// The decompositions of every orientation of the checked parameters, each
// evcgf call timed and then repeated with no eigenvalue retained.
split orientations(std::vector<cplx>& egv, std::vector<cplx>& evec, int& ierr) {
    split s;
    const int nort = eprprm.cival(pc::NORT);
    const double wtol = eprprm.wtol, cgtol = eprprm.cfval(pc::CGTOL);
    const int nstep = eprprm.cival(pc::NSTEP);
    auto& ec = egvcom;
    for (int o = 1; o <= nort && ierr == 0; ++o) {
        eprprm.cfval(pc::PSI) = std::acos(static_cast<double>(o - 1) / (nort - 1)) * 180.0 / std::numbers::pi;
        cplx* egx = &ec.egvalx(1, o, 1);
        cplx* evx = &bigg.evecx(1, 1, o, 1);
        int steps[2];
        double t0 = now();
        evcgf(1, stvcom.stvx.data(), eprprm.nevx, egx, evx, ierr);
        s.all[0] += now() - t0;
        steps[0] = eprprm.nlanc;
        s.kept[0] += eprprm.nevx;
        for (int k = 1; k <= eprprm.nevx; ++k) egx[k - 1] += cplx(0.0, eprprm.cfval(pc::B0));
        evalok(1, egx, stdio.outunit);
        stvecd(egx, evx);
        t0 = now();
        evcgf(0, stvcom.stvz(), eprprm.nevz, &ec.egvalz(1, o, 1), &bigg2.evecz(1, 1, o, 1), ierr);
        s.all[1] += now() - t0;
        steps[1] = eprprm.nlanc;
        s.kept[1] += eprprm.nevz;
        s.flop += 8.0 * eprprm.ndimd * steps[1] * eprprm.nevz;

        eprprm.wtol = 1.0e300;
        eprprm.cfval(pc::CGTOL) = 0.0;
        for (int sp = 0; sp < 2; ++sp) {
            s.steps[sp] += steps[sp];
            eprprm.cival(pc::NSTEP) = steps[sp];
            int count = 0;
            t0 = now();
            evcgf(1 - sp, sp == 0 ? stvcom.stvx.data() : stvcom.stvz(), count, egv.data(), evec.data(), ierr);
            s.none[sp] += now() - t0;
        }
        eprprm.wtol = wtol;
        eprprm.cfval(pc::CGTOL) = cgtol;
        eprprm.cival(pc::NSTEP) = nstep;
    }
    for (int sp = 0; sp < 2; ++sp) s.steps[sp] /= nort;
    return s;
}

}  // namespace

// called from the benchmark program's main (korvex_bench.cpp)
void evec_bench() {
    fmt::write(TABLE,
               "(/,\" Eigenvector stage of the decompositions (IEXP 3, RBAR 6.5, CGTOL 1e-6, NORT 10, 128 x 128;"
               " best of 3)\",/,"
               "\" kept: eigenvalues over the orientations; steps: mean Lanczos steps; x, z: off-diagonal and\",/,"
               "\" diagonal space; vec: evcgf less as many steps with none retained (for x also the residual\",/,"
               "\" checks of the run on); share: of the whole calculation; GFLOP/s: of the z products\",/,"
               "\" ndimo ndimd keptx keptz stepx stepz   calc s  evcgf s  vec x s  vec z s share % GFLOP/s\")");
    const limits sets[] = {{8, 5, 4, 2}, {10, 7, 4, 4}, {12, 7, 4, 4}};
    std::vector<cplx> egv(MXDIM), evec(static_cast<std::size_t>(MXDIM) * MXEVEC);
    for (const limits& t : sets) {
        nitroxide(t);
        double calc = 1e30, all = 1e30, vec[2] = {1e30, 1e30};
        split s;
        int ierr = 0;
        for (int rep = 0; rep < 3 && ierr == 0; ++rep) {
            int npt2 = 128;
            const double t0 = now();
            sim2d(2, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), 128, npt2, 1, 1, ierr);
            calc = std::min(calc, now() - t0);
            if (ierr != 0) break;
            // sim2d left the checked parameters, the loaded set and the
            // off-diagonal starting vector
            s = orientations(egv, evec, ierr);
            all = std::min(all, s.all[0] + s.all[1]);
            for (int sp = 0; sp < 2; ++sp) vec[sp] = std::min(vec[sp], s.all[sp] - s.none[sp]);
        }
        if (ierr != 0) {
            fmt::write(TABLE, "(2i6,\" failed, ierr \",i4)", {mulcomp.ndimoss(1), mulcomp.ndimdss(1), ierr});
            continue;
        }
        fmt::write(TABLE, "(6i6,4f9.3,f7.1,f8.2)",
                   {mulcomp.ndimoss(1), mulcomp.ndimdss(1), s.kept[0], s.kept[1], s.steps[0], s.steps[1], calc, all,
                    vec[0], vec[1], 100.0 * (vec[0] + vec[1]) / calc, vec[1] > 0.0 ? 1e-9 * s.flop / vec[1] : 0.0});
    }
}
