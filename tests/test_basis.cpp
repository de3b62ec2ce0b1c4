// The BASIS handler on the stores: which parameters it copies, which
// spectra and sites get the set, what it writes back, and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"

using namespace pc;

namespace {

// Fills one slot of the parameter stores, spectrum s and site t, with nitroxide values. A zero b0
// makes a generated set fail the parameter check, so the field also decides whether the slot is
// usable.
void nitroxide(int s, int t, double b0) {
    auto& p = parms.prmval;
    p(GXX, s, t) = 2.0089; p(GYY, s, t) = 2.0061; p(GZZ, s, t) = 2.0027;
    p(AXX, s, t) = 5.6; p(AYY, s, t) = 5.3; p(AZZ, s, t) = 33.8;
    p(RX, s, t) = 8; p(RY, s, t) = 8; p(RZ, s, t) = 8;
    p(B0, s, t) = b0;
    parms.iprval(IN2, s, t) = 2;
}

// Passes rest to basis as the text after the command word and returns what it prints. The stores
// are not reset between calls, so a second run in one test sees the sets and limits left by the
// first.
std::string run(const std::string& rest) {
    line80 line;
    line.set(rest);
    testing::internal::CaptureStdout();
    basis(line, 6);
    return testing::internal::GetCapturedStdout();
}

// a copy of a fixture under a short name (the name field holds 40 characters)
std::string fixture(const char* name) {
    // mkstemp overwrites the X's in place, so this must be a writable array; afterwards it holds
    // the name that is returned.
    char tmpl[] = "/tmp/korvex_bsXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    close(fd);
    std::ifstream in(std::string(KORVEX_TEST_DATA) + "/basis/" + name, std::ios::binary);
    std::ofstream(tmpl, std::ios::binary) << in.rdbuf();
    return tmpl;
}

// Starts each test with two spectra and two sites, all with zero field. A test that generates a
// set must first call nitroxide on the slot the handler copies from.
class Basis : public testing::Test {
  protected:
    void SetUp() override {
        kvxinit();
        mulcomp.nspectra = 2;
        mulcomp.ncomps = 2;
        for (int s = 1; s <= 2; ++s)
            for (int t = 1; t <= 2; ++t) nitroxide(s, t, 0.0);  // refused unless chosen below
        // A nonzero mark: basis zeroes it for the sites that get a set, so a remaining 4 shows a
        // site was left alone.
        parms.reclev(1) = parms.reclev(2) = 4;
    }
};

}  // namespace

// Index 0 selects all sites, and the parameters come from the first selected slot, here (2,1).
TEST_F(Basis, FileForOneSpectrumAllSites) {
    nitroxide(2, 1, 3400);
    parms.prmval(SHFT, 2, 1) = 1.25;
    const std::string file = fixture("three.indx");
    const std::string out = run("(2,0) " + file);
    EXPECT_EQ(out, " opening ixname            8 " + file + "\n opened it\n"
                   " Dimension of matrix: ndimoss =    3 ndimdss =    5\n"
                   " MTS lemx,lomx,kmx,mmx,ipnmx =   2, 0, 2, 1, 2\n");
    EXPECT_EQ(mulcomp.nbasis, 1);
    EXPECT_EQ(eprprm.cfval(SHFT), 1.25);  // copied from spectrum 2, site 1
    EXPECT_EQ(kvxnam.ndxfil.str(), file);
    for (int t = 1; t <= 2; ++t) {
        // Spectrum 1 keeps 0 (no set), while both sites of spectrum 2 get set number 1.
        EXPECT_EQ(mulcomp.bsindx(1, 1, t), 0);
        EXPECT_EQ(mulcomp.bsindx(1, 2, t), 1);
        // The limits and the two dimensions printed above are written back to both sites, though
        // only site 1 was copied.
        EXPECT_EQ(parms.iprval(LEMX, 2, t), 2);
        EXPECT_EQ(parms.iprval(LOMX, 2, t), 0);
        EXPECT_EQ(parms.iprval(KMX, 2, t), 2);
        EXPECT_EQ(parms.iprval(MMX, 2, t), 1);
        EXPECT_EQ(parms.iprval(IPNMX, 2, t), 2);
        EXPECT_EQ(parms.iprval(DUM1, 2, t), 3);
        EXPECT_EQ(parms.iprval(DUM2, 2, t), 5);
        EXPECT_EQ(parms.iprval(LEMX, 1, t), 8);  // untouched
        // reclev is indexed by site alone, so it is cleared even though spectrum 1 got no set.
        EXPECT_EQ(parms.reclev(t), 0);
    }
    std::remove(file.c_str());
}

TEST_F(Basis, GenerateForOneSiteAllSpectra) {
    nitroxide(1, 2, 3400);
    parms.iprval(LEMX, 1, 2) = 4;
    parms.iprval(LOMX, 1, 2) = 3;
    // untilted, pI = M, K even: L 0, 2, 3, 4 give 3 + 12 + 3 + 18 elements, 18 of
    // them with pI = M = 0 (one diagonal row each)
    const std::string out = run("(*,2)");
    // ndimdss follows from the counts above: 18 elements give one diagonal row and the other 18
    // give two, so 18 + 36 = 54.
    EXPECT_EQ(out, "** Full basis set is generated **\n"
                   " Dimension of matrix: ndimoss =   36 ndimdss =   54\n"
                   " MTS lemx,lomx,kmx,mmx,ipnmx =   4, 3, 4, 2, 2\n");
    EXPECT_EQ(kvxnam.ndxfil.len_trim(), 0);
    EXPECT_EQ(parms.reclev(1), 4);
    EXPECT_EQ(parms.reclev(2), 0);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(mulcomp.bsindx(1, s, 1), 0);
        EXPECT_EQ(mulcomp.bsindx(1, s, 2), 1);
        EXPECT_EQ(parms.iprval(DUM1, s, 2), mulcomp.ndimoss(1));
    }
}

// A refused set still counts in nbasis, but no slot points to it and reclev keeps its mark.
TEST_F(Basis, RefusedParametersUseTheSlotAssignNothing) {
    EXPECT_EQ(run("(1,1)"), " Fatal parameter error: zero B0\n** Full basis set is generated **\n"
                            " magnetic parameters are not properly set\n");
    EXPECT_EQ(mulcomp.nbasis, 1);
    EXPECT_EQ(mulcomp.bsindx(1, 1, 1), 0);
    EXPECT_EQ(parms.reclev(1), 4);
    EXPECT_EQ(mindexo.mptro(2), 1);
}

// With one spectrum and one site a single set is the limit. The second request stops before its
// argument is handled, so only the message appears.
TEST_F(Basis, TooManySets) {
    mulcomp.nspectra = 1;
    mulcomp.ncomps = 1;
    nitroxide(1, 1, 3400);
    run("");
    EXPECT_EQ(run("print"), "** Too many basis sets requested **\n");
    EXPECT_EQ(mulcomp.nbasis, 1);
}

// The message quotes the offending index, whichever position it is in, and a refusal uses up no
// set: nbasis is still 0 after six calls.
TEST_F(Basis, IndexOutsideTheStoresRefused) {
    EXPECT_EQ(run("(11,1)"), "*** Illegal index: '11' ***\n");
    EXPECT_EQ(run("(1,3)"), "*** Illegal index: '3' ***\n");
    EXPECT_EQ(run("(-2,1)"), "*** Illegal index: '-2' ***\n");
    EXPECT_EQ(run("(-1,1)"), "*** Illegal index: '-1' ***\n");
    EXPECT_EQ(run("(1,-1)"), "*** Illegal index: '-1' ***\n");
    EXPECT_EQ(run("(x)"), "*** Illegal index: 'x' ***\n");
    EXPECT_EQ(mulcomp.nbasis, 0);
}

TEST_F(Basis, EmptySetAndMixedCasePrint) {
    const std::string file = fixture("empty.indx");
    EXPECT_EQ(run(file + " listing"), " opening ixname            8 " + file + "\n opened it\n"
                                      " Dimension of matrix: ndimoss =    0 ndimdss =    0\n"
                                      " MTS lemx,lomx,kmx,mmx,ipnmx =  -1, 0, 0, 0, 0\n\n"
                                      "               BASIS SET : off-diagonal space\n\n"
                                      "  element       L  jK   K  jqM  M  pI  qI\n"
                                      "  ------------------------------------------\n");
    // An empty set writes back -1 as its even L limit, which the second run then starts from.
    EXPECT_EQ(parms.iprval(LEMX, 1, 1), -1);
    nitroxide(1, 1, 3400);
    const std::string out = run("Print");
    // the limits written back by the empty set are adjusted by the check first
    EXPECT_NE(out.find(" Index file : Print does not exist\n** Full basis set is generated **\n"), std::string::npos) << out;
    // Capitalised, the word is taken as a file name, and the name is kept although no such file
    // exists and the full set is generated.
    EXPECT_EQ(kvxnam.ndxfil.str(), "Print");
    std::remove(file.c_str());
}
