// Limits a user meets, for the nitroxide of examples/calc.cmd: the largest
// basis sets whose matrices fit the sparse store, how far the signal of
// diagonal evolution (IEXP 5) lies from a dense decomposition of the same
// matrices, beside the mixing signal (IEXP 3) under the same settings, and
// how much the angles dropped for axial tensors change the spectrum.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"

namespace {

double now() {
    using clk = std::chrono::steady_clock;
    return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

struct trunc {
    int lemx, lomx, kmx, mmx;
};

// The nitroxide with the basis set of the truncation and one spectrum of
// npt x npt points of 4 ns (TFIX 50 ns), as examples/calc.cmd has it; the
// LET lines of change are given before the basis is built.
void nitroxide(const trunc& t, int psi, int iexp, int npt, const std::vector<std::string>& change = {}) {
    kvxinit();
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, "rbar,n,nxy = 7,0,0");
    command(letcmc, "t2edi,gib = 6.5,0.5");
    command(letcmc, "nstep,cgtol = 400,1.0e-4");
    command(letcmc, "psi = " + std::to_string(psi));
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = " + std::to_string(t.lemx) + "," + std::to_string(t.lomx) + "," +
                        std::to_string(t.kmx) + "," + std::to_string(t.mmx) + ",2");
    // the series values of a calculation, as the objective sets them from SERIES
    command(letcmc, "iexp,icomb,init1,stept1,init2,stept2,tfix = " + std::to_string(iexp) + ",1,0,4,0,4,50");
    one_spectrum(iexp, npt);
    for (const std::string& c : change) command(letcmc, c);
    load_full_basis();
}

struct result {
    std::vector<cplx> sig, spec;
    int ierr = 0;
};

result calc(int icalc, int npt) {
    result r;
    int npt2 = npt;
    sim2d(icalc, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), npt, npt2, 1, 1, r.ierr);
    const std::size_t np = static_cast<std::size_t>(npt) * npt2;
    r.sig.assign(&tdspec.tdsig(1, 1), &tdspec.tdsig(1, 1) + np);
    r.spec.assign(&tdspec.spcout(1, 1), &tdspec.spcout(1, 1) + np);
    return r;
}

// largest difference as a percentage of the largest modulus of the reference
double pct(const std::vector<cplx>& x, const std::vector<cplx>& ref) {
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        d = std::max(d, std::abs(x[i] - ref[i]));
        m = std::max(m, std::abs(ref[i]));
    }
    return 100.0 * d / m;
}

// The eigenvalue caches of the one orientation replaced by every pair of
// the dense decompositions of the matrices of the calculation just made,
// then the signal reassembled from them.
result dense(int iexp, int npt) {
    if (!dense_solution(1, iexp >= 3)) {
        result r;
        r.ierr = -1;
        return r;
    }
    return calc(1, npt);
}

// matrxo and matrxd: 1 the store is full, 2 more rows than the working tables hold
const char* outcome(int ierr) {
    if (ierr == 0) return "runs";
    if (ierr == -1) return "store full";
    if (ierr == -2) return "rows > 2050";
    return "refused";
}

void basis_table() {
    std::fprintf(tablef(), "\n Basis sets that fit the matrix store (%d elements), nitroxide of examples/calc.cmd, PSI 30,"
                           " one calculation of 16 x 16 points\n",
                 MXSMEL);
    std::fprintf(tablef(), "%5s %5s %4s %4s %6s %6s %9s %11s %9s %11s\n", "LEMX", "LOMX", "KMX", "MMX", "ndimo",
                 "ndimd", "elements", "IEXP 1", "elements", "IEXP 3");
    const trunc sets[] = {{10, 7, 4, 4}, {12, 7, 4, 4}, {10, 7, 6, 4}, {12, 7, 6, 4},
                          {12, 7, 6, 6}, {12, 9, 6, 6}, {14, 7, 6, 6}};
    for (const trunc& t : sets) {
        int ierr[2], nsmel[2];
        for (int k = 0; k < 2; ++k) {
            nitroxide(t, 30, k == 0 ? 1 : 3, 16);
            // a diagonal space past the working tables is refused by FIT
            // before any calculation; here it is not started
            if (k == 1 && mulcomp.ndimdss(1) > MXDIM) {
                ierr[k] = -2;
                continue;
            }
            eprprm.nsmel = 0;
            ierr[k] = calc(2, 16).ierr;
            nsmel[k] = eprprm.nsmel;
        }
        char el[2][16];
        for (int k = 0; k < 2; ++k) {
            if (ierr[k] == 0)
                std::snprintf(el[k], sizeof el[k], "%d", nsmel[k]);
            else
                std::snprintf(el[k], sizeof el[k], "-");
        }
        std::fprintf(tablef(), "%5d %5d %4d %4d %6d %6d %9s %11s %9s %11s\n", t.lemx, t.lomx, t.kmx, t.mmx,
                     mulcomp.ndimoss(1), mulcomp.ndimdss(1), el[0], outcome(ierr[0]), el[1], outcome(ierr[1]));
    }
}

void diagonal_table() {
    std::fprintf(tablef(), "\n Diagonal evolution (IEXP 5) beside mixing (IEXP 3): nitroxide of examples/calc.cmd,"
                           " 64 x 64 points, NSTEP 400. Largest difference in %% of the largest modulus:\n"
                           " spectrum at CGTOL 1e-6 against 1e-12; signal and spectrum at each CGTOL against the dense"
                           " decomposition\n");
    std::fprintf(tablef(), "%4s %4s %6s %6s %9s %8s %8s %8s %8s\n", "IEXP", "PSI", "ndimo", "ndimd", "spc cgtol",
                 "sig -6", "spc -6", "sig -12", "spc -12");
    struct dcase {
        trunc t;
        int psi;
    };
    const dcase cases[] = {{{10, 5, 4, 2}, 0}, {{4, 3, 2, 2}, 30}};
    // ranges over the table for the sentence below it: IEXP 5 signal and
    // spectrum, IEXP 3 both, against the dense decomposition
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {0.0, 0.0, 0.0};
    auto range = [&](int r, double v) {
        lo[r] = std::min(lo[r], v);
        hi[r] = std::max(hi[r], v);
    };
    for (const dcase& c : cases) {
        for (int iexp : {3, 5}) {
            result lanczos[2];
            const double cgtol[2] = {1e-6, 1e-12};
            for (int k = 0; k < 2; ++k) {
                nitroxide(c.t, c.psi, iexp, 64);
                parms.prmval(pc::CGTOL, 1, 1) = cgtol[k];
                lanczos[k] = calc(2, 64);
            }
            const result ref = dense(iexp, 64);
            if (lanczos[0].ierr || lanczos[1].ierr || ref.ierr) {
                std::fprintf(tablef(), "%4d %4d failed\n", iexp, c.psi);
                continue;
            }
            std::fprintf(tablef(), "%4d %4d %6d %6d %9.1f %8.1f %8.1f %8.1f %8.1f\n", iexp, c.psi, mulcomp.ndimoss(1),
                         mulcomp.ndimdss(1), pct(lanczos[0].spec, lanczos[1].spec), pct(lanczos[0].sig, ref.sig),
                         pct(lanczos[0].spec, ref.spec), pct(lanczos[1].sig, ref.sig), pct(lanczos[1].spec, ref.spec));
            for (int k = 0; k < 2; ++k) {
                range(iexp == 5 ? 0 : 2, pct(lanczos[k].sig, ref.sig));
                range(iexp == 5 ? 1 : 2, pct(lanczos[k].spec, ref.spec));
            }
        }
    }
    if (hi[0] > 0.0 && hi[2] > 0.0) {
        auto fig = [](double v) {
            char b[16];
            std::snprintf(b, sizeof b, v < 10.0 ? "%.1f" : "%.0f", v);
            return std::string(b);
        };
        std::fprintf(tablef(),
                     "\n The time signal of IEXP 5 is %s to %s %% and its spectrum %s to %s %% off, against %s to %s %%\n"
                     " for IEXP 3 under the same settings.\n",
                     fig(lo[0]).c_str(), fig(hi[0]).c_str(), fig(lo[1]).c_str(), fig(hi[1]).c_str(),
                     fig(lo[2]).c_str(), fig(hi[2]).c_str());
    }
}

// The isotropic three-line model: g 2.0059, A 30 G, IN2 2, rates 1e9/s, an
// electron T2 rate of 1e7/s and the nuclear spin-lattice rate given (0 for
// none), 64 x 64 points of 4 ns, TFIX 200, CGTOL 1e-10.
void threeline(double t1ndi) {
    kvxinit();
    stdio.outunit = 0;
    command(letcmc, "gxx,gyy,gzz = 2.0059,2.0059,2.0059");
    command(letcmc, "axx,ayy,azz = 30,30,30");
    command(letcmc, "in2,b0 = 2,3400");
    command(letcmc, "rbar,n,nxy = 9,0,0");
    command(letcmc, "t2edi,t1ndi = 7," + std::to_string(t1ndi));
    command(letcmc, "nstep,cgtol = 300,1.0e-10");
    command(letcmc, "lemx,lomx,kmx,mmx,ipnmx = 4,0,2,2,2");
    command(letcmc, "iexp,icomb,init1,stept1,init2,stept2,tfix = 3,1,0,4,0,4,200");
    one_spectrum(3, 64);
    load_full_basis();
}

// The share of the signal at zero mixing time that the retained
// diagonal-space pairs miss, as the calculation measures it for its notice,
// beside how far the IEXP 3 spectrum lies from the dense decomposition at
// the TFIX of the row, and what the measure costs against the calculation.
void mixing_table() {
    std::fprintf(tablef(), "\n Notice of an incomplete diagonal space (IEXP 3, 64 x 64 points): miss = share of the signal at"
                           " zero mixing time\n that the kept diagonal-space pairs miss (notice above %.0f %%); spc = largest"
                           " difference of the spectrum\n from the dense decomposition in %% of its largest modulus;"
                           " time of the measure and of the whole calculation\n",
                 100.0 * MIXMISS);
    std::fprintf(tablef(), "%-34s %5s %6s %5s %5s %8s %8s %9s %9s\n", "case", "TFIX", "CGTOL", "nevx", "nevz", "miss %",
                 "spc %", "meas ms", "calc ms");
    struct mcase {
        const char* name;
        double t1ndi;  // the three-line model; below 0 the nitroxide
        trunc t;
        int psi;
        double tfix, cgtol;
    };
    const mcase cases[] = {
        {"three lines, T1NDI 0", 0.0, {}, 0, 200, 1e-10},
        {"three lines, T1NDI 1", 1.0, {}, 0, 200, 1e-10},
        {"three lines, T1NDI 5", 5.0, {}, 0, 200, 1e-10},
        {"nitroxide (10 5 4 2), PSI 0", -1, {10, 5, 4, 2}, 0, 0, 1e-6},
        {"nitroxide (10 5 4 2), PSI 0", -1, {10, 5, 4, 2}, 0, 50, 1e-6},
        {"nitroxide (4 3 2 2), PSI 30", -1, {4, 3, 2, 2}, 30, 0, 1e-6},
        {"nitroxide (4 3 2 2), PSI 30", -1, {4, 3, 2, 2}, 30, 50, 1e-6},
    };
    const int npt = 64;
    for (const mcase& c : cases) {
        if (c.t1ndi >= 0.0) {
            threeline(c.t1ndi);
        } else {
            nitroxide(c.t, c.psi, 3, npt);
            parms.prmval(pc::CGTOL, 1, 1) = c.cgtol;
        }
        parms.prmval(pc::TFIX, 1, 1) = c.tfix;
        const double t0 = now();
        const result lanczos = calc(2, npt);
        const double tcalc = now() - t0;
        const int nevx = eprprm.nevxt(1, 1), nevz = eprprm.nevzt(1, 1);
        const int reps = 5;
        double miss = 0.0;
        const double t1 = now();
        for (int r = 0; r < reps; ++r)
            miss = mixcap(&egvcom.egvalx(1, 1, 1), &bigg.evecx(1, 1, 1, 1), &bigg2.evecz(1, 1, 1, 1), nevx, nevz,
                          eprprm.ndimo, npt);
        const double tmeas = (now() - t1) / reps;
        const result ref = dense(3, npt);
        if (lanczos.ierr || ref.ierr) {
            std::fprintf(tablef(), "%-34s failed\n", c.name);
            continue;
        }
        std::fprintf(tablef(), "%-34s %5.0f %6.0e %5d %5d %8.1f %8.1f %9.2f %9.2f\n", c.name, c.tfix, c.cgtol, nevx,
                     nevz, 100.0 * miss, pct(lanczos.spec, ref.spec), 1000.0 * tmeas, 1000.0 * (tcalc - tmeas));
    }
}

// An axial g and hyperfine tensor with the angles the parameter check sets
// to 0 for them, in geometries where those angles matter: the spectrum of
// the tensors made rhombic by 1e-9 in GXX, which keeps the angles, against
// that of the exactly axial tensors, where the check drops them. ndimo is
// the basis of the kept angles, ndimo' that of the dropped ones. Both are
// taken through dense decompositions: a change of 1e-9 in GXX moves the
// Lanczos spectra of these tilted frames by up to 0.3 % (IEXP 0 and 1) and
// 2.5 % (IEXP 3, whose diagonal space is too large for the dense route).
void axial_table() {
    fmt::write(TABLE, "(/,\" Angles dropped for axial tensors: nitroxide of examples/calc.cmd with axial g and A,\","
                      "\" 32 x 32 points, dense decompositions;\",/,"
                      "\" largest difference of the spectrum in % of its largest modulus, angles kept\","
                      "\" (GXX + 1e-9) against dropped\",/,"
                      "\" geometry\",t36,\"  ndimo ndimo'    IEXP 0    IEXP 1\")");
    struct acase {
        const char* name;
        std::vector<std::string> change;
    };
    const std::string axial = "axx,ayy,azz = 5.45,5.45,33.8";
    // the first row keeps only an angle the check leaves alone: what the
    // 1e-9 of GXX alone changes
    const acase cases[] = {
        {"rhombic diffusion, BEM 30 only", {axial, "nxy = 0.5", "bem = 30"}},
        {"rhombic diffusion, GAM BEM 30", {axial, "nxy = 0.5", "alm,bem,gam = 0,30,30"}},
        {"rhombic diffusion, ALM BEM 30", {axial, "nxy = 0.5", "alm,bem,gam = 30,30,0"}},
        {"tilted diffusion, BED GAD 30", {axial, "n = 0.5", "ald,bed,gad = 0,30,30", "bem = 30"}},
        {"K-dependent potential, GAM BEM 30", {axial, "c20,c22 = 1,1", "alm,bem,gam = 0,30,30"}},
        {"K-dependent potential, ALM BEM 30", {axial, "c20,c22 = 1,1", "alm,bem,gam = 30,30,0"}},
    };
    for (const acase& c : cases) {
        double diff[2];
        int ndimo[2];
        bool ok = true;
        for (int iexp : {0, 1}) {
            result r[2];
            for (int k = 0; k < 2; ++k) {
                std::vector<std::string> change = c.change;
                change.push_back(k == 0 ? "gxx,gyy = 2.0075000010,2.0075" : "gxx,gyy = 2.0075,2.0075");
                nitroxide({8, 5, 4, 2}, 0, iexp, 32, change);
                parms.prmval(pc::CGTOL, 1, 1) = 1e-8;
                ok = ok && calc(2, 32).ierr == 0;
                ndimo[k] = mulcomp.ndimoss(1);
                r[k] = dense(iexp, 32);
                ok = ok && r[k].ierr == 0;
            }
            if (ok) diff[iexp] = pct(r[1].spec, r[0].spec);
        }
        if (!ok)
            fmt::write(TABLE, "(1x,a,t36,\"failed\")", {c.name});
        else
            fmt::write(TABLE, "(1x,a,t36,2i7,2f10.2)", {c.name, ndimo[0], ndimo[1], diff[0], diff[1]});
    }
}

}  // namespace

// called from the benchmark program's main (korvex_bench.cpp)
void limits_bench() {
    basis_table();
    diagonal_table();
    mixing_table();
}

// called from the benchmark program's main (korvex_bench.cpp)
void axial_bench() { axial_table(); }
