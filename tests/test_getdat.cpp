// Spectrum files: the Fortran field rules, the reader's result codes on bad
// files, the copy and interpolation paths, the cw-equivalent row, the writer's
// layout (checked against gfortran's output of the same statements) and the
// natural cubic spline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/stores.h"
#include "store/units.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs each test in a fresh folder holding a copy of the fixture files.
class SpcFiles : public ::testing::Test {
protected:
    fs::path old, dir;
    void SetUp() override {
        old = fs::current_path();
        char tmpl[] = "/tmp/kvxspcXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const auto& e : fs::directory_iterator(fs::path(KORVEX_TEST_DATA) / "spc"))
            fs::copy_file(e.path(), dir / e.path().filename());
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

struct result {
    int code;
    double fmax;
    std::vector<double> out, cw;
};

constexpr double SENTINEL = -777.0;

result read(const std::string& file, int n1, int n2, int iexp = 2, int icomb = 1, double dt1 = 10.0,
            double dt2 = 10.0) {
    fchar<40> name;
    name.set(file);
    result r{0, SENTINEL, std::vector<double>(n1 > 0 && n2 > 0 ? n1 * n2 : 1, SENTINEL),
             std::vector<double>(std::max({n1, n2, 1}), SENTINEL)};
    r.code = getdat(name, n1, n2, iexp, icomb, dt1, dt2, r.fmax, r.out.data(), r.cw.data(), wkspcm.xabsc.data(),
                    reinterpret_cast<double*>(wkspcm.tdiag.data()), reinterpret_cast<double*>(wkspcm.toffd.data()),
                    reinterpret_cast<double*>(wkspcm.cgt.data()), reinterpret_cast<double*>(wkspcm.lanvec.data()),
                    reinterpret_cast<double*>(wkspcm.zprod.data()), 0);
    return r;
}

// Series settings of data set s.
void setser(int s, int n1, int n2, double dt1, double dt2) {
    expdat.npt1(s) = n1;
    expdat.npt2(s) = n2;
    expdat.stept1(s) = dt1;
    expdat.stept2(s) = dt2;
}

void write(const std::string& file, const std::vector<double>& v, int s, double smin = 0.0, double smax = 0.0) {
    fchar<40> name;
    name.set(file);
    wrfit(v.data(), s, smin, smax, name);
}

// ---------------------------------------------------------------------------
// Fortran input fields. Expected values are what gfortran reads from the same
// ten columns with (e10.4) and (i10); the only departures are NaN, Inf and
// overflow, which gfortran accepts and the reader refuses.
struct efield {
    const char* text;
    bool ok;
    double value;
};

const efield efields[] = {
    {"0.1234E+02", true, 12.34},     {"-.5000E+00", true, -0.5},    {"     12345", true, 1.2345},
    {"12345E2   ", true, 123.45},    {"1 2 3 4 5 ", true, 1.2345},  {"1.5       ", true, 1.5},
    {" 1.5E 3   ", true, 1500.0},    {"1.5+3     ", true, 1500.0},  {"1.5-3     ", true, 0.0015},
    {"1.5D+03   ", true, 1500.0},    {"1.5e-3    ", true, 0.0015},  {"-12       ", true, -0.0012},
    {"+7        ", true, 0.0007},    {"          ", true, 0.0},     {"-         ", true, 0.0},
    {".         ", true, 0.0},       {"1.5E      ", false, 0.0},    {"abc       ", false, 0.0},
    {"1.5.3     ", false, 0.0},      {"0.1000+101", true, 1e100},   {"-.1000E-99", true, -1e-100},
    {"1,5       ", false, 0.0},      {"  .5      ", true, 0.5},     {"5.        ", true, 5.0},
    {"E5        ", true, 0.0},       {"1.5E+3.   ", false, 0.0},    {"1E5       ", true, 10.0},
    {"1.5 E 0 2 ", true, 150.0},     {"   -   1.5", true, -1.5},    {"1.5q2     ", true, 150.0},
    {"1e-400    ", true, 0.0},       {"E         ", false, 0.0},    {"1.5E+     ", false, 0.0},
    {"1.5+      ", false, 0.0},      {"1-        ", false, 0.0},    {"1.5E-3-   ", false, 0.0},
    {"1.5E3 4   ", true, 1.5e34},    {"00012     ", true, 0.0012},  {"0.00001234", true, 1.234e-5},
    {"123456789 ", true, 12345.6789}, {"1.D0      ", true, 1.0},    {"2E+       ", false, 0.0},
    {"1\t5       ", false, 0.0},     {"NaN       ", false, 0.0},    {"Inf       ", false, 0.0},
    {"1.0E+999  ", false, 0.0},
};

TEST(FortranFields, RealFieldsReadAsGfortranDoes) {
    for (const efield& c : efields) {
        double v = SENTINEL;
        bool ok = rdefld(c.text, 4, v);
        EXPECT_EQ(ok, c.ok) << "[" << c.text << "]";
        // the same decimal text converted once: the values agree exactly
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value) << "[" << c.text << "]";
        }
    }
}

TEST(FortranFields, IntegerFieldsReadAsGfortranDoes) {
    struct ifield {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"12        ", true, 12}, {"1 2       ", true, 12},  {" -3       ", true, -3},
                 {"+4        ", true, 4},  {"          ", true, 0},   {"1.0       ", false, 0},
                 {"abc       ", false, 0}, {"9999999999", false, 0},  {" 2 5 6    ", true, 256},
                 {"+         ", false, 0}, {"-         ", false, 0},  {" + 5      ", true, 5},
                 {"1+        ", false, 0}};
    for (const auto& c : cases) {
        int v = -1;
        bool ok = rdifld(c.text, v);
        EXPECT_EQ(ok, c.ok) << "[" << c.text << "]";
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value) << "[" << c.text << "]";
        }
    }
}

// ---------------------------------------------------------------------------
// Bad files: each gives its result code.
TEST_F(SpcFiles, BadFilesGiveTheirResultCodes) {
    struct bad {
        const char* file;
        int code;
    } cases[] = {
        {"missing.spc", -1},    // no such file
        {"empty.spc", -1},      // no header
        {"header.spc", -1},     // header without line 4
        {"trunc.spc", -1},      // the last value line is missing
        {"shortline.spc", -1},  // the last line ends before its values
        {"extra.spc", -1},      // one value more than the counts
        {"nonnum.spc", -1},     // a field that is not a number
        {"nan.spc", -1},        // NaN
        {"inf.spc", -1},        // a value beyond the machine's range
        {"cntzero.spc", -1},    // no points on f2
        {"zerostep.spc", -1},   // the f1 abscissae do not rise
        {"negstep.spc", -1},    // the f2 abscissae fall
        {"big.spc", -2},        // 300 points on f1
        {"high.spc", -3},       // f1 starts 2 MHz above the calculation grid
    };
    for (const bad& c : cases) {
        result r = read(c.file, 8, 4);
        EXPECT_EQ(r.code, c.code) << c.file;
        EXPECT_FALSE(units::isopen(9)) << c.file;
    }
}

TEST_F(SpcFiles, CalculationGridsTheReaderCannotFillAreRefused) {
    EXPECT_EQ(read("good.spc", 257, 4).code, -2);
    EXPECT_EQ(read("good.spc", 8, 0).code, -2);
    EXPECT_EQ(read("good.spc", 8, 4, 2, 1, 0.0, 10.0).code, -3);
    EXPECT_EQ(read("good.spc", 8, 4, 2, 1, 10.0, -10.0).code, -3);
}

// ---------------------------------------------------------------------------
// The copy path and the cw-equivalent row of the fixture (f1 from -50 MHz in
// steps of 12.5, f2 from -50 in steps of 25; value (i, j) = 0.5 (i - 1 + 8 (j - 1))).
TEST_F(SpcFiles, MatchingGridIsCopied) {
    for (const char* f : {"good.spc", "fortran.spc"}) {
        result r = read(f, 8, 4, 2);
        ASSERT_EQ(r.code, 0) << f;
        EXPECT_EQ(r.fmax, 15.5);
        for (int k = 0; k < 32; ++k) EXPECT_EQ(r.out[k], 0.5 * k) << f << " " << k;
        // index 5 of f1 is at 0 MHz
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(r.cw[j - 1], r.out[4 + 8 * (j - 1)]);
    }
}

TEST_F(SpcFiles, WrittenFileReadsBackByteForByte) {
    // the fixture is what wrfit writes for these values
    setser(1, 8, 4, 10.0, 10.0);
    std::vector<double> v(32);
    for (int k = 0; k < 32; ++k) v[k] = 0.5 * k;
    write("rt1.spc", v, 1);
    EXPECT_EQ(slurp("rt1.spc"), slurp("good.spc"));

    // odd values, both signs, wide exponents, on a 16 x 8 grid of 5 ns steps
    // (a grid whose starts and steps have four significant digits)
    setser(1, 16, 8, 5.0, 5.0);
    v.assign(128, 0.0);
    for (int k = 0; k < 128; ++k) v[k] = std::sin(0.37 * k) * std::pow(10.0, (k % 7) - 3);
    write("rt2.spc", v, 1);
    result r = read("rt2.spc", 16, 8, 0, 1, 5.0, 5.0);
    ASSERT_EQ(r.code, 0);
    write("rt3.spc", r.out, 1);
    EXPECT_EQ(slurp("rt2.spc"), slurp("rt3.spc"));
}

// Every time step a user sets reads back what the program wrote through the
// copy path: the header holds the grid to the four digits of its layout
// (STEPT 6 at 32 points writes -.8333E+02 for -83.333 MHz), and the values
// come back exactly as the file holds them.
TEST_F(SpcFiles, EveryTimeStepReadsBackThroughTheCopy) {
    for (int n : {32, 64}) {
        for (int dt = 1; dt <= 10; ++dt) {
            setser(1, n, n, dt, dt);
            std::vector<double> v(static_cast<std::size_t>(n) * n);
            for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::cos(0.11 * static_cast<double>(k)) * 3.7;
            write("back.spc", v, 1);
            result r = read("back.spc", n, n, 3, 1, dt, dt);
            ASSERT_EQ(r.code, 0) << n << " points, " << dt << " ns";
            for (std::size_t k = 0; k < v.size(); ++k) {
                double held = 0.0;
                std::string f = fmt::format("(e10.4)", {v[k]});
                ASSERT_TRUE(rdefld(f.substr(0, 10), 4, held));
                ASSERT_EQ(r.out[k], held) << n << " points, " << dt << " ns, value " << k;
            }
        }
    }
}

// A file of the program read onto another grid of the same time step: the
// calculation axis starts at -83.333 MHz, 0.003 MHz below the -83.33 of the
// header, which is only the header's rounding; the interpolation takes it
// without the range pause (which would end this test at the empty terminal)
// and reproduces a linear spectrum.
TEST_F(SpcFiles, RoundingOfTheHeaderIsNoRangeError) {
    const int n = 32;
    const double dt = 6.0;
    setser(1, n, n, dt, dt);
    std::vector<double> v(n * n);
    const double f0 = -500.0 / dt, df = 1000.0 / (n * dt);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v[i + n * j] = 100.0 + 0.5 * (f0 + i * df) + 0.25 * (f0 + j * df);
    write("lin6.spc", v, 1);
    result r = read("lin6.spc", 16, 16, 0, 1, dt, dt);
    ASSERT_EQ(r.code, 0);
    const double g0 = -500.0 / dt, dg = 1000.0 / (16 * dt);
    // the file's values carry four digits (0.05 at 100) and its abscissae
    // the header's rounding (3e-3 MHz at slopes below 1)
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(r.out[i + 16 * j], 100.0 + 0.5 * (g0 + i * dg) + 0.25 * (g0 + j * dg), 0.06);
}

TEST_F(SpcFiles, CwRowForEachExperimentType) {
    // value (i, j) = i + 100 j on an N1 x N2 grid
    auto make = [](int n1, int n2) {
        std::vector<double> v(n1 * n2);
        for (int j = 1; j <= n2; ++j)
            for (int i = 1; i <= n1; ++i) v[(i - 1) + n1 * (j - 1)] = i + 100.0 * j;
        return v;
    };
    struct cwcase {
        int n1, n2, iexp, icomb;
        int code;
        std::vector<double> cw;
    } cases[] = {
        // f1 -50, -37.5, ..., 37.5: index 5 is at zero
        {8, 2, 2, 1, 0, {105, 205}},
        {8, 2, 4, 0, 0, {105, 205}},
        // f1 -50, -30, -10, 10, 30: a tie between -10 and 10 keeps 10 (index 4)
        {5, 2, 5, 1, 0, {104, 204}},
        // the diagonal, and the anti-diagonal with its first value zero
        {4, 4, 1, 1, 0, {101, 202, 303, 404}},
        {4, 4, 3, -1, 0, {0, 204, 303, 402}},
        {4, 4, 3, 0, 0, {0, 204, 303, 402}},
        // axes that differ give no cw row
        {4, 2, 1, 1, -4, {SENTINEL, SENTINEL, SENTINEL, SENTINEL}},
        // a one-period spectrum is its own row, along f1
        {4, 1, 0, 1, 0, {101, 102, 103, 104}},
        {4, 4, -1, 1, 0, {101, 102, 103, 104}},
        // no row for a type without one
        {4, 4, 6, 1, 0, {SENTINEL, SENTINEL, SENTINEL, SENTINEL}},
    };
    for (const cwcase& c : cases) {
        setser(1, c.n1, c.n2, 10.0, 10.0);
        write("cw.spc", make(c.n1, c.n2), 1);
        result r = read("cw.spc", c.n1, c.n2, c.iexp, c.icomb);
        EXPECT_EQ(r.code, c.code) << c.n1 << "x" << c.n2 << " iexp " << c.iexp;
        // nothing is written beyond the row
        for (std::size_t k = c.cw.size(); k < r.cw.size(); ++k) EXPECT_EQ(r.cw[k], SENTINEL);
        r.cw.resize(c.cw.size());
        EXPECT_EQ(r.cw, c.cw) << c.n1 << "x" << c.n2 << " iexp " << c.iexp << " icomb " << c.icomb;
        // the set is in place whatever the cw row
        EXPECT_EQ(r.out, make(c.n1, c.n2));
        // the row length that the shift search and the DATA layout use
        const auto inrow = [](double v) { return v != SENTINEL; };
        const int len = c.code < 0 ? c.code : static_cast<int>(std::count_if(c.cw.begin(), c.cw.end(), inrow));
        EXPECT_EQ(cwrow(c.n1, c.n2, c.iexp, c.icomb, 10.0, 10.0, nullptr), len);
    }
}

// ---------------------------------------------------------------------------
// Interpolation: a 2D Gaussian sampled on another grid that covers the
// calculation grid, compared with the function on the calculation grid.
double gauss(double f1, double f2, double sig) {
    return 1000.0 * std::exp(-((f1 - 3.0) * (f1 - 3.0) + (f2 + 5.0) * (f2 + 5.0)) / (2.0 * sig * sig));
}

void writegauss(const std::string& file, int n, double start, double step, double sig) {
    std::string text = fmt::format("(i10)", {0});
    text += fmt::format("(3i10,5x,a30)", {n, 1, n, "f2 (MHz)                      "});
    text += fmt::format("(3i10,5x,a30)", {n, 1, n, "f1 (MHz)                      "});
    text += fmt::format("(8e10.4)", {start, step, start, step, 0.0, 1000.0});
    std::vector<fmt::arg> v;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v.emplace_back(gauss(start + i * step, start + j * step, sig));
    text += fmt::format("(8e10.4)", v);
    std::ofstream(file) << text;
}

TEST_F(SpcFiles, GaussianOnAnotherGridIsInterpolated) {
    struct grid {
        int n;
        double start, step, sig, tol;
    } cases[] = {
        // finer, shifted grid: the spline error (5/384 h^4 |f''''|) is below
        // 1e-4 of the peak; the file's four digits add 5e-5
        {40, -51.3, 2.7, 15.0, 1.0},
        // coarser grid: h = 9.5 MHz against a width of 20 MHz, error about 2e-3 of the peak
        {12, -55.0, 9.5, 20.0, 10.0},
    };
    for (const grid& g : cases) {
        writegauss("g.spc", g.n, g.start, g.step, g.sig);
        result r = read("g.spc", 16, 16, 0, 1, 10.0, 10.0);
        ASSERT_EQ(r.code, 0);
        double worst = 0.0;
        for (int j = 1; j <= 16; ++j)
            for (int i = 1; i <= 16; ++i) {
                double f1 = -50.0 + (i - 1) * 6.25, f2 = -50.0 + (j - 1) * 6.25;
                worst = std::fmax(worst, std::fabs(r.out[(i - 1) + 16 * (j - 1)] - gauss(f1, f2, g.sig)));
            }
        EXPECT_LT(worst, g.tol) << g.n << " points from " << g.start;
    }
}

TEST_F(SpcFiles, GridOffByMoreThanTheToleranceIsInterpolated) {
    // f2 of the calculation runs from -2 MHz in steps of 1 (4 points of 250 ns);
    // the file has the step 1.002, 0.002 MHz too large, and values linear in
    // f2, which the spline reproduces: at -2 + k the value is k / 1.002
    std::string text = fmt::format("(i10)", {0});
    text += fmt::format("(3i10,5x,a30)", {4, 1, 4, "f2 (MHz)"});
    text += fmt::format("(3i10,5x,a30)", {8, 1, 8, "f1 (MHz)"});
    text += fmt::format("(8e10.4)", {-2.0, 1.002, -50.0, 12.5, 0.0, 3.0});
    std::vector<fmt::arg> v;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) v.emplace_back(static_cast<double>(j));
    text += fmt::format("(8e10.4)", v);
    std::ofstream("lin.spc") << text;
    result r = read("lin.spc", 8, 4, 2, 1, 10.0, 250.0);
    ASSERT_EQ(r.code, 0);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.out[i + 8 * k], k / 1.002, 1e-12);
}

// ---------------------------------------------------------------------------
// The writer: layout as gfortran writes it, the min/max rule, "cwspec".
TEST_F(SpcFiles, OneRowSpectrumAndItsDerivativeListing) {
    setser(2, 5, 1, 10.0, 4.0);
    std::vector<double> s = {1.0, -2.5, 3.0, 1e-3, 7.0};
    write("w.spc", s, 2, 0.0, 7.0);
    EXPECT_EQ(slurp("w.spc"),
              "         0\n"
              "         1         1         1     f2 (MHz)                      \n"
              "         5         1         5     f1 (MHz)                      \n"
              "-.1250E+030.2500E+03-.5000E+020.2000E+020.0000E+000.7000E+01\n"
              "0.1000E+01-.2500E+010.3000E+010.1000E-020.7000E+01\n");
    EXPECT_EQ(slurp("cwspec"),
              "         2  -.2500E+01  0.1000E+01\n\n"
              "         3  0.3000E+01  0.1250E+01\n\n"
              "         4  0.1000E-02  0.2000E+01\n\n");
}

TEST_F(SpcFiles, MinimumAndMaximumRule) {
    setser(1, 2, 2, 10.0, 10.0);
    std::vector<double> neg = {-1.0, -2.0, -3.0, -4.0};
    double smin = -9.0, smax = 0.0;
    fchar<40> name;
    name.set("n.spc");
    // a maximum below 1e-10 is recomputed from the values, never below the given one
    wrfit(neg.data(), 1, smin, smax, name);
    EXPECT_EQ(smin, 0.0);
    EXPECT_EQ(smax, 0.0);
    std::vector<double> pos = {1.0, 5.0, 3.0, 2.0};
    smin = -9.0;
    smax = 0.0;
    wrfit(pos.data(), 1, smin, smax, name);
    EXPECT_EQ(smin, 0.0);
    EXPECT_EQ(smax, 5.0);
    // a given maximum is written unchanged with the given minimum
    smin = -9.0;
    smax = 2.0;
    wrfit(pos.data(), 1, smin, smax, name);
    EXPECT_EQ(smin, -9.0);
    EXPECT_EQ(smax, 2.0);
    std::string text = slurp("n.spc");
    EXPECT_NE(text.find("-.9000E+010.2000E+01\n"), std::string::npos) << text;
    // two-row spectra leave "cwspec" alone
    EXPECT_FALSE(fs::exists("cwspec"));
}

// ---------------------------------------------------------------------------
// The natural cubic spline.
TEST(Spline, LinearDataIsReproducedWithZeroCurvature) {
    const double x[] = {0.0, 1.0, 2.5, 4.0, 7.0};
    double y[5], y2[5];
    for (int i = 0; i < 5; ++i) y[i] = 3.0 * x[i] - 2.0;
    ncspln(x, y, 5, y2);
    for (double d : y2) EXPECT_NEAR(d, 0.0, 1e-13);
    double out[9];
    splnay(x, y, y2, 5, 0.3, 0.7, 9, out);
    for (int l = 0; l < 9; ++l) EXPECT_NEAR(out[l], 3.0 * (0.3 + 0.7 * l) - 2.0, 1e-12);
}

TEST(Spline, NaturalEndsAndTheThreePointClosedForm) {
    // x = 0, 1, 2 and y = 0, 1, 0: M1 = M3 = 0 and (h/6)(M1 + 4 M2 + M3) = -2 give M2 = -3
    const double x[] = {0.0, 1.0, 2.0}, y[] = {0.0, 1.0, 0.0};
    double y2[3];
    ncspln(x, y, 3, y2);
    EXPECT_EQ(y2[0], 0.0);
    EXPECT_DOUBLE_EQ(y2[1], -3.0);
    EXPECT_EQ(y2[2], 0.0);
    // on [0, 1]: s(t) = t + M2 (t^3 - t)/6, so s(0.5) = 0.5 + 0.1875 and the nodes are met
    double out[5];
    splnay(x, y, y2, 3, 0.0, 0.5, 5, out);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.6875);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    EXPECT_DOUBLE_EQ(out[3], 0.6875);
    EXPECT_NEAR(out[4], 0.0, 1e-15);
    // two points: linear
    double y2b[2];
    ncspln(x, y, 2, y2b);
    EXPECT_EQ(y2b[0], 0.0);
    EXPECT_EQ(y2b[1], 0.0);
}

}  // namespace
