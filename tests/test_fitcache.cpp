// The objective on the real spectrum calculation: broadening-only and
// series-level changes reuse the stored eigen-decompositions, and give the
// spectra and the fit that a full recalculation at every step gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"

namespace {

int calls[3];
bool force_full = false;

void counting(int icalc, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site, int& ierr) {
    ++calls[std::clamp(icalc, 0, 2)];
    sim2d(force_full ? 2 : icalc, tdsig, spcout, npt1, npt2, s, site, ierr);
}

void run(void (*handler)(line80&), const char* text) {
    line80 line;
    line.set(text);
    handler(line);
}

class EngineObjective : public ::testing::Test {
protected:
    std::filesystem::path old, dir;

    void SetUp() override {
        old = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("korvex_cache_") + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        ::testing::internal::CaptureStdout();
        kvxinit();
        // a nitroxide in slow motion, two 2D spectra of different time steps
        run(spectra, "2");
        run(letcmc, "gxx,gyy,gzz = 2.0089,2.0061,2.0027");
        run(letcmc, "axx,ayy,azz = 5.6,5.3,33.8");
        run(letcmc, "in2 = 2");
        run(letcmc, "b0 = 3400");
        run(letcmc, "rbar,n,nxy = 7,0,0");
        run(letcmc, "t2edi = 6.5");
        run(letcmc, "gib,mwid,hwid = 0.5,0.05,0.2");
        run(letcmc, "nstep,cgtol = 200,1.0e-6");
        run(letcmc, "lemx,lomx,kmx,mmx,ipnmx = 6,3,4,2,2");
        line80 b;
        b.set("");
        basis(b, 6);
        run(series, "iexp 2 2");
        run(series, "icomb 1 1");
        run(series, "npt1 16 16");
        run(series, "npt2 16 16");
        run(series, "init1 0 0");
        run(series, "stept1 8 8");
        run(series, "init2 0 0");
        run(series, "stept2 8 16");
        run(series, "tfix 50 50");
        run(series, "weight 1 1");
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(mulcomp.bsindx(1, 2, 1), 1);
        std::fill(std::begin(calls), std::end(calls), 0);
        force_full = false;
        pfcalc = counting;
    }
    void TearDown() override {
        pfcalc = sim2d;
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    void vary_one(int code, const char* name) {
        parms.nvary = 1;
        parms.vrprm(1) = code;
        parms.vrname(1).set(name);
        parms.vrstep(1) = 1e-5 * parms.prmval(code, 1, 1);
        parms.vrscl(1) = 1.0;
        parms.vrmin(1) = parms.vrmax(1) = 0.0;
        for (int s = 1; s <= 2; ++s) parms.ivslot(code, s, 1) = 1;
    }
    std::vector<double> residual(double x) {
        int iflag = 1;
        pfun(expdat.nptall, parms.nvary, &x, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
        EXPECT_EQ(iflag, 1);
        return std::vector<double>(tdspec.calctot.data(), tdspec.calctot.data() + 512);
    }
    // the same point with every calculation a full one
    std::vector<double> full(double x) {
        force_full = true;
        parms.reclev(1) = 0;
        std::vector<double> v = residual(x);
        force_full = false;
        return v;
    }
};

// Agreement to 1e-12 of the largest value: the full recalculation solves the
// same matrices again, so only rounding in the solver may differ.
void same(const std::vector<double>& a, const std::vector<double>& b) {
    double big = 0, diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        big = std::max(big, std::fabs(b[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    EXPECT_GT(big, 0.0);
    EXPECT_LE(diff, 1e-12 * big);
}

TEST_F(EngineObjective, BroadeningOnlyTransforms) {
    expdat.nptall = 512;
    vary_one(pc::GIB, "GIB");
    residual(0.5);
    EXPECT_EQ(calls[2], 1);  // the first data set solves, the second reassembles
    EXPECT_EQ(calls[1], 1);
    std::fill(std::begin(calls), std::end(calls), 0);
    const std::vector<double> reused = residual(0.8);
    EXPECT_EQ(calls[2], 0);
    EXPECT_EQ(calls[1], 0);
    EXPECT_EQ(calls[0], 2);
    same(reused, full(0.8));
}

TEST_F(EngineObjective, SeriesLevelReassembles) {
    expdat.nptall = 512;
    vary_one(pc::HWID, "HWID");
    residual(0.2);
    std::fill(std::begin(calls), std::end(calls), 0);
    const std::vector<double> reused = residual(0.6);
    EXPECT_EQ(calls[2], 0);
    EXPECT_EQ(calls[1], 2);
    same(reused, full(0.6));
}

// A fit of GIB alone solves the eigenproblems once, and ends where the fit
// with a full calculation at every evaluation ends.
TEST_F(EngineObjective, BroadeningFitSolvesOnce) {
    // data: the calculation at GIB 0.5, without alignment
    expdat.nptall = 512;
    parms.nvary = 0;
    residual(0.0);
    for (int j = 1; j <= 512; ++j) expdat.datbuf(j) = tdspec.calctot(j);
    expdat.ndread = 2;
    expdat.nptot2 = 32;
    for (int s = 1; s <= 2; ++s) {
        expdat.cwstrt(s) = 1 + 16 * (s - 1);
        expdat.ishift(s) = 0;
        expdat.idepnd(s) = 0;
        expdat.dscale(s) = 1.0;
    }
    expdat.idepnd(3) = 0;
    parms.idata = -1;

    run(letcmc, "gib = 0.9");
    vary_one(pc::GIB, "GIB");
    lmcom.ftol = lmcom.xtol = 1e-10;
    lmcom.maxitr = 40;
    parms.reclev(1) = 0;  // as after BASIS: the first evaluation solves
    std::fill(std::begin(calls), std::end(calls), 0);
    ::testing::internal::CaptureStdout();
    fitp();
    ::testing::internal::GetCapturedStdout();
    ASSERT_GE(lmcom.info, 1);
    ASSERT_LE(lmcom.info, 3);
    EXPECT_NEAR(lmcom.xvary(1), 0.5, 1e-6);
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(calls[1], 1);
    const double reused = lmcom.xvary(1);

    run(letcmc, "gib = 0.9");
    force_full = true;
    ::testing::internal::CaptureStdout();
    fitp();
    ::testing::internal::GetCapturedStdout();
    force_full = false;
    EXPECT_NEAR(lmcom.xvary(1), reused, 1e-9);
}

// The Jacobian, column by column with the perturbation, restore and work
// levels of the Jacobian mode, equals the difference of the residuals of two
// residual-mode calculations, each with its own least-squares scale factor
// (to 1e-9 of the largest element: both paths solve the same matrices).
TEST_F(EngineObjective, JacobianMatchesResidualDifferences) {
    expdat.nptall = 512;
    for (int j = 1; j <= 512; ++j) expdat.datbuf(j) = 1.0 + 0.001 * j;
    expdat.ndread = 2;
    for (int s = 1; s <= 2; ++s) {
        expdat.cwstrt(s) = 1 + 16 * (s - 1);
        expdat.ishift(s) = 0;
        expdat.idepnd(s) = 0;
    }
    expdat.idepnd(2) = 1;  // one scale group: one factor for both sets
    expdat.idepnd(3) = 0;
    parms.idata = -1;
    parms.nvary = 2;
    const int codes[2] = {pc::RX, pc::GIB};
    for (int k = 1; k <= 2; ++k) {
        parms.vrprm(k) = codes[k - 1];
        parms.vrname(k).set(k == 1 ? "RBAR" : "GIB");
        parms.vrstep(k) = 1e-3 * parms.prmval(codes[k - 1], 1, 1);
        for (int s = 1; s <= 2; ++s) parms.ivslot(codes[k - 1], s, 1) = k;
    }
    double x[2] = {7.0, 0.5};
    auto resid = [&](double a, double b) {
        double xx[2] = {a, b};
        int iflag = 1;
        pfun(512, 2, xx, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
        EXPECT_EQ(iflag, 1);
        return std::vector<double>(lmcom.fvec.data(), lmcom.fvec.data() + 512);
    };
    const std::vector<double> c0 = resid(x[0], x[1]);
    const double a0 = expdat.sptwgt(1);
    int iflag = 2;
    pfun(512, 2, x, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    ASSERT_EQ(iflag, 2);
    EXPECT_EQ(expdat.sptwgt(1), a0);
    std::vector<double> jac(lmcom.fjac.col(1), lmcom.fjac.col(1) + 512);
    jac.insert(jac.end(), lmcom.fjac.col(2), lmcom.fjac.col(2) + 512);
    const std::vector<double> c1 = resid(x[0] + parms.vrstep(1), x[1]);
    const std::vector<double> c2 = resid(x[0], x[1] + parms.vrstep(2));
    std::vector<double> want(1024);
    for (int j = 0; j < 512; ++j) {
        want[j] = (c1[j] - c0[j]) / parms.vrstep(1);
        want[512 + j] = (c2[j] - c0[j]) / parms.vrstep(2);
    }
    double big = 0, diff = 0;
    for (int i = 0; i < 1024; ++i) {
        big = std::max(big, std::fabs(want[i]));
        diff = std::max(diff, std::fabs(jac[i] - want[i]));
    }
    EXPECT_GT(big, 0.0);
    EXPECT_LE(diff, 1e-9 * big);
}

// A single calculation writes each spectrum of the series to its ".fit"
// file, which reads back as a spectrum file on the same grid (to the four
// digits of the file's e10.4 values). The grids are chosen so that their
// steps (7.8125 and 3.90625 MHz) survive the four digits within 0.001 MHz.
TEST_F(EngineObjective, SingleCalculationFilesReadBack) {
    parms.nvary = 0;
    ::testing::internal::CaptureStdout();
    fitp();
    ::testing::internal::GetCapturedStdout();
    for (int s = 1; s <= 2; ++s) {
        fchar<40> name;
        name.set("simu" + std::to_string(s) + ".fit");
        std::vector<double> out(256), cw(16);
        double fmax = -1.0, big = 0.0;
        const int r = getdat(name, 16, 16, 2, 1, 8.0, s == 1 ? 8.0 : 16.0, fmax, out.data(), cw.data(),
                             wkspcm.xabsc.data(), reinterpret_cast<double*>(wkspcm.tdiag.data()),
                             reinterpret_cast<double*>(wkspcm.toffd.data()),
                             reinterpret_cast<double*>(wkspcm.cgt.data()),
                             reinterpret_cast<double*>(wkspcm.lanvec.data()),
                             reinterpret_cast<double*>(wkspcm.zprod.data()), 0);
        ASSERT_EQ(r, 0) << s;
        const int p0 = expdat.ptstart(s);
        for (int j = 0; j < 256; ++j) big = std::max(big, tdspec.calctot(p0 + j));
        EXPECT_NEAR(fmax, big, 5e-4 * big);
        for (int j = 0; j < 256; ++j) EXPECT_NEAR(out[j], tdspec.calctot(p0 + j), 5e-4 * big);
    }
}

}  // namespace
