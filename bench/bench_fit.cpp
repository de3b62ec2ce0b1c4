// Benchmark of a small fit: two parameters (RBAR and GIB) of one 2D
// spectrum (IEXP 3, 64 x 64 and 32 x 32 points) fitted back to a spectrum
// calculated at known values, with NOSHIFT and with the shift search; wall time, the
// spectrum calculations by work level and the mean time of a reassembly. Then
// the recovery table: one- and three-parameter fits of self-calculated data
// at three CGTOL values, with the values found, their relative errors and
// the errors in units of the reported uncertainties.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "bench/bench.h"
#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "tests/fit_recovery.h"

namespace {

int ncalc[3];
double tcalc[3];

double now();

void counting(int icalc, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site, int& ierr) {
    const int k = icalc >= 2 ? 2 : (icalc <= 0 ? 0 : 1);
    ++ncalc[k];
    const double t0 = now();
    sim2d(icalc, tdsig, spcout, npt1, npt2, s, site, ierr);
    tcalc[k] += now() - t0;
}

double now() {
    using clk = std::chrono::steady_clock;
    return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

}  // namespace

namespace {

// One fit setting: the model, the grid, and the solver tolerance of the fit
// (the data are calculated at CGTOL 1e-8).
struct fitcase {
    const char* rbar;   // known RBAR
    const char* start;  // RBAR and GIB at the start
    const char* trunc;  // lemx .. ipnmx
    int npt;
    const char* step;  // ns
    const char* cgtol;
};

void fit_pair(const fitcase& c) {
    kvxinit();
    const int out = stdio.outunit;
    stdio.outunit = 0;
    nitroxide_tensors();
    command(letcmc, std::string("rbar,n,nxy = ") + c.rbar + ",0,0");
    command(letcmc, "t2edi,gib,psi = 6.5,0.5,0");
    command(letcmc, "nstep,cgtol = 400,1.0e-8");
    command(letcmc, std::string("lemx,lomx,kmx,mmx,ipnmx = ") + c.trunc);
    load_full_basis();
    const std::string n = std::to_string(c.npt);
    for (const std::string& s : {std::string("iexp 3"), std::string("icomb 1"), "npt1 " + n, "npt2 " + n,
                                 std::string("init1 0"), std::string("stept1 ") + c.step, std::string("init2 0"),
                                 std::string("stept2 ") + c.step, std::string("tfix 50"), std::string("weight 1")})
        command(series, s);

    // the data: the calculation at the known values, without alignment, and
    // its cw-equivalent row (the diagonal) for the fits with SHIFT
    const int np = c.npt * c.npt;
    expdat.nptall = np;
    int iflag = 1;
    pfun(expdat.nptall, 0, lmcom.xvary.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    for (int j = 1; j <= np; ++j) expdat.datbuf(j) = tdspec.calctot(j);
    expdat.ndread = 1;
    expdat.cwstrt(1) = 1;
    expdat.idepnd(1) = expdat.idepnd(2) = 0;
    expdat.dscale(1) = 1.0;
    parms.idata = -1;
    static int pos[MXAXIS];
    const double dt = std::stod(c.step);
    const int ncw = cwrow(c.npt, c.npt, 3, 1, dt, dt, pos);
    for (int j = 1; j <= ncw; ++j) expdat.cwdata(j) = expdat.datbuf(pos[j - 1] + 1);

    // the same fit with NOSHIFT and with the shift search
    command(letcmc, std::string("cgtol = ") + c.cgtol);
    command(varyc, "rbar fdstep 1.0e-3");
    command(varyc, "gib");
    lmcom.maxitr = 30;
    fmt::write(TABLE, "(/,\" Fit of RBAR and GIB to one 2D spectrum (IEXP 3, \",i3,\" x\",i4,\" points, dimension \","
                  "i4,\", CGTOL \",a,\")\",/,\"           result  iter   wall s  full  reassembly  transform\","
                  "\"     RBAR      GIB  shift MHz  reassembly ms   peak MB\")",
               {c.npt, c.npt, mulcomp.ndimoss(1), c.cgtol});
    for (int shift : {0, 1}) {
        command(letcmc, std::string("rbar,gib = ") + c.start);
        expdat.ishift(1) = shift;
        expdat.spshft(1) = 0.0;
        parms.reclev(1) = 0;
        for (int k = 0; k < 3; ++k) ncalc[k] = 0, tcalc[k] = 0.0;
        pfcalc = counting;
        stdio.outunit = 6;  // the fit report goes the way of all program output
        const double t0 = now();
        fitp();
        const double t = now() - t0;
        pfcalc = sim2d;
        stdio.outunit = 0;
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const double perre = ncalc[1] > 0 ? 1000.0 * tcalc[1] / ncalc[1] : 0.0;
        fmt::write(TABLE, "(1x,a7,i9,i6,f9.3,i6,i12,i11,2f9.4,f11.5,f15.2,f10.1)",
                   {shift ? "SHIFT" : "NOSHIFT", lmcom.info, parms.iter, t, ncalc[2], ncalc[1], ncalc[0],
                    lmcom.xvary(1), lmcom.xvary(2), expdat.spshft(1), perre,
                    static_cast<double>(ru.ru_maxrss) / 1024.0});
    }
    stdio.outunit = out;
}

}  // namespace

void fit_bench() {
    // the fit writes its test spectra and ".fit" file: keep them out of the tree
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "korvex_bench_fit";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    // the fit at the tolerance a fit wants, to data from a converged solver;
    // then the nitroxide of the shift tests, all at CGTOL 1e-8
    fit_pair({"7", "7.3,0.8", "10,5,4,2,2", 64, "4", "1e-6"});
    fit_pair({"7.5", "7.8,0.65", "8,5,4,2,2", 32, "5", "1e-8"});
    std::filesystem::current_path(here);
    std::filesystem::remove_all(work);
}

void recovery_bench() {
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "korvex_bench_recovery";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    const recovery::varied rbar{"rbar", 7.4, 7.1, "fdstep 1.0e-3"}, gib{"gib", 0.6, 0.8, ""},
        c20{"c20", 1.2, 0.8, "fdstep 1.0e-3"}, gib3{"gib", 0.6, 0.9, ""},
        gibb{"gib", 0.6, 2.0, "minimum 0.1 maximum 2"};
    const struct {
        const char* name;
        std::vector<recovery::varied> vary;
    } sets[] = {
        {"RBAR", {rbar}}, {"GIB", {gib}}, {"C20", {c20}}, {"GIB 0.1..2", {gibb}}, {"three", {rbar, gib3, c20}},
    };
    fmt::write(TABLE, "(/,\" Recovery of known values (IEXP 3, 32 x 32 points, noiseless data through the \","
                      "\".fit file, NOSHIFT)\",/,\"   CGTOL  set         result iter  wall s\",3x,"
                      "\"name       value    error %  error/uncertainty\")");
    for (double cgtol : {1e-4, 1e-6, 1e-8}) {
        for (const auto& set : sets) {
            const double t0 = now();
            const recovery::result r = recovery::run(cgtol, set.vary);
            const double t = now() - t0;
            for (std::size_t k = 0; k < set.vary.size(); ++k) {
                const double d = r.x.size() > k ? r.x[k] - set.vary[k].truth : 0.0;
                const double ratio = r.err.size() > k && r.err[k] > 0.0 ? std::fabs(d) / r.err[k] : 0.0;
                if (k == 0)
                    fmt::write(TABLE, "(1p,e8.1,0p,2x,a10,i8,i5,f8.3,3x,a6,f11.6,f10.4,f12.2)",
                               {cgtol, set.name, r.info, r.iter, t, set.vary[k].name, r.x.size() > k ? r.x[k] : 0.0,
                                100.0 * d / set.vary[k].truth, ratio});
                else
                    fmt::write(TABLE, "(44x,a6,f11.6,f10.4,f12.2)",
                               {set.vary[k].name, r.x[k], 100.0 * d / set.vary[k].truth, ratio});
            }
        }
    }
    std::filesystem::current_path(here);
    std::filesystem::remove_all(work);
}
