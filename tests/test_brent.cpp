// Bracketing (mnbrak) and Brent's minimiser on functions with known minima.
// Brent stops when the bracket around the best point is within 2 tol of it
// on both sides, so the minimum of a smooth function is found to 2 tol.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/stores.h"

namespace {

// every evaluation is recorded, so tests can check where the routines looked
std::vector<double> seen;
int failat = 0;  // the call that reports a failed calculation (0: none)

double record(double x, int& iflag) {
    seen.push_back(x);
    iflag = (failat != 0 && static_cast<int>(seen.size()) == failat) ? -1 : 1;
    return 0.0;
}

double parab(double x, int& iflag) {
    record(x, iflag);
    return (x - 3.0) * (x - 3.0) + 1.0;
}
double parabneg(double x, int& iflag) {
    record(x, iflag);
    return (x + 2.0) * (x + 2.0);
}
double falling(double x, int& iflag) {
    record(x, iflag);
    return -x;
}
double flat(double x, int& iflag) {
    record(x, iflag);
    return 5.0;
}
double even(double x, int& iflag) {
    record(x, iflag);
    return (x - 0.025) * (x - 0.025);
}
double cosine(double x, int& iflag) {
    record(x, iflag);
    return std::cos(x);
}
double far(double x, int& iflag) {
    record(x, iflag);
    return (x - 3400.3) * (x - 3400.3);
}
double tolimit(double x, int& iflag) {
    record(x, iflag);
    return (x - 1.0) * (x - 1.0);
}

struct Search : ::testing::Test {
    void SetUp() override {
        seen.clear();
        failat = 0;
        stdio.outunit = 6;
        testing::internal::CaptureStdout();
    }
    std::string out() { return testing::internal::GetCapturedStdout(); }
    void TearDown() override {
        if (!captured) out();
    }
    bool captured = false;
    std::string take() {
        captured = true;
        return out();
    }
};

void expect_bracket(double ax, double bx, double cx, double fa, double fb, double fc) {
    EXPECT_GT((bx - ax) * (cx - bx), 0.0) << "bx lies between ax and cx";
    EXPECT_LT(fb, fa);
    EXPECT_LE(fb, fc);
}

}  // namespace

TEST_F(Search, MnbrakBracketsUphillAndDownhill) {
    struct {
        srchfcn f;
        double lo, hi, xmin;
    } cases[] = {{parab, -10.0, 10.0, 3.0}, {parabneg, -10.0, 10.0, -2.0}, {cosine, 0.0, 10.0, M_PI}};
    for (auto& c : cases) {
        seen.clear();
        double ax = 0.5, bx = 0.55, cx, fa, fb, fc;
        int iflag = 1;
        mnbrak(ax, bx, cx, fa, fb, fc, c.f, c.lo, c.hi, iflag);
        EXPECT_EQ(iflag, 0);
        expect_bracket(ax, bx, cx, fa, fb, fc);
        EXPECT_LT(std::min(ax, cx), c.xmin);
        EXPECT_GT(std::max(ax, cx), c.xmin);
        for (double x : seen) {
            EXPECT_GE(x, c.lo);
            EXPECT_LE(x, c.hi);
        }
    }
}

TEST_F(Search, MnbrakEqualStartValuesGoUp) {
    double ax = 0.0, bx = 0.05, cx, fa, fb, fc;
    int iflag = 1;
    mnbrak(ax, bx, cx, fa, fb, fc, even, -1.0, 1.0, iflag);
    EXPECT_EQ(iflag, 0);
    EXPECT_EQ(ax, 0.0);
    EXPECT_EQ(bx, 0.05);
    EXPECT_NEAR(cx, 0.05 + 1.618034 * 0.05, 1e-15);
    EXPECT_EQ(fa, fb);
}

TEST_F(Search, MnbrakStopsAtTheRangeLimit) {
    // falling up to the limit, flat everywhere, and a minimum exactly on the limit
    srchfcn fs[] = {falling, flat, tolimit};
    for (srchfcn f : fs) {
        seen.clear();
        double ax = 0.0, bx = 0.05, cx, fa, fb, fc;
        int iflag = 1;
        mnbrak(ax, bx, cx, fa, fb, fc, f, -1.0, 1.0, iflag);
        EXPECT_EQ(iflag, 1);
        EXPECT_EQ(cx, 1.0);
        for (double x : seen) EXPECT_LE(x, 1.0);
    }
}

TEST_F(Search, MnbrakStopsAtTheFirstFailure) {
    for (int k = 1; k <= 4; ++k) {
        seen.clear();
        failat = k;
        double ax = 0.5, bx = 0.55, cx = 0, fa, fb, fc;
        int iflag = 1;
        mnbrak(ax, bx, cx, fa, fb, fc, parab, -10.0, 10.0, iflag);
        EXPECT_LT(iflag, 0);
        EXPECT_EQ(static_cast<int>(seen.size()), k);
    }
}

TEST_F(Search, BrentFindsKnownMinimaToTwiceTheTolerance) {
    struct {
        srchfcn f;
        double ax, bx, cx, xmin, fmin, tol;
    } cases[] = {
        {parab, 2.0, 2.5, 4.0, 3.0, 1.0, 1e-3},
        {parab, 4.0, 3.7, -1.0, 3.0, 1.0, 1e-4},
        {cosine, 2.0, 3.0, 4.5, M_PI, -1.0, 1e-3},
        // absolute tolerance: the same accuracy far from zero
        {far, 3399.0, 3400.1, 3401.0, 3400.3, 0.0, 1e-3},
    };
    for (auto& c : cases) {
        seen.clear();
        double xmin = -99.0;
        int iflag = 1;
        double fx = brent(c.ax, c.bx, c.cx, c.f, c.tol, xmin, "X", iflag);
        EXPECT_GE(iflag, 0);
        EXPECT_NEAR(xmin, c.xmin, 2.0 * c.tol);
        // the result is the value at xmin, the best value seen
        int dummy;
        EXPECT_DOUBLE_EQ(fx, c.f(xmin, dummy));
        EXPECT_NEAR(fx, c.fmin, 4.0 * c.tol * c.tol + 1e-12);
        EXPECT_LT(seen.size(), 40u);
    }
}

TEST_F(Search, BrentReachesAMinimumAtTheEndOfTheBracket) {
    // rising from the lower end: the best point closes on the end itself
    double xmin = -1.0;
    int iflag = 1;
    brent(0.0, 0.3, 1.0, [](double x, int& fl) { return record(x, fl), x; }, 1e-3, xmin, "X", iflag);
    EXPECT_GE(xmin, 0.0);
    EXPECT_LE(xmin, 2e-3);
    for (double x : seen) EXPECT_GE(x, 0.0);
}

TEST_F(Search, BrentFailureLeavesXminAndReturnsZero) {
    for (int k : {1, 3}) {
        seen.clear();
        failat = k;
        double xmin = 42.0;
        int iflag = 1;
        double fx = brent(2.0, 2.5, 4.0, parab, 1e-3, xmin, "X", iflag);
        EXPECT_LT(iflag, 0);
        EXPECT_EQ(fx, 0.0);
        EXPECT_EQ(xmin, 42.0);
        EXPECT_EQ(static_cast<int>(seen.size()), k);
    }
}

TEST_F(Search, BrentProgressTable) {
    double xmin;
    int iflag = 1;
    brent(2.0, 2.5, 4.0, parab, 1e-3, xmin, "C20", iflag);
    std::string text = take();
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t q = text.find('\n', p);
        lines.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    // the first evaluation, then the head, then a row per iteration with an
    // evaluation line after each row but the last, then the closing rule
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0] + "\n", fmt::list({"brent1 call func, x= ", 2.5, 1.25}));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], std::string(28, '-'));
    EXPECT_EQ(lines[3], "Iter     RmsDv      C20   ");
    EXPECT_EQ(lines[4], std::string(28, '-'));
    EXPECT_EQ(lines[5], "   1     1.250       2.50000000000000000    ");  // printed by gfortran
    EXPECT_EQ(lines[6].rfind(" brent2 call func, x= ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2], std::string(28, '-'));
    EXPECT_EQ(lines.back(), "");
    int rows = 0;
    for (const std::string& l : lines)
        if (l.size() == 44 && l[3] != ' ' && l.find("call") == std::string::npos) ++rows;
    int evals = 0;
    for (const std::string& l : lines)
        if (l.find("call func") != std::string::npos) ++evals;
    EXPECT_EQ(evals, static_cast<int>(seen.size()));
    EXPECT_EQ(rows, evals);  // one row per iteration, one evaluation before the first
}
