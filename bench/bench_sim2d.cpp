// Whole 2D calculations (IEXP 3, 128 x 128 points) of a slow-motion
// nitroxide for several basis sizes, NORT 1 and 5: wall time split into
// decomposition, assembly and transform, and the peak resident memory.
//
// The three parts come from the work levels: level 0 is the transform alone,
// level 1 adds the starting vector and the signal assembly, level 2 adds
// the eigen-decompositions of every orientation.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "sim/sim.h"
#include "store/names.h"

namespace {

long statuskb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

double& fp(int code) { return parms.prmval(code, 1, 1); }
int& ip(int pos) { return parms.iprval(pos, 1, 1); }

struct bcase {
    int lemx, lomx, kmx, mmx;
};

// builds the basis of the case as set 1 of spectrum 1, site 1
bool setup(const bcase& c, int nort) {
    kvxinit();
    stdio.outunit = 0;
    const double g[3] = {2.0089, 2.0061, 2.0027}, a[3] = {6.0, 6.0, 36.0};
    for (int i = 0; i < 3; ++i) {
        fp(pc::GXX + i) = g[i];
        fp(pc::AXX + i) = a[i];
        fp(pc::RX + i) = 7.0;
    }
    fp(pc::C20) = 2.0;
    fp(pc::T2EDI) = 6.5;
    fp(pc::T1EDI) = 5.5;
    fp(pc::B0) = 3400.0;
    fp(pc::CGTOL) = 1e-4;
    fp(pc::STEPT1) = 4.0;
    fp(pc::STEPT2) = 4.0;
    fp(pc::TFIX) = 50.0;
    fp(pc::PSI) = 30.0;
    ip(pc::IN2) = 2;
    ip(pc::LEMX) = c.lemx;
    ip(pc::LOMX) = c.lomx;
    ip(pc::KMX) = c.kmx;
    ip(pc::MMX) = c.mmx;
    ip(pc::IPNMX) = 2;
    ip(pc::NORT) = nort;
    ip(pc::NSTEP) = 400;
    ip(pc::IEXP) = 3;
    ip(pc::ICOMB) = 1;
    eprprm.iexpok = -1;
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = fp(k);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = ip(k);
    mulcomp.nbasis = 1;
    fchar<40> none;
    none.blank();
    int result = -1;
    fbasis(none, 1, result);
    mulcomp.bsindx(1, 1, 1) = 1;
    return result == 0 && mulcomp.ndimoss(1) <= MXDIM && mulcomp.ndimdss(1) <= MXDIM;
}

// best of three, since the machine is shared
double run(int icalc, int& ierr) {
    double best = 1e30;
    for (int rep = 0; rep < 3 && ierr == 0; ++rep) {
        int n2 = 128;
        const auto t0 = std::chrono::steady_clock::now();
        sim2d(icalc, &tdspec.tdsig(1, 1), &tdspec.spcout(1, 1), 128, n2, 1, 1, ierr);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

// called from the benchmark program's main (korvex_bench.cpp)
void sim2d_sizes() {
    std::fprintf(tablef(), "# IEXP 3, 128 x 128 points; times in ms; memory in MB (VmHWM peak, VmRSS now)\n");
    std::fprintf(tablef(), "# static caches: bigg + bigg2 = %.0f MB\n",
                (sizeof(bigg) + sizeof(bigg2)) / 1048576.0);
    std::fprintf(tablef(), "%5s %6s %6s %5s %8s %8s %8s %8s %8s %8s\n", "NORT", "ndimo", "ndimd", "LEMX",
                "total", "decomp", "assembly", "transf", "peakMB", "rssMB");
    const bcase cases[] = {{8, 5, 4, 2}, {10, 7, 4, 4}, {12, 5, 4, 4}, {12, 7, 4, 4}, {12, 7, 6, 4}};
    for (int nort : {1, 5}) {
        for (const auto& c : cases) {
            if (!setup(c, nort)) {
                std::fprintf(tablef(), "%5d basis too large (%d, %d)\n", nort, mulcomp.ndimoss(1), mulcomp.ndimdss(1));
                continue;
            }
            int ierr = 0;
            const double t2 = run(2, ierr);
            if (ierr != 0) {
                std::fprintf(tablef(), "%5d %6d failed, ierr %d\n", nort, mulcomp.ndimoss(1), ierr);
                continue;
            }
            const double t1 = run(1, ierr);
            const double t0 = run(0, ierr);
            std::fprintf(tablef(), "%5d %6d %6d %5d %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", nort, mulcomp.ndimoss(1),
                        mulcomp.ndimdss(1), c.lemx, 1e3 * t2, 1e3 * (t2 - t1), 1e3 * (t1 - t0), 1e3 * t0,
                        statuskb("VmHWM:") / 1024.0, statuskb("VmRSS:") / 1024.0);
            std::fprintf(tablef(), "      retained eigenvalues, orientation 1: nevx %d nevz %d\n", eprprm.nevxt(1, 1),
                        eprprm.nevzt(1, 1));
            std::fflush(stdout);
        }
    }
}
