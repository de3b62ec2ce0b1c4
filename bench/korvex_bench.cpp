// Benchmarks: the eigen-solver against the dense LAPACK route at growing
// basis size (here), whole two-dimensional calculations with their split of
// time (bench_sim2d.cpp), the eigenvector stage of the decompositions
// (bench_evec.cpp), a small fit (bench_fit.cpp), the limits of basis
// size and of accuracy a user meets (bench_limits.cpp), and the smoothness
// of the spectrum in a parameter (bench_ritz.cpp). Each table
// gives wall times, ratios, counts or differences, and the peak resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"

namespace {

// Seconds on a monotonic clock, so only differences between two calls mean anything.
double now() {
    using clk = std::chrono::steady_clock;
    return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

// The kernel reports this high-water mark in kilobytes on Linux, hence the division. It never
// falls during the run, so a table row also carries the peak of all the work before it.
double peakmb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// a nitroxide in slow motion, quiet output; a LET line of change is given
// before the basis is built
void setup(int lemx, int lomx, int kmx, int mmx, int nort, const std::string& change = "") {
    kvxinit();
    stdio.outunit = 0;
    command(letcmc, "gxx,gyy,gzz = 2.0089, 2.0061, 2.0027");
    command(letcmc, "axx,ayy,azz = 5.6, 5.3, 33.5");
    command(letcmc, "rx,ry,rz = 7.0, 7.0, 7.5");
    command(letcmc, "b0 in2 t2edi = 3300 2 6.5");
    command(letcmc, "nstep cgtol shiftr = 600 1.0e-4 0.1");
    command(letcmc, "lemx lomx kmx mmx ipnmx = " + std::to_string(lemx) + " " + std::to_string(lomx) + " " +
                        std::to_string(kmx) + " " + std::to_string(mmx) + " 2");
    command(letcmc, "nort psi c20 = " + std::to_string(nort) + " 30 " + (nort > 1 ? "1.0" : "0.0"));
    command(letcmc, "iexp icomb init1 stept1 init2 stept2 tfix = 3 1 50 2 50 2 100");
    if (!change.empty()) command(letcmc, change);
    expdat.iexp(1) = 3;
    eprprm.iexpok = -1;
    load_full_basis();
}

// Loads the set (a pass without a current signal is a whole calculation,
// here of the off-diagonal space only, on npt x npt points), then checks a
// fresh copy of the parameters the way a calculation does: the check
// converts the rates in place.
void load_offdiagonal(int npt, int& ierr) {
    parms.iprval(pc::IEXP, 1, 1) = 0;
    eprprm.iexpok = 0;
    int npt2 = npt;
    sim2d(0, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), npt, npt2, 1, 1, ierr);
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = parms.prmval(k, 1, 1);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = parms.iprval(k, 1, 1);
    eprprm.ibasok = -1;
    pcheck(0, ierr);
}

void solver_table() {
    fmt::write(TABLE, "(/,\" Eigen-solver (off-diagonal space) against dense zgeev\",/,"
                  "\"  lemx   dim   nonzero  kept   evcgf s    zgeev s   ratio   peak MB\")");
    const int sizes[][4] = {{4, 3, 2, 2}, {8, 5, 4, 2}, {10, 7, 6, 2}, {10, 7, 6, 4}, {12, 9, 6, 4}};
    for (const auto& sz : sizes) {
        setup(sz[0], sz[1], sz[2], sz[3], 1);
        int ierr = 0;
        load_offdiagonal(64, ierr);
        const int n = eprprm.ndimo;
        stveco();
        int count = 0;
        // as for a single-period spectrum: eigenvalues and weights
        eprprm.ivalok = -1;
        double t0 = now();
        evcgf(1, stvcom.stvx.data(), count, &egvcom.egvalx(1, 1, 1), &bigg.evecx(1, 1, 1, 1), ierr);
        double tcg = now() - t0;
        eprprm.ivalok = 0;
        // dense copy of the stored matrix, then the full decomposition
        std::vector<cplx> a = densify(n), w(n), vr(static_cast<std::size_t>(n) * n);
        int lwork = -1, info = 0, one = 1;
        cplx wq;
        std::vector<double> rwork(2 * static_cast<std::size_t>(n));
        zgeev_("N", "V", &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &n, &wq, &lwork, rwork.data(), &info);
        lwork = static_cast<int>(wq.real());
        std::vector<cplx> work(lwork);
        t0 = now();
        zgeev_("N", "V", &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &n, work.data(), &lwork,
               rwork.data(), &info);
        double tdense = now() - t0;
        fmt::write(TABLE, "(i6,i6,i10,i6,2f11.4,f8.2,f10.1)",
                   {sz[0], n, eprprm.nsmel, count, tcg, tdense, tdense / (tcg > 0 ? tcg : 1e-9), peakmb()});
    }
}

// assembly and transform against the number of points per axis, for one
// decomposed basis (the decomposition itself does not depend on them)
void points_table() {
    // The dimension in this heading is fixed text, so it must be changed together with the setup
    // arguments below.
    fmt::write(TABLE, "(/,\" Reassembly (check, starting vector, assembly) and transform against points per axis (IEXP 3, NORT 1, dim 333)\",/,"
                      "\"  npt1  npt2 reassembly ms  transform ms\")");
    setup(8, 5, 4, 2, 1);
    int ierr = 0;
    int npt2 = 32;
    // One full pass leaves the decomposition that the level 1 and level 0 passes below reuse.
    sim2d(2, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), 32, npt2, 1, 1, ierr);
    for (int n : {32, 64, 128, 256}) {
        double t[2];
        for (int icalc = 1; icalc >= 0; --icalc) {
            const int reps = 5;
            double t0 = now();
            for (int r = 0; r < reps; ++r) {
                // npt2 is passed by reference, so it is set again before each call.
                npt2 = n;
                sim2d(icalc, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), n, npt2, 1, 1, ierr);
            }
            // Level 1 goes to t[0] and level 0 to t[1]. Level 1 includes the transform, so the
            // difference is the reassembly: 10 ms and 4 ms print as 6 and 4.
            t[1 - icalc] = (now() - t0) / reps;
        }
        fmt::write(TABLE, "(2i6,f14.3,f14.3)", {n, n, 1000.0 * (t[0] - t[1]), 1000.0 * t[1]});
    }
}

// the off-diagonal starting vector with the potential terms one by one: C44
// takes the azimuthal factor from one Bessel function to a series of them
void stvec_table() {
    fmt::write(TABLE, "(/,\" Starting vector (off-diagonal space) against the potential\",/,"
                      "\"  lemx   dim  potential\",t40,\"  stveco ms\")");
    const int sizes[][4] = {{8, 5, 4, 2}, {12, 9, 6, 4}};
    const char* pots[][2] = {{"C20", "c20 = 1.5"},
                             {"C20 C22 C40 C42", "c20,c22,c40,c42 = 1.5,0.8,0.5,0.3"},
                             {"C20 C22 C40 C42 C44", "c20,c22,c40,c42,c44 = 1.5,0.8,0.5,0.3,0.6"},
                             {"C20 C44", "c20,c44 = 1.5,0.6"}};
    for (const auto& sz : sizes) {
        for (const auto& pot : pots) {
            setup(sz[0], sz[1], sz[2], sz[3], 1, pot[1]);
            int ierr = 0;
            load_offdiagonal(16, ierr);
            const int reps = 20;
            const double t0 = now();
            for (int r = 0; r < reps; ++r) stveco();
            fmt::write(TABLE, "(2i6,2x,a,t40,f11.3)", {sz[0], eprprm.ndimo, pot[0], 1000.0 * (now() - t0) / reps});
        }
    }
}

}  // namespace

void sim2d_sizes();  // bench_sim2d.cpp
void evec_bench();   // bench_evec.cpp
void fit_bench();    // bench_fit.cpp
void limits_bench(); // bench_limits.cpp
void axial_bench();  // bench_limits.cpp
void recovery_bench();  // bench_fit.cpp
void ritz_bench();      // bench_ritz.cpp
void smooth_bench();    // bench_smooth.cpp
void dense_bench();     // bench_dense.cpp

// Every table, or only those named on the command line (solver, sim2d,
// points, stvec, fit, limits, axial, recovery, ritz).
int main(int argc, char** argv) {
    const std::vector<std::string> only(argv + 1, argv + argc);
    auto want = [&](const char* name) { return only.empty() || std::find(only.begin(), only.end(), name) != only.end(); };
    std::fflush(stdout);
    const int keep = dup(1);
    const int nul = open("/dev/null", O_WRONLY);
    if (keep < 0 || nul < 0 || dup2(nul, 1) < 0) return 1;
    if (!units::open(TABLE, "/dev/fd/" + std::to_string(keep), units::mode::write)) return 1;
    blasinit();  // as the program runs
    if (want("solver")) solver_table();
    if (want("sim2d")) sim2d_sizes();
    if (want("evec")) evec_bench();
    if (want("points")) points_table();
    if (want("stvec")) stvec_table();
    if (want("fit")) fit_bench();
    if (want("limits")) limits_bench();
    if (want("axial")) axial_bench();
    if (want("recovery")) recovery_bench();
    if (want("ritz")) ritz_bench();
    if (want("smooth")) smooth_bench();
    if (want("dense")) dense_bench();
    return 0;
}
