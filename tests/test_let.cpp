// LET, the tensor forms and their conversions, VARY and FIX, checked on the
// stores they change.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "store/names.h"
#include "store/stores.h"
#include "store/tensor.h"

namespace {

// Runs one handler on the rest of a command line; returns what it printed.
std::string run(void (*handler)(line80&), const std::string& rest) {
    // gtest allows one stdout capture at a time, so run must not be called while another capture
    // is open. The handler gets the line by reference and may change it, which is why each call
    // builds a new one.
    line80 l;
    l.set(rest);
    testing::internal::CaptureStdout();
    handler(l);
    return testing::internal::GetCapturedStdout();
}

class Store : public testing::Test {
protected:
    // The handlers work on global stores such as parms and mulcomp. Without this reset, values,
    // varied entries and series sizes set by one test would leak into the next.
    void SetUp() override { kvxinit(); }
};

}  // namespace

TEST(Tensor, ConversionsAndRoundTrips) {
    // spherical of (x, y, z) = (1, 2, 6): m = 3, u = 4.5, w = -1
    double t[3] = {1.0, 2.0, 6.0};
    // The second argument is the form the tensor has now: 1 Cartesian, 2 spherical, 3 axial. The
    // slots become m = (x + y + z)/3 = 9/3, u = z - (x + y)/2 = 6 - 1.5 and w = x - y = 1 - 2.
    tosphr(t, 1);
    EXPECT_DOUBLE_EQ(t[0], 3.0);
    EXPECT_DOUBLE_EQ(t[1], 4.5);
    EXPECT_DOUBLE_EQ(t[2], -1.0);
    // The way back is z = m + 2u/3 = 3 + 3 = 6, then x = m - u/3 + w/2 = 3 - 1.5 - 0.5 = 1 and y =
    // 2.
    tocart(t, 2);
    EXPECT_NEAR(t[0], 1.0, 1e-15);
    EXPECT_NEAR(t[1], 2.0, 1e-15);
    EXPECT_NEAR(t[2], 6.0, 1e-15);
    // axial ignores the rhombic slot
    double a[3] = {5.0, 99.0, 7.0};
    // An axial tensor keeps x = y in slot 0 and z in slot 2. The 99 is there to show up in a
    // result if slot 1 were ever read.
    tocart(a, 3);
    EXPECT_EQ(a[0], 5.0);
    EXPECT_EQ(a[1], 5.0);
    EXPECT_EQ(a[2], 7.0);
    double b[3] = {5.0, 99.0, 7.0};
    tosphr(b, 3);
    // With x = y = 5 and z = 7: m = (5 + 5 + 7)/3, u = 7 - 5 and w = 0.
    EXPECT_DOUBLE_EQ(b[0], 17.0 / 3.0);
    EXPECT_DOUBLE_EQ(b[1], 2.0);
    EXPECT_DOUBLE_EQ(b[2], 0.0);
    // an axial tensor survives Cartesian -> axial -> Cartesian; form 0 reads as Cartesian
    double c[3] = {2.0, 2.0, 2.5};
    kvxinit();
    testing::internal::CaptureStdout();
    toaxil(c, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // x = y: no caution
    EXPECT_EQ(c[0], 2.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 2.5);
    tocart(c, 3);
    EXPECT_EQ(c[1], 2.0);
    double d[3] = {1.0, 2.0, 3.0};
    tocart(d, 0);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[2], 3.0);
    // spherical -> axial goes through Cartesian and warns when x and y differ
    double e[3] = {2.005, 0.003, 0.001};
    testing::internal::CaptureStdout();
    toaxil(e, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " caution information lost, tensor was not axial before conversion\n");
    // The Cartesian step gives x = 2.005 - 0.001 + 0.0005 = 2.0045, y = 2.0035 and z = 2.005 +
    // 0.002 = 2.007. The axial x slot is the mean of x and y, 2.004, so their difference is lost.
    EXPECT_NEAR(e[0], 2.004, 1e-15);
    EXPECT_NEAR(e[2], 2.007, 1e-15);
}

TEST_F(Store, LetAssignsBySelection) {
    // Names and values pair up in order. Using a Cartesian name also fixes the form of the G
    // tensor, which IGSPH records as 1.
    run(letcmc, "GXX GYY GZZ = 2.01 2.02 2.03");
    EXPECT_EQ(parms.prmval(pc::GXX, 1, 1), 2.01);
    EXPECT_EQ(parms.prmval(pc::GZZ, 1, 1), 2.03);
    EXPECT_EQ(parms.iprval(pc::IGSPH, 1, 1), 1);
    // The surplus 3.0 does not undo the assignment already made to GXX.
    run(letcmc, "GXX = 2.0 3.0");
    EXPECT_EQ(parms.prmval(pc::GXX, 1, 1), 2.0);
    mulcomp.nspectra = 3;
    mulcomp.ncomps = 2;
    // The first index is the spectrum and the second the site. A site index left out means all
    // sites, so spectrum 2 changes at both sites and spectrum 1 stays at zero.
    run(letcmc, "AZZ(2) = 30");
    EXPECT_EQ(parms.prmval(pc::AZZ, 2, 1), 30.0);
    EXPECT_EQ(parms.prmval(pc::AZZ, 2, 2), 30.0);
    EXPECT_EQ(parms.prmval(pc::AZZ, 1, 1), 0.0);
    run(letcmc, "AZZ(*,1) = 31");
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(parms.prmval(pc::AZZ, s, 1), 31.0);
    EXPECT_EQ(parms.prmval(pc::AZZ, 1, 2), 0.0);
    EXPECT_EQ(parms.prmval(pc::AZZ, 2, 2), 30.0);
    // beyond the series or the store: nothing, silently
    EXPECT_EQ(run(letcmc, "AZZ(4,1) = 99"), "");
    EXPECT_EQ(run(letcmc, "AZZ(11,3) = 99"), "");
    EXPECT_EQ(parms.prmval(pc::AZZ, 4, 1), 0.0);
    // the value is read whole; the comma separates
    run(letcmc, "B0 = 1234567");
    EXPECT_EQ(parms.prmval(pc::B0, 3, 2), 1234567.0);
    // Only the part before the comma reaches B0; 000 is a second value with no name to take it.
    run(letcmc, "B0 = 1,000");
    EXPECT_EQ(parms.prmval(pc::B0, 1, 1), 1.0);
}

TEST_F(Store, LetOfAChangedIntegerNeedsEverythingAgain) {
    // The level is set to 4 by hand so that a drop shows. It has to be raised again after a drop,
    // or the next check would pass without the command doing anything.
    parms.reclev(1) = 4;
    run(letcmc, "NORT = 1");  // the default: nothing changes
    EXPECT_EQ(parms.reclev(1), 4);
    run(letcmc, "NORT = 5");
    EXPECT_EQ(parms.reclev(1), 0);
    parms.reclev(1) = 4;
    run(letcmc, "IPDF = NONBROWNIAN");
    EXPECT_EQ(parms.reclev(1), 0);
}

TEST_F(Store, LetLogAliasesAndIntegers) {
    // RBAR is a spherical name for the row of RX, and LOG stores the base-10 logarithm, 8 for
    // 1.0E8. Form 2 is now set, so the Cartesian name RX is refused below although it means the
    // same row.
    std::string out = run(letcmc, "RBAR = LOG 1.0E8");
    EXPECT_EQ(out, " *** SPHERICAL  form assumed for R tensor ***\n");
    EXPECT_DOUBLE_EQ(parms.prmval(pc::RX, 1, 1), 8.0);
    EXPECT_EQ(parms.iprval(pc::IRSPH, 1, 1), 2);
    out = run(letcmc, "RX = 8");
    EXPECT_EQ(out,
              " *** Cannot modify 'RX    ': SPHERICAL  form has been specified ***\n"
              " Tcheck failure in letcmc\n");
    run(letcmc, "IPDF = NONBROWNIAN");
    EXPECT_EQ(parms.iprval(pc::IPDF, 1, 1), 1);
    // A symbolic value may be shortened, here to a single letter.
    run(letcmc, "IPDF = A");
    EXPECT_EQ(parms.iprval(pc::IPDF, 1, 1), 2);
    // A value above the limit is cut to 1022 and stored with a message, not refused.
    out = run(letcmc, "NSTEP = 2000");
    EXPECT_EQ(out, " nstep too big, set to         1022\n");
    EXPECT_EQ(parms.iprval(pc::NSTEP, 1, 1), 1022);
    // The fraction is dropped, not rounded: 10.7 gives 10.
    run(letcmc, "LEMX = 10.7");
    EXPECT_EQ(parms.iprval(pc::LEMX, 1, 1), 10);
    // a pending LOG is not applied to an integer and waits for the next real value
    run(letcmc, "LEMX GIB = LOG 12 100");
    EXPECT_EQ(parms.iprval(pc::LEMX, 1, 1), 12);
    EXPECT_DOUBLE_EQ(parms.prmval(pc::GIB, 1, 1), 2.0);
    // an error keeps the values assigned before it
    out = run(letcmc, "LIB HWID = 3 x");
    EXPECT_EQ(out, "*** Real value expected: 'X' ***\n");
    EXPECT_EQ(parms.prmval(pc::LIB, 1, 1), 3.0);
}

TEST_F(Store, LetMessages) {
    // Some lines give two messages because parsing goes on after the first error: GIBBERISH is cut
    // to six characters and rejected, and its value 1 is then left without a name.
    struct { const char* rest; const char* out; } cases[] = {
        {"B0 = LOG 0", " *** Illegal log argument:  0.0000     ***\n"},
        {"FOO(1) = 2", "*** 'FOO' is not a parameter ***\n*** Unexpected ( or ) ***\n"},
        {"= 5", "*** too many right hand side values ***\n"},
        {"B0 LOG = 3", "*** Log before =? ***\n"},
        {"B0", "*** not enough values ***\n"},
        {"GIB(a) = 2", "*** Illegal index: 'a' ***\n error in indtkn \n"},
        {"LEMX = X", "*** Integer value expected: 'X' ***\n"},
        {"GIBBERISH = 1", "*** 'GIBBER' is not a parameter ***\n*** too many right hand side values ***\n"},
        {"GIB GIB GIB GIB GIB GIB GIB GIB GIB GIB GIB = 1",
         "*** Too many parmeters in let'GIB' ***\n"},
    };
    for (auto& c : cases) {
        // Each case starts from fresh stores, so the B0 check after it sees only what that one
        // line did.
        kvxinit();
        EXPECT_EQ(run(letcmc, c.rest), c.out) << c.rest;
        EXPECT_EQ(parms.prmval(pc::B0, 1, 1), 0.0) << c.rest;
    }
}

TEST_F(Store, LetChangeLevelsAndVariedCells) {
    for (int i = 1; i <= 2; ++i) parms.reclev(i) = 4;
    // The level falls only as far as the changed parameter requires: to 2 for GIB, to 0 for a G
    // value, and not at all for SITEWG.
    run(letcmc, "GIB = 1");
    EXPECT_EQ(parms.reclev(1), 2);
    parms.reclev(1) = 4;
    run(letcmc, "GIB = 1");  // same value: no change
    EXPECT_EQ(parms.reclev(1), 4);
    run(letcmc, "SITEWG = 0.5");
    EXPECT_EQ(parms.reclev(1), 4);
    run(letcmc, "GPRP = 2.0");  // alias: the level of its Cartesian slot
    EXPECT_EQ(parms.reclev(1), 0);
    // a value driven by a varied parameter in spectrum 1 only
    kvxinit();
    mulcomp.nspectra = 2;
    // The link and the count are planted by hand to get a state in which entry 1 drives spectrum 1
    // but not spectrum 2.
    parms.ivslot(pc::GXX, 1, 1) = 1;
    parms.nvary = 1;
    std::string out = run(letcmc, "GXX = 2.0");
    EXPECT_EQ(out, " *** CARTESIAN  form assumed for G tensor ***\n"
                   " *** Parm variation inconsistent:GXX    ***\n");
    EXPECT_EQ(parms.prmval(pc::GXX, 1, 1), 2.0);
    // The assignment stops at the mismatch: spectrum 1 already has its value, spectrum 2 is not
    // reached.
    EXPECT_EQ(parms.prmval(pc::GXX, 2, 1), 0.0);
}

TEST_F(Store, TensorCommandsConvertAndDropVariedEntries) {
    run(letcmc, "GXX GYY GZZ = 2.0084 2.0060 2.0022");
    run(varyc, "GXX");
    run(varyc, "AZZ");
    std::string out = run(spectra, "1");
    // convtc takes the target form as a second argument, so a lambda without captures adapts it to
    // the handler type. The printed values follow from m = 6.0166/3 = 2.005533, u = 2.0022 -
    // 2.0072 = -0.005 and w = 2.0084 - 2.0060 = 0.0024.
    out = run([](line80& l) { convtc(l, 2); }, "G");
    EXPECT_EQ(out,
              "*** Parameter 'GXX   ' fixed:   1 variable parameters remaining ***\n"
              "*** G tensor converted to SPHERICAL  ***\n"
              " in convtc            1           2\n"
              " For component #            1\n"
              "spec 1, site  1: g1,g2,g3 =  2.005533,-0.005000, 0.002400\n");
    // The conversion gives the G rows another meaning, so the varied GXX is dropped. AZZ moves
    // from entry 2 to entry 1, and its cell in the map must follow.
    EXPECT_EQ(parms.nvary, 1);
    EXPECT_EQ(parms.vrname(1).str(), "AZZ");
    EXPECT_EQ(parms.ivslot(pc::AZZ, 1, 1), 1);
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 1), 0);
    EXPECT_EQ(parms.iprval(pc::IGSPH, 1, 1), 2);
    // forms that differ between spectra are refused
    mulcomp.nspectra = 2;
    out = run([](line80& l) { convtc(l, 1); }, "g");
    EXPECT_EQ(out, " in convtc, error, multiple symmetries \n");
}

TEST_F(Store, VaryEntries) {
    parms.prmval(pc::C22, 1, 1) = 2.0;
    EXPECT_EQ(run(varyc, "C20"), "  1 parameters now being varied\n");
    EXPECT_EQ(parms.vrstep(1), 1e-5);  // zero value: the relative step itself
    // Keywords may be shortened, and a bare m is read as the minimum. The stored step is the
    // relative step times the value: 1e-3 * 2.0 = 2e-3.
    run(varyc, "c22 scale 2 max 5 m -1 fdstep 1e-3");
    EXPECT_EQ(parms.vrstep(2), 2e-3);
    EXPECT_EQ(parms.vrmin(2), -1.0);
    EXPECT_EQ(parms.vrmax(2), 5.0);
    EXPECT_EQ(parms.vrscl(2), 2.0);
    EXPECT_EQ(parms.vrprm(2), pc::C22);
    EXPECT_EQ(run(varyc, "C22"), "*** Parameter 'C22   ' already varied ***\n");
    // A limit that is not a number is reported, but the parameter is still added with that limit
    // left at 0. A missing value or an unknown keyword, as in the next two calls, adds nothing.
    EXPECT_EQ(run(varyc, "AZZ MAX abc"),
              "*** Real value expected: 'abc' ***\n"
              " *** CARTESIAN  form assumed for A tensor ***\n"
              "  3 parameters now being varied\n");
    EXPECT_EQ(parms.vrmax(3), 0.0);
    EXPECT_EQ(run(varyc, "GXX MINIMUM"), "*** No value given for 'MINIMUM ' ***\n");
    EXPECT_EQ(run(varyc, "GXX STEP 1"), "*** Unrecognized VARY keyword: 'STEP' ***\n");
    EXPECT_EQ(parms.nvary, 3);
    // aliases drive their Cartesian row under their own name
    run(varyc, "G1");
    EXPECT_EQ(parms.vrname(4).str(), "G1");
    EXPECT_EQ(parms.vrprm(4), pc::GXX);
    EXPECT_EQ(parms.iprval(pc::IGSPH, 1, 1), 2);
    EXPECT_EQ(run(varyc, "GYY"),
              " *** Cannot modify 'GYY   ': SPHERICAL  form has been specified ***\n"
              " axis information inconsistent in addprm\n");
    // Eleven more names on top of four entries reach the limit of 15, so the count below holds
    // only if every one of them was accepted.
    for (int n = 5; n <= 15; ++n) run(varyc, lpnaa.fpname[n + 9].str());  // RY .. C20 region
    EXPECT_EQ(parms.nvary, 15);
    EXPECT_EQ(run(varyc, "B0"), "*** Limit of15 variable parameters exceeded ***\n");
}

TEST_F(Store, VaryAcrossSpectraAndSites) {
    mulcomp.nspectra = 2;
    mulcomp.ncomps = 2;
    parms.prmval(pc::GXX, 1, 1) = 2.0;
    parms.prmval(pc::GXX, 2, 1) = 2.1;
    parms.prmval(pc::GXX, 1, 2) = 2.0;
    parms.prmval(pc::GXX, 2, 2) = 2.0;
    EXPECT_EQ(run(varyc, "GXX(1,1)"),
              " Vary parameter must apply to all spectra.\n"
              " but may apply to only one site if you wish.\n");
    // Index 0 stands for all spectra. Starting values that differ between spectra bring a warning
    // but no refusal, and the step comes from the first one: 1e-5 * 2.0 = 2e-5.
    EXPECT_EQ(run(varyc, "GXX(0,1)"),
              " *** CARTESIAN  form assumed for G tensor ***\n"
              "*** Parameter 'GXX   ' not consistent ***\n"
              " values    2.0000000000000000        2.1000000000000001     \n"
              "  1 parameters now being varied\n");
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 1), 1);
    EXPECT_EQ(parms.ivslot(pc::GXX, 2, 1), 1);
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 2), 0);
    EXPECT_NEAR(parms.vrstep(1), 2e-5, 1e-20);
    // The same name can hold one entry per site, each with its own number in the map.
    run(varyc, "GXX(0,2)");
    EXPECT_EQ(parms.ivslot(pc::GXX, 2, 2), 2);
    EXPECT_EQ(run(varyc, "GXX(0,3)"), "*** Parameter 'GXX   ' index out of range ***\n");
    EXPECT_EQ(parms.nvary, 2);
}

TEST_F(Store, FixRenumbers) {
    mulcomp.ncomps = 2;
    run(varyc, "AZZ");
    run(varyc, "GXX(0,1)");
    run(varyc, "GXX(0,2)");
    // Before this call AZZ is entry 1 and the two GXX entries are 2 and 3. Removing entry 1 moves
    // both down by one, in the list and in the map.
    EXPECT_EQ(run(fixc, "AZZ"), "*** Parameter 'AZZ   ' fixed:   2 variable parameters remaining ***\n");
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 1), 1);
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 2), 2);
    EXPECT_EQ(parms.ivslot(pc::AZZ, 1, 1), 0);
    EXPECT_EQ(parms.vrname(1).str(), "GXX");
    EXPECT_EQ(parms.nvary, 2);
    // both GXX entries go with one FIX, each removal renumbering the next
    EXPECT_EQ(run(fixc, "gxx"),
              "*** Parameter 'GXX   ' fixed:   1 variable parameters remaining ***\n"
              "*** Parameter 'GXX   ' fixed:   0 variable parameters remaining ***\n");
    EXPECT_EQ(parms.ivslot(pc::GXX, 1, 2), 0);
    // The list is empty by now. The messages show how a selection is echoed, with * for an index
    // left out, while an empty request and ALL stay silent.
    struct { const char* rest; const char* out; } cases[] = {
        {"GXX", "*** 'GXX(*,*)' is not a variable parameter ***\n"},
        {"GXX(2,1)", "*** 'GXX( 2,1)' is not a variable parm ***\n"},
        {"GXX(*,2)", "*** 'GXX *,2' is not a variable parameter ***\n"},
        {"GXX(2)", "*** 'GXX 2,*' is not a variable parameter ***\n"},
        {"IN2", "*** 'IN2' is not a variable parameter ***\n"},
        {"CGTOL", "*** 'CGTOL' is not a variable parameter ***\n"},
        {"", ""},
        {"ALL", ""},
    };
    for (auto& c : cases) EXPECT_EQ(run(fixc, c.rest), c.out) << c.rest;
    rmvprm(1);
    EXPECT_EQ(run([](line80&) { rmvprm(1); }, ""), "*** No parameters are being varied ***\n");
}

TEST_F(Store, FixAllClearsLinksBeyondTheSeries) {
    mulcomp.nspectra = 2;
    // This links the GXX cells of both spectra to entry 1. ALL must clear the whole map and not
    // just the current series, or spectrum 2 would keep a link to a removed entry when the series
    // grows back.
    run(varyc, "GXX");
    mulcomp.nspectra = 1;
    run(fixc, "ALL");
    EXPECT_EQ(parms.nvary, 0);
    EXPECT_EQ(parms.ivslot(pc::GXX, 2, 1), 0);
    mulcomp.nspectra = 2;
    EXPECT_EQ(run(varyc, "GXX"), "  1 parameters now being varied\n");
}

// Random sequences of VARY, FIX, SPECTRA, COMPONENTS and tensor conversions
// keep the varied list and its map consistent after every command.
TEST(VariedList, InvariantsUnderRandomCommands) {
    kvxinit();
    // The seed is fixed so that a failing step can be replayed.
    std::mt19937 rng(4711);
    // Cartesian, spherical and axial names are mixed, and some indices select a single spectrum or
    // a site that may not exist. Many commands are therefore refused, and a refused command must
    // leave the list consistent too.
    const char* names[] = {"GXX", "GYY", "G1", "GPRP", "AZZ", "A2", "RBAR", "RX", "C20", "B0", "GIB"};
    const char* idx[] = {"", "(0,1)", "(0,2)", "(1)", "(2,1)", "(*,2)"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 3000; ++step) {
        std::string rest;
        // Of ten draws, five are VARY, two FIX, and one each SPECTRA, COMPONENTS and a conversion.
        // VARY outweighs FIX so that the list fills up.
        int what = pick(10);
        testing::internal::CaptureStdout();
        line80 l;
        if (what < 5) {
            rest = std::string(names[pick(11)]) + idx[pick(6)];
            l.set(rest);
            varyc(l);
        } else if (what < 7) {
            // ALL comes up in one FIX out of eight: half of them draw 6, and a quarter of those
            // draw 0.
            rest = what == 6 && pick(4) == 0 ? "ALL" : std::string(names[pick(11)]) + idx[pick(6)];
            l.set(rest);
            fixc(l);
        } else if (what == 7) {
            l.set(std::to_string(1 + pick(3)));
            spectra(l);
        } else if (what == 8) {
            l.set(std::to_string(1 + pick(2)));
            comps(l);
        } else {
            l.set(std::string(1, "GAR"[pick(3)]));
            convtc(l, 1 + pick(3));
        }
        // The capture ends before the checks because a failing ASSERT returns from the test at
        // once, which would leave stdout redirected.
        testing::internal::GetCapturedStdout();
        ASSERT_GE(parms.nvary, 0);
        ASSERT_LE(parms.nvary, MXVAR);
        // Entries are numbered from 1, so slot 0 is unused; in the map, 0 means that the cell is
        // not varied.
        std::vector<int> cells(MXVAR + 1, 0);
        // The scan covers the whole store, not the current series, so it also finds links left
        // behind when SPECTRA or COMPONENTS shrinks the series.
        for (int t = 1; t <= MXSITE; ++t)
            for (int s = 1; s <= MXSPEC; ++s)
                for (int k = 1; k <= MXFPRM; ++k) {
                    int m = parms.ivslot(k, s, t);
                    if (m == 0) continue;
                    ASSERT_LE(m, parms.nvary) << "step " << step << " " << rest;
                    // List and map must agree in both directions: a linked cell lies in the row
                    // that its entry names.
                    ASSERT_EQ(parms.vrprm(m), k) << "step " << step << " " << rest;
                    ASSERT_LE(k, 41);
                    cells[m] += 1;
                }
        // every entry drives at least one cell
        for (int m = 1; m <= parms.nvary; ++m) ASSERT_GT(cells[m], 0) << "step " << step << " " << rest;
    }
}
