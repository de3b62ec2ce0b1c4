// Name lookup order, model keywords, the change test and the defaults.
#include <gtest/gtest.h>

#include <string>

#include "store/names.h"
#include "store/stores.h"

TEST(Ipfind, PrefixMatchInTableOrder) {
    struct { const char* name; int code; int level; } cases[] = {
        {"R", 11, 0},      {"G", 1, 2},       {"B", 22, 0},      {"B0", 38, 0},
        {"I", 47, 1},      {"IN", 47, 1},     {"IN2", 101, 99},  {"N", -12, 1},
        {"NX", -13, 1},    {"NS", 119, 99},   {"RB", -11, 1},    {"GP", -105, 1},
        {"GR", -106, 1},   {"GXX", 5, 0},     {"G1", -5, 1},     {"GPLL", -107, 1},
        {"RPLL", -113, 1}, {"NXY", -13, 1},   {"SITEWG", 37, 4}, {"GAMMAN", 39, 3},
        {"SHFT", 40, 1},   {"WEIGHT", 52, 1}, {"DUM2", 125, 99}, {"LEMX", 112, 99},
        {"PTOL", 46, 3},   {"CGTOL", 43, 0},  {"GIB", 1, 2},     {"HWID", 3, 1},
        {"FOO", 0, -1},    {"GXXX", 0, -1},   {"SITEWGT", 0, -1}, {"", 0, -1},
    };
    for (auto& c : cases) {
        // Both start values differ from the 0 and -1 of a failed lookup, so the rows without a
        // match pass only if ipfind writes both outputs.
        int code = 77, level = 99;
        std::string n = c.name;
        ipfind(code, n, static_cast<int>(n.size()), level);
        // Where several table names begin with the given text, the earlier entry wins. "G" gives
        // 1, the code of GIB, although GXX with code 5 also begins with G, and "IN" stops at 47
        // while the longer "IN2" reaches 101. Text longer than the table name finds nothing:
        // SITEWG gives 37, SITEWGT gives 0.
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(level, c.level) << c.name;
    }
}

TEST(Ipfind, OnlyTheGivenLengthCounts) {
    int code, level;
    // With a length of 3 the index in parentheses is never compared, so a caller can pass a whole
    // token without cutting it first.
    ipfind(code, "GXX(1,1)", 3, level);
    EXPECT_EQ(code, 5);
}

TEST(Tables, CodeOrderMatchesParameterCodes) {
    // A pc code is used directly as the table index, so reordering either the codes or the names
    // would attach values to the wrong parameter.
    EXPECT_EQ(lpnaa.fpname[pc::GXX].str(), "GXX");
    EXPECT_EQ(lpnaa.fpname[pc::WEIGHT].str(), "WEIGHT");
    EXPECT_EQ(lpnaa.ipname[pc::NSTEP].str(), "NSTEP");
    EXPECT_EQ(lpnaa.ipname[pc::DUM2].str(), "DUM2");
    // full() returns the fixed ten-character field: a short name keeps its trailing blank, and a
    // longer one is cut, as the final N of the non-Brownian keyword is here.
    EXPECT_EQ(lpnaa.formname[1].full(), "CARTESIAN ");
    EXPECT_EQ(lpnaa.kwname[2].full(), "NONBROWNIA");
    // The tables count from 1, so the bound is inclusive.
    for (int k = 1; k <= MXFPRM; ++k) {
        int code, level;
        std::string n = lpnaa.fpname[k].str();
        ipfind(code, n, static_cast<int>(n.size()), level);
        EXPECT_EQ(code, k) << n;  // every full name finds itself
    }
    for (int k = 1; k <= MXIPRM; ++k) {
        int code, level;
        std::string n = lpnaa.ipname[k].str();
        ipfind(code, n, static_cast<int>(n.size()), level);
        // Integer parameters share one code range with the floating-point ones by an offset of
        // 100: IN2 is entry 1 and is found as 101, DUM2 is entry 25 and is found as 125.
        EXPECT_EQ(code, 100 + k) << n;
    }
}

TEST(Isfind, ModelKeywords) {
    struct { const char* kw; int pos; int val; } cases[] = {
        {"N", 2, 1}, {"A", 3, 2}, {"F", 4, 1}, {"J", 5, 0}, {"B", 1, 0},
        {"NONBRO", 2, 1}, {"BROWNIAN", 1, 0}, {"X", -1, 0}, {"", -1, 0},
    };
    for (auto& c : cases) {
        std::string k = c.kw;
        int pos = isfind(k, static_cast<int>(k.size()));
        EXPECT_EQ(pos, c.pos) << c.kw;
        // A failed search returns -1, which must not be used as an index into kwval. The position
        // and the value are checked apart because keywords share values: N and F stand at 2 and 4,
        // yet both mean 1.
        if (pos > 0) {
            EXPECT_EQ(lpnaa.kwval[pos], c.val) << c.kw;
        }
    }
}

TEST(Vchange, RelativeChangeAboveOneMillionth) {
    // t is the single-precision number nearest to 1e-6 (9.99999997e-7)
    struct { double a, b; bool sig; } cases[] = {
        {1.0, -1.0, true},               // a change of sign is always a change
        {1.0e-20, -1.0e-20, true},
        {-3.0, 3.0 + 1e-9, true},
        {2.0, -1.0e-300, true},
        {0.0, 1.0, true},
        {0.0, 0.0, false},
        {1e-15, 2e-15, false},           // both within the zero tolerance
        {-1e-15, -2e-15, false},
        {0.0, 3e-15, false},
        {0.0, 4e-15, true},
        {1.0, 1.0 + 0.9e-6, false},      // the same relative bound at every magnitude
        {1.0, 1.0 + 1.1e-6, true},
        {7.3, 7.3 * (1.0 + 0.9e-6), false},
        {7.3, 7.3 + 1e-5, true},         // a fit step of RBAR far below the old square-law bound
        {100.0, 100.0 * (1.0 + 0.9e-6), false},
        {100.0, 100.0002, true},
        {33000.0, 32000.0, true},        // B0: the old bound was about 2200 G here
        {3400.0, 3400.01, true},
        {3400.0, 3400.003, false},
        {-5.0, -5.0 * (1.0 + 1.1e-6), true},  // the sign of the values does not matter
        {1e-12, 1.1e-12, true},          // small values above the zero tolerance still count
    };
    for (auto& c : cases) {
        // Both argument orders must agree. At 3400 the bound is about 0.0034, so a step of 0.003
        // is no change and one of 0.01 is.
        EXPECT_EQ(vchange(c.a, c.b), c.sig) << c.a << " " << c.b;
        EXPECT_EQ(vchange(c.b, c.a), c.sig) << c.b << " " << c.a;
    }
}

TEST(Kvxinit, DefaultsAndWhatItLeavesAlone) {
    // These values differ from the defaults, so the checks below can tell a field that was reset
    // from one that was kept.
    kvxnam.logfil.set("keep.log");
    parms.idbvec = 1;
    parms.idata = -1;
    lmcom.ijacob = -1;
    parms.nvary = 3;
    parms.ivslot(5, 2, 2) = 1;
    parms.prmval(5, 10, 2) = 2.0;
    parms.iunif = -1;
    stdio.outunit = 4;
    kvxstart();
    // Set between the two calls, so the 0.5 found afterwards shows what kvxinit itself preserves.
    expdat.weight(3) = 0.5;  // a SERIES WEIGHT survives RESET
    kvxinit();
    EXPECT_EQ(expdat.weight(1), 1.0);
    EXPECT_EQ(expdat.weight(10), 1.0);
    EXPECT_EQ(expdat.weight(3), 0.5);
    EXPECT_EQ(mulcomp.nspectra, 1);
    EXPECT_EQ(mulcomp.ncomps, 1);
    EXPECT_EQ(stdio.inunit, 5);
    EXPECT_EQ(stdio.echunit, 6);
    EXPECT_EQ(stdio.outunit, 6);
    EXPECT_EQ(parms.nvary, 0);
    EXPECT_EQ(parms.ivslot(5, 2, 2), 0);
    EXPECT_EQ(parms.prmval(5, 10, 2), 0.0);
    EXPECT_EQ(parms.prmval(pc::SITEWG, 10, 2), 1.0);
    EXPECT_EQ(parms.prmval(pc::CGTOL, 1, 1), 1.0e-4);
    EXPECT_EQ(parms.prmval(pc::SHIFTR, 3, 1), 0.1);
    EXPECT_EQ(parms.prmval(pc::WEIGHT, 1, 2), 1.0);
    EXPECT_EQ(parms.iprval(pc::LEMX, 7, 2), 8);
    EXPECT_EQ(parms.iprval(pc::LOMX, 1, 1), 5);
    EXPECT_EQ(parms.iprval(pc::KMX, 1, 1), 4);
    EXPECT_EQ(parms.iprval(pc::MMX, 1, 1), 2);
    EXPECT_EQ(parms.iprval(pc::IPNMX, 1, 1), 2);
    EXPECT_EQ(parms.iprval(pc::ITYPE, 1, 1), 1);
    EXPECT_EQ(parms.iprval(pc::NORT, 1, 1), 1);
    EXPECT_EQ(parms.iprval(pc::NSTEP, 1, 1), 0);
    EXPECT_EQ(parms.iunif, 0);
    EXPECT_EQ(parms.srtol, 0.001);
    EXPECT_EQ(parms.srstep, 0.05);
    EXPECT_EQ(lmcom.ftol, 1e-6);
    EXPECT_EQ(lmcom.gtol, 1e-8);
    EXPECT_EQ(lmcom.maxfun, 100);
    EXPECT_EQ(lmcom.maxitr, 10);
    EXPECT_EQ(lmcom.maxfit, 1);
    EXPECT_EQ(mindexo.mptro(1), 1);
    EXPECT_EQ(mindexd.mptrd(1), 1);
    // left alone
    EXPECT_EQ(kvxnam.logfil.str(), "keep.log");
    EXPECT_EQ(parms.idbvec, 1);
    EXPECT_EQ(parms.idata, -1);
    EXPECT_EQ(lmcom.ijacob, -1);
    // The stores outlive this test, so the values that kvxinit keeps are put back by hand for the
    // tests that follow.
    parms.idbvec = 0;
    parms.idata = 0;
    lmcom.ijacob = 0;
    kvxnam.logfil.set("");
}
