// The shift search judged by fits of spectra that the program calculated
// itself and reads back with DATA's default SHIFT: a slow-motion nitroxide,
// IEXP 3 with ICOMB 1 (the data's cw-equivalent row is the diagonal), 32 x 32
// points of 5 ns (a point of 6.25 MHz), untilted, at CGTOL 1e-8 where the
// solver's spectra are smooth in RBAR. Aligned data must give no shift and
// offset data their offset, and the fits of RBAR and GIB from 7.8 and 0.65
// must end at the known 7.5 and 0.5.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "tests/fit_recovery.h"

namespace {

namespace fs = std::filesystem;
using recovery::command;

constexpr double POINT = 1000.0 / (32 * 5.0);  // MHz

struct model {
    std::vector<double> tfix{50.0};  // one data set per fixed time
    bool twosite = false;
    int iexp = 3, icomb = 1, npt2 = 32;
};

void setup(const model& m, double rbar, double gib) {
    kvxinit();
    const int ns = static_cast<int>(m.tfix.size());
    if (ns > 1) command("spectra " + std::to_string(ns));
    if (m.twosite) command("components 2");
    for (const char* c : {"let gxx,gyy,gzz = 2.0089,2.0061,2.0027", "let axx,ayy,azz = 5.6,5.3,33.8",
                          "let in2,b0 = 2,3400", "let t2edi = 6.5", "let psi = 0",
                          "let nstep,cgtol = 400,1.0e-8", "let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2"})
        command(c);
    command("let rbar,n,nxy = " + recovery::num(rbar) + ",0,0");
    command("let gib = " + recovery::num(gib));
    // the second site: an ordered one of half the weight
    if (m.twosite) command("let c20(*,2), sitewg(*,2) = 1.5, 0.5");
    command("basis");
    std::string tf = "series tfix";
    for (double t : m.tfix) tf += " " + recovery::num(t);
    command("series iexp " + std::to_string(m.iexp));
    command("series icomb " + std::to_string(m.icomb));
    command("series npt2 " + std::to_string(m.npt2));
    for (const char* c : {"series npt1 32", "series init1 0", "series stept1 5", "series init2 0",
                          "series stept2 5", "series weight 1"})
        command(c);
    command(tf);
}

// Calculates the data at the known values into d1.spc, d2.spc, ...; each
// set moved by the given shift (MHz) through the calculation itself.
void make_data(const model& m, double offset) {
    setup(m, 7.5, 0.5);
    for (int s = 1; s <= parms.nser; ++s) expdat.spshft(s) = offset;
    command("fit");  // nothing varied, no data: one calculation into simuN.fit
    for (int s = 1; s <= parms.nser; ++s) {
        const std::string name = "d" + std::to_string(s) + ".spc";
        std::remove(name.c_str());
        std::rename(("simu" + std::to_string(s) + ".fit").c_str(), name.c_str());
    }
}

void read_data(int nser, const std::string& keys) {
    for (int s = 1; s <= nser; ++s) command("data d" + std::to_string(s) + " " + keys);
}

recovery::result fit(const model& m, const std::string& keys) {
    setup(m, 7.8, 0.65);
    read_data(static_cast<int>(m.tfix.size()), keys);
    command("vary rbar fdstep 1.0e-3");
    command("vary gib");
    command("fit maxitr 30");
    recovery::result r;
    r.info = lmcom.info;
    r.iter = parms.iter;
    for (int k = 1; k <= parms.nvary; ++k) r.x.push_back(lmcom.xvary(k));
    return r;
}

class ShiftRecovery : public ::testing::Test {
protected:
    fs::path old, dir;
    void SetUp() override {
        old = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) /
              ("korvex_shift_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStdout();
        fs::current_path(old);
        fs::remove_all(dir);
        // the shifts found stay in the data store, which outlives the test
        for (int s = 1; s <= MXSPEC; ++s) expdat.spshft(s) = 0.0;
    }

    // the fit converged at the known values (0.5 %) with the shift of every
    // set within tol points of the offset
    void expect_recovered(const recovery::result& r, double offset, double tol) {
        ASSERT_GE(r.info, 1);
        ASSERT_LE(r.info, 3);
        ASSERT_EQ(r.x.size(), 2u);
        EXPECT_NEAR(r.x[0], 7.5, 0.005 * 7.5);
        EXPECT_NEAR(r.x[1], 0.5, 0.005 * 0.5);
        for (int s = 1; s <= parms.nser; ++s)
            EXPECT_NEAR(expdat.spshft(s) / POINT, offset / POINT, tol) << "set " << s;
    }
};

// Aligned data: no shift, and the fit with the default SHIFT ends where the
// fit with NOSHIFT ends, at the known values; for one spectrum, a series of
// three mixing times and a model of two sites.
TEST_F(ShiftRecovery, AlignedDataGiveNoShift) {
    const model cases[] = {{{50.0}, false}, {{50.0, 150.0, 400.0}, false}, {{50.0}, true}};
    for (const model& m : cases) {
        SCOPED_TRACE(std::to_string(m.tfix.size()) + " sets, " + (m.twosite ? "two sites" : "one site"));
        make_data(m, 0.0);
        const recovery::result shifted = fit(m, "");
        expect_recovered(shifted, 0.0, 0.01);
        const recovery::result fixed = fit(m, "noshift");
        expect_recovered(fixed, 0.0, 0.0);
        for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(shifted.x[k], fixed.x[k], 1e-3 * fixed.x[k]);
    }
}

// Data offset by a point and by half a point: the shift found is the offset
// and the fit ends at the known values.
TEST_F(ShiftRecovery, OffsetDataGiveTheirOffset) {
    const model one{{50.0}, false};
    for (double offset : {-POINT, -0.5 * POINT, 0.5 * POINT}) {
        SCOPED_TRACE(offset);
        make_data(one, offset);
        expect_recovered(fit(one, ""), offset, 0.02);
    }
    // a series: one offset for every set
    const model series{{50.0, 150.0, 400.0}, false};
    make_data(series, -0.5 * POINT);
    expect_recovered(fit(series, ""), -0.5 * POINT, 0.02);
}

// A one-period spectrum is its own row, along f1; of the opposite sense
// (ICOMB -1) it moves against SHFT, and the shift found still aligns it.
TEST_F(ShiftRecovery, OnePeriodSpectrumGivesItsOffset) {
    for (int icomb : {1, -1}) {
        SCOPED_TRACE(icomb);
        model m;
        m.iexp = 0;
        m.icomb = icomb;
        m.npt2 = 1;
        make_data(m, -POINT);
        setup(m, 7.5, 0.5);
        read_data(1, "");
        command("fit");  // one calculation with the shift search
        EXPECT_NEAR(expdat.spshft(1) / POINT, -1.0, 0.02);
        // the calculation is then the data, up to their four digits
        double big = 0.0, dev = 0.0;
        for (int j = 1; j <= 32; ++j) {
            big = std::max(big, std::fabs(expdat.datbuf(j)));
            dev = std::max(dev, std::fabs(lmcom.fvec(j)));
        }
        EXPECT_LT(dev, 1e-3 * big);
    }
}

// Data whose file header puts both axes one point or half a point lower: the
// reader interpolates them onto the calculation grid (and extrapolates the
// last point, with a pause answered here), and the shift found is the move.
TEST_F(ShiftRecovery, MovedFileAxesGiveTheirMove) {
    const model one{{50.0}, false};
    make_data(one, 0.0);
    std::ifstream in("d1.spc");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    in.close();
    ASSERT_GT(lines.size(), 4u);
    // every pause of the interpolation is answered with an empty line
    std::ofstream("answers.txt") << std::string(1000, '\n');
    ASSERT_NE(std::freopen("answers.txt", "r", stdin), nullptr);
    for (double move : {POINT, 0.5 * POINT}) {
        SCOPED_TRACE(move);
        char start[16];
        std::snprintf(start, sizeof start, "%10.5f", -100.0 - move);
        std::string head = lines[3];
        head.replace(0, 10, start);
        head.replace(20, 10, start);
        std::ofstream out("d1.spc");
        for (std::size_t k = 0; k < lines.size(); ++k) out << (k == 3 ? head : lines[k]) << '\n';
        out.close();
        setup(one, 7.5, 0.5);
        read_data(1, "");
        ASSERT_EQ(parms.idata & 1, 1);
        command("fit");  // one calculation with the shift search
        EXPECT_NEAR(expdat.spshft(1) / POINT, -move / POINT, 0.02);
    }
}

}  // namespace
