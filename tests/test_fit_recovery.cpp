// Fits judged the way their users judge them: a slow-motion nitroxide
// spectrum that the program calculated at known values, written to its ".fit"
// file and read back as the data, fitted from a start about 30 % off. The fit
// must converge, recover every varied value to 0.5 % and report an
// uncertainty that covers the actual error, at loose and tight CGTOL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fit_recovery.h"

namespace {

const recovery::varied RBAR{"rbar", 7.4, 7.1, "fdstep 1.0e-3"};
const recovery::varied C20{"c20", 1.2, 0.8, "fdstep 1.0e-3"};
const recovery::varied GIB{"gib", 0.6, 0.9, ""};

struct recovery_case {
    std::string name;
    double cgtol;
    std::vector<recovery::varied> vary;
};

void PrintTo(const recovery_case& c, std::ostream* os) { *os << c.name; }

// each fit runs in a folder of its own, removed afterwards
class InTempDir : public ::testing::Test {
protected:
    std::filesystem::path old, dir;

    void SetUp() override {
        old = std::filesystem::current_path();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("korvex_recovery_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

class Recovery : public InTempDir, public ::testing::WithParamInterface<recovery_case> {};

// The data hold four significant digits, so their rounding is ten times
// coarser on the peaks (values of 1 and above in the file) than beside them.
// The reported uncertainty assumes one spread for all points and so comes out
// about half of what that rounding really gives: a fit of GIB alone, which
// only transforms the one stored solution again, misses by 2.5 to 3.6
// reported uncertainties, all of it from the rounding (at CGTOL 1e-4 a fit to
// the unrounded spectrum lands 25 times closer), and the cases below by up to
// 4. Six uncertainties leave room for that and still catch an objective made
// rough by the solver, whose errors are tens of uncertainties.
constexpr double ERRORS = 6.0;

TEST_P(Recovery, FindsTheKnownValues) {
    const recovery_case& c = GetParam();
    ::testing::internal::CaptureStdout();
    const recovery::result r = recovery::run(c.cgtol, c.vary);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GE(r.info, 1) << out;
    ASSERT_LE(r.info, 3) << out;
    ASSERT_EQ(r.x.size(), c.vary.size()) << out;
    for (std::size_t k = 0; k < c.vary.size(); ++k) {
        const recovery::varied& v = c.vary[k];
        SCOPED_TRACE(v.name);
        const double error = std::fabs(r.x[k] - v.truth);
        EXPECT_LE(error, 0.005 * v.truth) << r.x[k];
        EXPECT_GT(r.err[k], 0.0);
        EXPECT_LE(error, ERRORS * r.err[k]) << r.x[k] << " +/- " << r.err[k];
    }
}

// one table over CGTOL: loose, intermediate and tight solver tolerance
std::vector<recovery_case> cases() {
    std::vector<recovery_case> v;
    for (const auto& [tol, tag] : {std::pair{1e-4, "1e4"}, {1e-6, "1e6"}, {1e-8, "1e8"}}) {
        v.push_back({std::string("rbar_") + tag, tol, {RBAR}});
        v.push_back({std::string("c20_") + tag, tol, {C20}});
        v.push_back({std::string("three_") + tag, tol, {RBAR, GIB, C20}});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, Recovery, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Mixing in a slow tilted space (RBAR 6.5, PSI 30, 540 / 1026 rows, 64 x 64
// points of 4 ns): a C20 fit from 0.84 to data calculated at 1.2, with the
// diagonal run going on to nstep and the C20 line of VARY given.
void slow_tilted_c20_fit(int nstep, const char* vary) {
    ::testing::internal::CaptureStdout();
    kvxinit();
    const std::string steps = "let nstep,cgtol = " + std::to_string(nstep) + ",1.0e-8";
    for (const char* c : {"let gxx,gyy,gzz = 2.0089,2.0061,2.0027", "let axx,ayy,azz = 5.6,5.3,33.8",
                          "let in2,b0 = 2,3400", "let t2edi = 6.5", "let lemx,lomx,kmx,mmx,ipnmx = 10,7,6,2,2",
                          steps.c_str(), "let rbar,n,nxy = 6.5,0,0", "let gib = 0.5", "let psi,c20 = 30,1.2",
                          "series iexp 3", "series icomb 1", "series npt1 64", "series npt2 64", "series init1 0",
                          "series stept1 4", "series init2 0", "series stept2 4", "series tfix 50",
                          "series weight 1", "basis"})
        recovery::command(c);
    recovery::command("fit");
    std::remove("dat.spc");
    std::rename("simu1.fit", "dat.spc");
    recovery::command("data dat noshift");
    recovery::command("let c20 = 0.84");
    recovery::command(vary);
    recovery::command("fit maxitr 30");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GE(lmcom.info, 1) << out;
    ASSERT_LE(lmcom.info, 3) << out;
    ASSERT_EQ(parms.nvary, 1) << out;
    EXPECT_NEAR(lmcom.xvary(1), 1.2, 0.005 * 1.2) << out;
}

// A fit of RBAR, GIB and C20 to mixing data (IEXP 3, TFIX 50, 64 x 64 points
// of 4 ns, NSTEP 400) calculated at rbar, 0.5, 1.2 and tilt psi, from
// rbar + 0.3, 0.65, 0.84 (FDSTEP 1e-3 for RBAR); GIB enters as its modulus.
void three_parameter_fit(double rbar, double psi) {
    ::testing::internal::CaptureStdout();
    kvxinit();
    char motion[64], tilt[64], start[64];
    std::snprintf(motion, sizeof motion, "let rbar,n,nxy = %g,0,0", rbar);
    std::snprintf(tilt, sizeof tilt, "let psi,c20 = %g,1.2", psi);
    std::snprintf(start, sizeof start, "let rbar,n,nxy = %g,0,0", rbar + 0.3);
    for (const char* c : {"let gxx,gyy,gzz = 2.0089,2.0061,2.0027", "let axx,ayy,azz = 5.6,5.3,33.8",
                          "let in2,b0 = 2,3400", "let t2edi = 6.5", "let lemx,lomx,kmx,mmx,ipnmx = 10,7,6,2,2",
                          "let nstep,cgtol = 400,1.0e-8", static_cast<const char*>(motion), "let gib = 0.5",
                          static_cast<const char*>(tilt), "series iexp 3", "series icomb 1", "series npt1 64",
                          "series npt2 64", "series init1 0", "series stept1 4", "series init2 0", "series stept2 4",
                          "series tfix 50", "series weight 1", "basis"})
        recovery::command(c);
    recovery::command("fit");
    std::remove("dat.spc");
    std::rename("simu1.fit", "dat.spc");
    recovery::command("data dat noshift");
    for (const char* c : {static_cast<const char*>(start), "let gib = 0.65", "let c20 = 0.84",
                          "vary rbar fdstep 1.0e-3", "vary gib", "vary c20", "fit maxitr 40"})
        recovery::command(c);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GE(lmcom.info, 1) << out;
    ASSERT_LE(lmcom.info, 3) << out;
    ASSERT_EQ(parms.nvary, 3) << out;
    EXPECT_NEAR(lmcom.xvary(1), rbar, 0.005 * rbar) << out;
    EXPECT_NEAR(std::fabs(lmcom.xvary(2)), 0.5, 0.005 * 0.5) << out;
    EXPECT_NEAR(lmcom.xvary(3), 1.2, 0.005 * 1.2) << out;
}

// A perpendicular director (RBAR 7): both spaces keep their mirror, and the
// fit finds the truth; while the diagonal-space run followed the rounding of
// the odd part it ended at 7.026, -0.420, 1.107.
TEST_F(InTempDir, PerpendicularMixingOfThreeParameters) { three_parameter_fit(7.0, 90.0); }

// Slow motion at PSI 60 (RBAR 6.5, 540 / 1026 rows): each part of the
// diagonal space under the exchange of qI gets a run of its own, and the fit
// finds the truth; with one run for both the spectrum was 32 % of its peak
// off the exact propagators and the fit ended at 6.690, -0.260, 1.051.
TEST_F(InTempDir, SlowTiltedMixingOfThreeParameters) { three_parameter_fit(6.5, 60.0); }

// With the diagonal run going on to about its dimension (NSTEP 1000) and a
// finite-difference step of 1e-3 the fit finds 1.2. At NSTEP 400 the
// unconverged diagonal-space pairs make the spectrum wiggle with C20 and
// the fit stalls near its start (1.0585).
TEST_F(InTempDir, SlowTiltedMixingWithLongRuns) { slow_tilted_c20_fit(1000, "vary c20 fdstep 1.0e-3"); }

// At NSTEP 900 the diagonal run ends where its Krylov space is sound, and
// with the eigenvalues that rounding made coincide merged the spectrum is
// smooth at the default finite-difference step of 1e-5 of the value: the
// fit finds 1.2 with it (it stalled while each such eigenvalue had its own
// vector).
TEST_F(InTempDir, SlowTiltedMixingWithTheDefaultStep) { slow_tilted_c20_fit(900, "vary c20"); }

}  // namespace
