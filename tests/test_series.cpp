// SERIES and DATA on the stores: values and rounding, the nine-SERIES layout,
// passes of DATA, discarded sets, the normalisation groups.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "interp/interp.h"
#include "store/names.h"
#include "store/stores.h"

namespace fs = std::filesystem;

namespace {

void cmd(void (*handler)(line80&), const std::string& rest) {
    line80 l;
    l.set(rest);
    handler(l);
}

std::string slurp(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Series, ValuesRoundingAndTheExperimentFlag) {
    kvxinit();
    mulcomp.nspectra = 3;
    cmd(series, "IEXP 1 2 4");
    EXPECT_EQ(parms.nser, 3);
    EXPECT_EQ(parms.nsrset, 1);
    EXPECT_EQ(expdat.iexp(1), 1);
    EXPECT_EQ(expdat.iexp(2), 2);
    EXPECT_EQ(expdat.iexp(3), 4);
    EXPECT_EQ(eprprm.iexpok, -1);

    kvxinit();
    mulcomp.nspectra = 3;
    cmd(series, "iexp 2.6");
    EXPECT_EQ(expdat.iexp(1), 3);
    EXPECT_EQ(expdat.iexp(3), 3);
    EXPECT_EQ(eprprm.iexpok, 0);  // 2.6 as typed is below 3
    cmd(series, "NPT1 -1.5 2.5 x 0.49");
    EXPECT_EQ(expdat.npt1(1), -2);
    EXPECT_EQ(expdat.npt1(2), 3);
    EXPECT_EQ(expdat.npt1(3), 0);
    // values beyond the integer range stop at its ends
    cmd(series, "NPT2 1e30 -1e30 5");
    EXPECT_EQ(expdat.npt2(1), 2147483647);
    EXPECT_EQ(expdat.npt2(2), -2147483647 - 1);
    cmd(series, "INIT1 = 10 20");
    EXPECT_EQ(expdat.init1(1), 10.0);
    EXPECT_EQ(expdat.init1(2), 20.0);
    EXPECT_EQ(expdat.init1(3), 20.0);
    cmd(series, "WEIGHTS 1 2 3");
    EXPECT_EQ(expdat.weight(3), 3.0);
    EXPECT_EQ(parms.nsrset, 5);
    // refused: a cut name, too many values, no variable
    expdat.tfix(1) = -3.0;
    cmd(series, "STEP 4");
    cmd(series, "TFIX 1 2 3 4");
    cmd(series, "");
    EXPECT_EQ(parms.nsrset, 5);
    EXPECT_EQ(expdat.tfix(1), -3.0);
    // no value at all: the values stay, the command counts
    expdat.stept1(2) = 7.0;
    cmd(series, "STEPT1");
    EXPECT_EQ(expdat.stept1(2), 7.0);
    EXPECT_EQ(parms.nsrset, 6);
}

TEST(Series, NserIsFixedByTheFirstSeriesCommand) {
    kvxinit();
    mulcomp.nspectra = 2;
    expdat.tfix(3) = -3.0;
    cmd(series, "TFIX 1 2");
    mulcomp.nspectra = 4;
    cmd(series, "TFIX 5 6 7 8");
    EXPECT_EQ(parms.nser, 2);
    EXPECT_EQ(expdat.tfix(2), 6.0);
    EXPECT_EQ(expdat.tfix(3), -3.0);
}

TEST(Series, NinthCommandLaysOutTheData) {
    kvxinit();
    mulcomp.nspectra = 10;
    const char* vars[] = {"IEXP", "ICOMB", "NPT1", "NPT2", "INIT1", "INIT2", "STEPT1", "STEPT2"};
    for (const char* v : vars) cmd(series, std::string(v) + " 2 1 4 3 2 1 4 3 2 1");
    EXPECT_EQ(parms.nsrset, 8);
    expdat.setname(1).set("keep");
    cmd(series, "TFIX 0");
    EXPECT_EQ(parms.nsrset, 9);
    int start = 1;
    for (int j = 1; j <= 10; ++j) {
        EXPECT_EQ(expdat.npt(j), expdat.npt1(j) * expdat.npt2(j));
        EXPECT_EQ(expdat.ptstart(j), start);
        start += expdat.npt(j);
        EXPECT_EQ(expdat.setname(j).full(), (std::string("simu") + std::to_string(j)).append(30 - (j < 10 ? 5 : 6), ' '));
    }
}

// Runs in a fresh folder with a copy of the spectrum fixtures.
class DataCmd : public ::testing::Test {
protected:
    fs::path old, dir;
    void SetUp() override {
        old = fs::current_path();
        char tmpl[] = "/tmp/kvxdatXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const auto& e : fs::directory_iterator(fs::path(KORVEX_TEST_DATA) / "spc"))
            fs::copy_file(e.path(), dir / e.path().filename());
        fs::current_path(dir);
        kvxinit();
        parms.idata = 0;  // nothing in the program clears it
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // n spectra of 8 x 4 points with 10 ns steps, experiment type 2 (the grid of good.spc)
    void seriesof(int n) {
        mulcomp.nspectra = n;
        cmd(series, "IEXP 2");
        cmd(series, "ICOMB 1");
        cmd(series, "NPT1 8");
        cmd(series, "NPT2 4");
        cmd(series, "INIT1 0");
        cmd(series, "INIT2 0");
        cmd(series, "STEPT1 10");
        cmd(series, "STEPT2 10");
        cmd(series, "WEIGHT 1");
    }
    // a file of set s's grid, values v0 + 0.5 k, header maximum hmax
    void file(const std::string& name, double v0, double hmax) {
        std::vector<double> v(32);
        for (int k = 0; k < 32; ++k) v[k] = v0 + 0.5 * k;
        double smin = 0.0;
        fchar<40> n;
        n.set(name);
        wrfit(v.data(), 1, smin, hmax, n);
    }
};

TEST_F(DataCmd, RefusedBeforeNineSeriesCommands) {
    mulcomp.nspectra = 1;
    for (int k = 0; k < 8; ++k) cmd(series, "TFIX 0");
    cmd(datac, "good");
    EXPECT_EQ(expdat.ndread, 0);
    EXPECT_EQ(parms.idata, 0);
}

TEST_F(DataCmd, PassLayoutNamesAndStore) {
    seriesof(2);
    cmd(datac, "good.spc BIN sh NOST st");
    EXPECT_EQ(expdat.ndread, 1);
    EXPECT_EQ(expdat.setname(1).str(), "good");
    EXPECT_EQ(kvxnam.spcfil.str(), "good.spc");
    EXPECT_EQ(parms.idata, 0);
    // STORE writes the set as read, before the normalisation
    EXPECT_EQ(slurp("good.nsp"), slurp("good.spc"));
    cmd(datac, "fortran noshift n");
    EXPECT_EQ(expdat.ndread, 2);
    EXPECT_EQ(expdat.ishift(1), 1);
    EXPECT_EQ(expdat.ishift(2), 0);
    EXPECT_EQ(expdat.idepnd(2), 1);
    EXPECT_EQ(expdat.idepnd(3), 0);
    EXPECT_EQ(expdat.ptstart(2), 33);
    EXPECT_EQ(expdat.cwstrt(2), 5);
    EXPECT_EQ(expdat.nptall, 64);
    EXPECT_EQ(expdat.nptot2, 8);
    EXPECT_FALSE(fs::exists("fortran.nsp"));
    // the pass is complete: one factor 1000/15.5 for both sets
    EXPECT_EQ(parms.idata, -1);
    const double f = 1000.0 / 15.5;
    EXPECT_EQ(expdat.dscale(1), f);
    EXPECT_EQ(expdat.dscale(2), f);
    for (int k = 0; k < 32; ++k) {
        EXPECT_DOUBLE_EQ(expdat.datbuf(1 + k), 0.5 * k * f);
        EXPECT_DOUBLE_EQ(expdat.datbuf(33 + k), 0.5 * k * f);
    }
    // cw rows: the f1 row at 0 MHz (index 5), scaled too
    for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(expdat.cwdata(4 + j), 0.5 * (4 + 8 * (j - 1)) * f);
    // the next DATA with a name starts a new pass; DATA alone resets and keeps idata
    fs::remove("good.nsp");
    cmd(datac, "good N S ST NOST");
    EXPECT_EQ(expdat.ndread, 1);
    // S is SCALE, not SHIFT or STORE; NOST takes back ST
    EXPECT_EQ(expdat.idepnd(1), 0);
    EXPECT_FALSE(fs::exists("good.nsp"));
    cmd(datac, "good NOSH N");
    EXPECT_EQ(expdat.idepnd(2), 1);
    EXPECT_EQ(expdat.ishift(2), 0);
    cmd(datac, "good");  // a new pass
    cmd(datac, "");
    EXPECT_EQ(expdat.ndread, 0);
    EXPECT_EQ(expdat.nptall, 0);
    EXPECT_EQ(parms.idata, -1);
}

TEST_F(DataCmd, FailedSetIsDiscardedAndEarlierSetsStayIntact) {
    seriesof(2);
    cmd(datac, "good");
    std::vector<double> before(expdat.datbuf.data(), expdat.datbuf.data() + 32);
    std::vector<double> cwbefore(expdat.cwdata.data(), expdat.cwdata.data() + 4);
    for (const char* bad : {"missing", "empty", "header", "trunc", "shortline", "extra", "nonnum", "nan", "inf",
                            "cntzero", "zerostep", "negstep", "big", "high"}) {
        cmd(datac, bad);
        EXPECT_EQ(expdat.ndread, 1) << bad;
        EXPECT_EQ(expdat.nptall, 32) << bad;
        EXPECT_EQ(expdat.nptot2, 4) << bad;
        EXPECT_EQ(std::vector<double>(expdat.datbuf.data(), expdat.datbuf.data() + 32), before) << bad;
        EXPECT_EQ(std::vector<double>(expdat.cwdata.data(), expdat.cwdata.data() + 4), cwbefore) << bad;
        EXPECT_EQ(parms.idata, 0) << bad;
    }
    // a set whose axes the shift search cannot hold is refused before reading
    cmd(series, "NPT1 8 300");
    cmd(datac, "good");
    EXPECT_EQ(expdat.ndread, 1);
    cmd(series, "NPT1 8");
    // the same set number is read next
    cmd(datac, "good");
    EXPECT_EQ(expdat.ndread, 2);
    EXPECT_EQ(expdat.ptstart(2), 33);
    EXPECT_EQ(parms.idata, -1);
}

TEST_F(DataCmd, PointLimitRefusesTheSetThatWouldPassIt) {
    mulcomp.nspectra = 3;
    cmd(series, "IEXP 0");
    cmd(series, "ICOMB 1");
    cmd(series, "NPT1 256");
    cmd(series, "NPT2 256");
    cmd(series, "INIT1 0");
    cmd(series, "INIT2 0");
    cmd(series, "STEPT1 2");
    cmd(series, "STEPT2 2");
    cmd(series, "WEIGHT 1");
    std::vector<double> v(65536, 1.0);
    double smin = 0.0, smax = 0.0;
    fchar<40> n;
    n.set("full.spc");
    wrfit(v.data(), 1, smin, smax, n);
    cmd(datac, "full");
    cmd(datac, "full");
    EXPECT_EQ(expdat.ndread, 2);
    testing::internal::CaptureStdout();
    cmd(datac, "full");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Maximum number of data points (163840) exceeded ***\n");
    EXPECT_EQ(expdat.ndread, 2);
    EXPECT_EQ(expdat.nptall, 131072);
}

// Four sets with header maxima 10, 40, 20 and 5; sets 2 and 3 NOSCALE.
TEST_F(DataCmd, NormalisationGroupsWithAndWithoutUniform) {
    for (bool uniform : {false, true}) {
        kvxinit();
        seriesof(4);
        if (uniform) parms.iunif = -1;
        const double hmax[] = {10.0, 40.0, 20.0, 5.0};
        for (int s = 1; s <= 4; ++s) file("set" + std::to_string(s) + ".spc", s, hmax[s - 1]);
        cmd(datac, "set1");
        cmd(datac, "set2 NOSCALE");
        cmd(datac, "set3 NOSCALE");
        cmd(datac, "set4");
        ASSERT_EQ(parms.idata, -1);
        const double f[] = {1000.0 / 40.0, 1000.0 / 40.0, 1000.0 / 40.0, uniform ? 1000.0 / 5.0 : 1000.0 / 40.0};
        for (int s = 1; s <= 4; ++s) {
            EXPECT_EQ(expdat.dscale(s), f[s - 1]) << uniform << " " << s;
            EXPECT_DOUBLE_EQ(expdat.datbuf(expdat.ptstart(s) + 3), (s + 1.5) * f[s - 1]);
            EXPECT_DOUBLE_EQ(expdat.cwdata(expdat.cwstrt(s)), (s + 2.0) * f[s - 1]);
        }
    }
}

TEST_F(DataCmd, HeaderMaximumOfZeroGivesAFiniteFactor) {
    // the group's largest magnitude stands in for a maximum of zero
    seriesof(1);
    cmd(datac, "maxzero");
    ASSERT_EQ(parms.idata, -1);
    EXPECT_EQ(expdat.dscale(1), 1000.0 / 15.5);
    EXPECT_DOUBLE_EQ(expdat.datbuf(32), 1000.0);
    // a group of zeros keeps its values and the factor 1
    std::vector<double> z(32, 0.0);
    double smin = 0.0, smax = 0.0;
    fchar<40> n;
    n.set("zeros.spc");
    wrfit(z.data(), 1, smin, smax, n);
    cmd(datac, "zeros");
    EXPECT_EQ(expdat.dscale(1), 1.0);
    for (int p = 1; p <= 32; ++p) EXPECT_EQ(expdat.datbuf(p), 0.0);
}

}  // namespace
