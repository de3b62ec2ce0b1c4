// Fits judged the way their users judge them: a slow-motion nitroxide
// spectrum that the program calculated at known values, written to its ".fit"
// file and read back as the data, fitted from a start about 30 % off. The fit
// must converge, recover every varied value to 0.5 % and report an
// uncertainty that covers the actual error, at loose and tight CGTOL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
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

class Recovery : public ::testing::TestWithParam<recovery_case> {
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

}  // namespace
