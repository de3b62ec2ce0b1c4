// Basis generation against an independent enumeration, the diagonal space,
// the all-sets bookkeeping and capacities, and basis index files (round trip
// and malformed files).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/sim.h"
#include "store/units.h"

using namespace pc;

namespace {

using elem = std::array<int, 7>;  // pI, qI, L, jK, K, jqM, M

void basestores() {
    eprprm = eprprm_store{};
    auto& f = eprprm.cfval;
    auto& iv = eprprm.cival;
    f(GXX) = 2.0089; f(GYY) = 2.0061; f(GZZ) = 2.0027;
    f(AXX) = 5.6; f(AYY) = 5.3; f(AZZ) = 33.8;
    f(RX) = 8.0; f(RY) = 8.0; f(RZ) = 8.0;
    f(B0) = 3400.0;
    iv(IN2) = 2; iv(ITYPE) = 1; iv(NORT) = 1;
    iv(LEMX) = 8; iv(LOMX) = 5; iv(KMX) = 4; iv(MMX) = 2; iv(IPNMX) = 2;
    mulcomp.nbasis = 1;
    mindexo.mptro(1) = 1;
    mindexd.mptrd(1) = 1;
}

// Every element allowed by the checked limits, found by testing each label
// combination of a box against the membership rules and taking them in
// label order (L, jK, K, jqM, M, pI, qI); independent of the nested loops.
std::vector<elem> enumerate() {
    const auto& iv = eprprm.cival;
    const int in2 = iv(IN2), p = std::min(in2, iv(IPNMX));
    auto par = [](int n) { return n % 2 == 0 ? 1 : -1; };
    std::vector<elem> out;
    for (int l = 0; l <= iv(LEMX) + 2; ++l)
        for (int jk = -1; jk <= 1; jk += 2)
            for (int k = 0; k <= l; ++k)
                for (int jqm = -1; jqm <= 1; jqm += 2)
                    for (int m = 0; m <= l; ++m)
                        for (int pi = -in2; pi <= in2; ++pi)
                            for (int qi = -in2; qi <= in2; ++qi) {
                                bool ok = l <= iv(LEMX) && (l % 2 == 0 || l <= iv(LOMX)) && l % eprprm.lstep == 0 &&
                                          jk >= iv(JKMN) && k <= iv(KMX) && k % eprprm.kstep == 0 &&
                                          (k != 0 || jk == par(l)) && jqm >= iv(JMMN) && m <= iv(MMX) &&
                                          std::abs(pi) <= p && (m != 0 || pi >= 0) &&
                                          (pi != 0 || m != 0 || jqm == par(l)) && (eprprm.tiltfl != 0 || pi == m) &&
                                          std::abs(qi) <= in2 - std::abs(pi) &&
                                          (qi + in2 - std::abs(pi)) % 2 == 0;
                                if (ok) out.push_back({pi, qi, l, jk, k, jqm, m});
                            }
    return out;
}

elem row(int nb, int i) {
    const int r = mindexo.mptro(nb) + i - 1;
    elem e;
    for (int c = 0; c < 7; ++c) e[c] = mindexo.mqno(r, c + 2);
    return e;
}

// Builds set nbasis with the terminal output captured.
int build(const std::string& file, int mode, std::string* out = nullptr) {
    fchar<40> name;
    name.set(file);
    int result = -9;
    testing::internal::CaptureStdout();
    fbasis(name, mode, result);
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return result;
}

// The diagonal space of set nb derived from its off-diagonal rows, checked
// row by row.
void checkdiag(int nb) {
    int id = mindexd.mptrd(nb);
    int total = 0;
    for (int i = 0; i < mulcomp.ndimoss(nb); ++i) {
        const int io = mindexo.mptro(nb) + i;
        const int pi = mindexo.mqno(io, 2), qi = mindexo.mqno(io, 3), l = mindexo.mqno(io, 4),
                  jk = mindexo.mqno(io, 5), k = mindexo.mqno(io, 6), jqm = mindexo.mqno(io, 7),
                  m = mindexo.mqno(io, 8);
        EXPECT_EQ(mindexo.mqno(io, 1), 0);
        const int want[2][8] = {{jqm, pi, qi, l, jk, k, 0, m}, {jqm, -pi, qi, l, jk, k, 0, -m}};
        const int nrow = (pi == 0 && m == 0) ? 1 : 2;
        ASSERT_EQ(pulsep.pidall(io), nrow);
        for (int r = 0; r < nrow; ++r, ++id) {
            for (int c = 1; c <= 8; ++c) EXPECT_EQ(mindexd.mqnd(id, c), want[r][c - 1]) << "row " << id;
            const double sign = ((l + m) % 2 == 0 ? 1 : -1) == jqm ? 1.0 : -1.0;
            EXPECT_EQ(pulsep.pidcofall(id), nrow == 1 ? std::sqrt(2.0) : (r == 0 ? 1.0 : sign));
        }
        total += nrow;
    }
    EXPECT_EQ(mulcomp.ndimdss(nb), total);
}

struct gcase {
    const char* name;
    void (*setup)();
    int ndimoss;  // -1: only compared with the enumeration
};

const gcase gcases[] = {
    {"spin 0, L 0: one element", [] { eprprm.cival(IN2) = 0; eprprm.cival(LEMX) = 0; }, 1},
    {"defaults, rhombic, untilted", [] {}, -1},
    {"tilted diffusion frame, small limits",
     [] {
         auto& iv = eprprm.cival;
         iv(LEMX) = 2; iv(LOMX) = 1; iv(KMX) = 2; iv(MMX) = 2; iv(IPNMX) = 2;
         eprprm.cfval(BED) = 30;
     },
     -1},
    {"director tilt: pI over -p..p", [] { eprprm.cfval(PSI) = 40; eprprm.cival(LEMX) = 6; }, -1},
    {"several orientations, tilted frames, complex components",
     [] {
         eprprm.cival(NORT) = 3; eprprm.cfval(C20) = 1;
         eprprm.cfval(ALD) = 20; eprprm.cfval(BED) = 30; eprprm.cfval(BEM) = 45;
     },
     -1},
    {"axial tensors: L and K in steps of 2",
     [] {
         eprprm.cfval(GXX) = eprprm.cfval(GYY) = 2.0075;
         eprprm.cfval(AXX) = eprprm.cfval(AYY) = 5.0;
         eprprm.cival(LEMX) = 10; eprprm.cival(LOMX) = 9;
     },
     -1},
    {"IN2 1", [] { eprprm.cival(IN2) = 1; eprprm.cfval(PSI) = 10; }, -1},
    {"IN2 2, IPNMX 1, tilted", [] { eprprm.cival(IPNMX) = 1; eprprm.cfval(PSI) = 10; }, -1},
    {"larger basis", [] { eprprm.cival(LEMX) = 30; eprprm.cival(LOMX) = 19; eprprm.cival(KMX) = 10; }, -1},
};

}  // namespace

TEST(Fbasis, GeneratedSetsMatchEnumeration) {
    for (const gcase& c : gcases) {
        SCOPED_TRACE(c.name);
        basestores();
        c.setup();
        std::string out;
        ASSERT_EQ(build("", 1, &out), 0);
        EXPECT_EQ(eprprm.ibasok, 0);
        const std::vector<elem> want = enumerate();
        ASSERT_EQ(mulcomp.ndimoss(1), static_cast<int>(want.size()));
        if (c.ndimoss >= 0) {
            EXPECT_EQ(mulcomp.ndimoss(1), c.ndimoss);
        }
        for (int i = 1; i <= mulcomp.ndimoss(1); ++i) ASSERT_EQ(row(1, i), want[i - 1]) << "element " << i;
        checkdiag(1);
        EXPECT_EQ(mindexo.mptro(2), 1 + mulcomp.ndimoss(1));
        EXPECT_EQ(mindexd.mptrd(2), 1 + mulcomp.ndimdss(1));
    }
}

TEST(Fbasis, SmallCasesByHand) {
    basestores();
    eprprm.cival(IN2) = 0;
    eprprm.cival(LEMX) = 0;
    std::string out;
    ASSERT_EQ(build("", 1, &out), 0);
    EXPECT_EQ(out, " Nuclear spin in2=0 assumed\n Basis set parameters adjusted to   0,  0,  0,  0,  0\n");
    EXPECT_EQ(row(1, 1), (elem{0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(mulcomp.ndimdss(1), 1);
    const int d[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(mindexd.mqnd(1, c), d[c - 1]);
    EXPECT_EQ(pulsep.pidcofall(1), std::sqrt(2.0));

    // a tilted diffusion frame with real rotation: every element has pI = M,
    // L = 1 only with K = 1, first and last elements as enumerated by hand
    basestores();
    auto& iv = eprprm.cival;
    iv(LEMX) = 2; iv(LOMX) = 1; iv(KMX) = 2; iv(MMX) = 2; iv(IPNMX) = 2;
    eprprm.cfval(BED) = 30;
    ASSERT_EQ(build("", 1), 0);
    EXPECT_EQ(eprprm.lstep, 1);
    EXPECT_EQ(eprprm.kstep, 1);
    EXPECT_EQ(iv(JKMN), 1);
    for (int i = 1; i <= mulcomp.ndimoss(1); ++i) {
        elem e = row(1, i);
        EXPECT_EQ(e[0], e[6]);
        if (e[2] == 1) {
            EXPECT_EQ(e[4], 1);
        }
    }
    EXPECT_EQ(row(1, 1), (elem{0, -2, 0, 1, 0, 1, 0}));
    EXPECT_EQ(row(1, 2), (elem{0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(row(1, mulcomp.ndimoss(1)), (elem{2, 0, 2, 1, 2, 1, 2}));
}

// L = 2, M = 1: (-1)^3 = -1, so the second diagonal row has +1 for jqM = -1
// and -1 for jqM = 1 (generation gives jqM = 1 only; an index file carries both).
TEST(Fbasis, DiagonalCoefficientSign) {
    char tmpl[] = "/tmp/korvex_ixXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<int> w = {4, 2, 4, 56, 1, 0, 2, 1, 1, -1, 1, 1, 0, 2, 1, 1, 1, 1, 56};  // little-endian host
    std::ofstream(tmpl, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), w.size() * 4);
    basestores();
    ASSERT_EQ(build(tmpl, 0), 0);
    ASSERT_EQ(mulcomp.ndimdss(1), 4);
    EXPECT_EQ(pulsep.pidcofall(2), 1.0);
    EXPECT_EQ(pulsep.pidcofall(4), -1.0);
    checkdiag(1);
    std::remove(tmpl);
}

TEST(Fbasis, RefusedParametersStoreNothing) {
    basestores();
    eprprm.cfval(B0) = 0;
    mulcomp.ndimoss(1) = 77;
    std::string out;
    EXPECT_EQ(build("", 1, &out), 3);
    EXPECT_EQ(out, " Fatal parameter error: zero B0\n");
    EXPECT_EQ(mulcomp.ndimoss(1), 0);
    EXPECT_EQ(mulcomp.ndimdss(1), 0);
    EXPECT_EQ(mindexo.mptro(2), 1);
    EXPECT_EQ(mindexd.mptrd(2), 1);
}

TEST(Fbasis, EmptyGenerationAndSecondSet) {
    basestores();
    ASSERT_EQ(build("", 1), 0);
    const int n1 = mulcomp.ndimoss(1), d1 = mulcomp.ndimdss(1);
    const elem last1 = row(1, n1);
    mulcomp.nbasis = 2;
    eprprm.cival(LEMX) = 2;
    eprprm.cival(IN2) = 0;
    ASSERT_EQ(build("", 7), 0);
    EXPECT_EQ(mindexo.mptro(2), 1 + n1);
    EXPECT_EQ(mindexd.mptrd(2), 1 + d1);
    EXPECT_EQ(mindexo.mptro(3), 1 + n1 + mulcomp.ndimoss(2));
    EXPECT_EQ(row(1, n1), last1);  // set 1 untouched
    checkdiag(2);
}

// A set whose rows would end at row 4101 of the off-diagonal store: result
// 2, dimensions as counted, and nothing written past the last row (a row
// past the end of column c would land in row 1 of column c+1; an entry past
// pidall would land in pidcofall).
TEST(Fbasis, SetBeyondCapacity) {
    basestores();
    ASSERT_EQ(build("", 1), 0);
    const int n = mulcomp.ndimoss(1), nd = mulcomp.ndimdss(1);
    for (int c = 1; c <= 8; ++c) mindexo.mqno(1, c) = -1000 - c;
    for (int c = 1; c <= 8; ++c) mindexd.mqnd(1, c) = -2000 - c;
    pulsep.pidcofall(1) = -5.0;
    mulcomp.nbasis = 2;
    mindexo.mptro(2) = MXMQNO - n + 2;  // last row would be 4101
    mindexd.mptrd(2) = 1 + nd;
    EXPECT_EQ(build("", 1), 2);
    EXPECT_EQ(mulcomp.ndimoss(2), n);
    EXPECT_EQ(mulcomp.ndimdss(2), nd);
    EXPECT_EQ(mindexo.mptro(3), MXMQNO + 2);
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(mindexo.mqno(1, c), -1000 - c);
    EXPECT_EQ(pulsep.pidcofall(1), -5.0);
    EXPECT_NE(pulsep.pidall(MXMQNO), 0);  // the last row in range is written

    // the diagonal store overflowing alone is result 2 as well
    mulcomp.nbasis = 2;
    mindexo.mptro(2) = 1 + n;
    mindexd.mptrd(2) = MXMQND - nd + 2;
    EXPECT_EQ(build("", 1), 2);
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(mindexd.mqnd(1, c), -2000 - c);

    // every later non-empty set fails the same way
    mulcomp.nbasis = 3;
    EXPECT_EQ(build("", 1), 2);
}

namespace {

void putw(std::vector<unsigned char>& b, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<unsigned char>(u >> s));
}

// An index file of the given elements, framing as sequential unformatted
// records; extra1 extra integers in record 1.
std::string writeindex(const std::vector<elem>& els, int extra1 = 0) {
    std::vector<unsigned char> b;
    putw(b, 4 + 4 * extra1);
    putw(b, static_cast<int>(els.size()));
    for (int i = 0; i < extra1; ++i) putw(b, 999 + i);
    putw(b, 4 + 4 * extra1);
    putw(b, 28 * static_cast<int>(els.size()));
    for (const elem& e : els)
        for (int v : e) putw(b, v);
    putw(b, 28 * static_cast<int>(els.size()));
    char tmpl[] = "/tmp/korvex_ixXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    if (write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) return "";
    close(fd);
    return tmpl;
}

// Builds the current set from an index file in a child process, which must
// end with exit code 1 and a message matching pattern; hook, when given, runs
// at the stop. The file is looked for in dir, when given.
void expect_read_error(const std::string& dir, const std::string& name, const std::string& pattern,
                       void (*hook)() = nullptr) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            if (!dir.empty() && chdir(dir.c_str()) != 0) std::exit(5);
            units::stophook = hook;
            fchar<40> ix;
            ix.set(name);
            int result;
            fbasis(ix, 0, result);
            std::exit(0);
        },
        testing::ExitedWithCode(1), pattern);
}

}  // namespace

TEST(Fbasis, IndexFileRoundTrip) {
    // a generated set written out and read back gives the same set, without
    // the parameter check
    basestores();
    eprprm.cfval(PSI) = 25;
    ASSERT_EQ(build("", 1), 0);
    std::vector<elem> els;
    for (int i = 1; i <= mulcomp.ndimoss(1); ++i) els.push_back(row(1, i));
    const int nd = mulcomp.ndimdss(1);
    const std::string file = writeindex(els);
    ASSERT_FALSE(file.empty());

    basestores();
    eprprm.cfval(B0) = 0;  // the check would refuse this
    eprprm.ibasok = -1;
    std::string out;
    ASSERT_EQ(build(file, 0, &out), 0);
    EXPECT_EQ(out, " opening ixname            8 " + file + "\n opened it\n");
    EXPECT_EQ(eprprm.ibasok, -1);
    ASSERT_EQ(mulcomp.ndimoss(1), static_cast<int>(els.size()));
    EXPECT_EQ(mulcomp.ndimdss(1), nd);
    for (int i = 1; i <= mulcomp.ndimoss(1); ++i) ASSERT_EQ(row(1, i), els[i - 1]);
    checkdiag(1);

    // mode other than 0 ignores the file
    basestores();
    EXPECT_EQ(build(file, 1, &out), 0);
    EXPECT_EQ(out.find("opening"), std::string::npos);
    EXPECT_NE(mulcomp.ndimoss(1), static_cast<int>(els.size()));
    std::remove(file.c_str());
}

TEST(Fbasis, IndexFileInFileOrderWithLongRecord1) {
    const std::vector<elem> els = {{1, 1, 4, -1, 3, 1, 2}, {0, 0, 0, 1, 0, 1, 0}, {-2, 0, 7, 1, 6, -1, 1}};
    const std::string file = writeindex(els, 2);
    ASSERT_FALSE(file.empty());
    basestores();
    mulcomp.nbasis = 2;
    mindexo.mptro(2) = 11;
    mindexd.mptrd(2) = 21;
    ASSERT_EQ(build(file, 0), 0);
    EXPECT_EQ(mulcomp.ndimoss(2), 3);
    EXPECT_EQ(mulcomp.ndimdss(2), 5);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(row(2, i), els[i - 1]);
    EXPECT_EQ(mindexo.mqno(11, 1), 0);
    EXPECT_EQ(mindexo.mptro(3), 14);
    EXPECT_EQ(mindexd.mptrd(3), 26);
    checkdiag(2);
    std::remove(file.c_str());
}

TEST(Fbasis, MissingIndexFileGenerates) {
    basestores();
    std::string out;
    EXPECT_EQ(build("no_such_file.indx", 0, &out), 1);
    EXPECT_EQ(out, "");
    const int n = mulcomp.ndimoss(1);
    EXPECT_GT(n, 0);
    basestores();
    EXPECT_EQ(build("no_such_file.indx", 1), 0);
    EXPECT_EQ(mulcomp.ndimoss(1), n);
}

// An index file of more elements than the store holds: result 2 with the
// dimensions counted. Row 4101 of a column would be row 1 of the next
// column, so element 4101 carries values that must not appear in row 1.
TEST(Fbasis, IndexFileBeyondCapacity) {
    std::vector<elem> els(MXMQNO + 1, elem{1, 0, 2, 1, 0, 1, 1});
    els[0] = {0, 0, 0, 1, 0, 1, 0};
    els[MXMQNO] = {-2, 0, 2, -1, 2, -1, 1};  // unlike element 1 in most columns it would spill into
    const std::string file = writeindex(els);
    ASSERT_FALSE(file.empty());
    basestores();
    ASSERT_EQ(build(file, 0), 2);
    EXPECT_EQ(mulcomp.ndimoss(1), MXMQNO + 1);
    EXPECT_EQ(mulcomp.ndimdss(1), 1 + 2 * MXMQNO);
    EXPECT_EQ(mindexo.mptro(2), MXMQNO + 2);
    EXPECT_EQ(row(1, 1), els[0]);
    EXPECT_EQ(row(1, MXMQNO), els[1]);
    EXPECT_EQ(mindexd.mqnd(1, 1), 1);
    EXPECT_EQ(pulsep.pidcofall(1), std::sqrt(2.0));
    std::remove(file.c_str());

    // an empty set still succeeds after an overflow
    const std::string empty = writeindex({});
    mulcomp.nbasis = 2;
    EXPECT_EQ(build(empty, 0), 0);
    EXPECT_EQ(mulcomp.ndimoss(2), 0);
    EXPECT_EQ(mindexo.mptro(3), MXMQNO + 2);
    std::remove(empty.c_str());
}

// Malformed index files end the program with a message naming the file;
// nothing is read past the file or written past a store.
TEST(FbasisDeath, MalformedIndexFiles) {
    struct bad { const char* file; const char* why; };
    const bad bads[] = {
        {"truncated_record2.indx", "record 2 truncated"},
        {"truncated_header.indx", "record 1"},
        {"short_record1.indx", "record 1 shorter than one integer"},
        {"framing1_mismatch.indx", "framing of record 1 inconsistent"},
        {"framing2_mismatch.indx", "framing of record 2 inconsistent"},
        {"negative_count.indx", "negative element count"},
        {"absurd_count.indx", "record 2 shorter than its element count"},
        {"count_beyond_record.indx", "record 2 shorter than its element count"},
        {"negative_length.indx", "record 2 truncated"},
        {"huge_length.indx", "record 2 truncated"},
        {"no_record2.indx", "record 2 missing"},
        {"zero_bytes.indx", "record 1 missing"},
    };
    for (const bad& b : bads) {
        SCOPED_TRACE(b.file);
        const std::string dir = std::string(KORVEX_TEST_DATA) + "/basis";
        const std::string name = b.file;
        ASSERT_EQ(access((dir + "/" + name).c_str(), R_OK), 0);
        basestores();
        const std::string pattern = "read error in basis index file " + name + ": " + b.why;
        expect_read_error(dir, name, pattern);
    }
}

// An absurd nuclear spin ends the count at a million elements instead of
// running the loops for hours; the set is far beyond the stores either way.
TEST(Fbasis, AbsurdNuclearSpinStopsCounting) {
    basestores();
    eprprm.cival(IN2) = 2000000000;
    eprprm.cival(IPNMX) = 2000000000;
    eprprm.cfval(PSI) = 30;
    EXPECT_EQ(build("", 1), 2);
    EXPECT_EQ(mulcomp.ndimoss(1), 1000000);
    EXPECT_EQ(row(1, 1), (elem{0, -2000000000, 0, 1, 0, 1, 0}));
}

// An element whose labels lie outside the ranges of a basis element ends
// the program with the read error, before any element of the file is
// stored: the stop hook of the child checks that row 1 is untouched.
TEST(FbasisDeath, IndexFileLabelsOutOfRange) {
    const int lo = -2147483647 - 1;
    const elem good = {0, 0, 0, 1, 0, 1, 0};
    struct bad { const char* what; elem e; };
    const bad bads[] = {
        {"L at the top of the integer range", {0, 0, 2147483647, 1, 0, 1, 0}},
        {"all labels at the bottom of the integer range", {lo, lo, lo, lo, lo, lo, lo}},
        {"negative L", {0, 0, -4, 1, 0, 1, 0}},
        {"L far beyond the tables", {0, 0, 100000, 1, 0, 1, 0}},
        {"L one beyond the largest", {0, 0, 151, 1, 0, 1, 0}},
        {"K above L", {0, 0, 2, 1, 3, 1, 0}},
        {"negative K", {0, 0, 2, 1, -2, 1, 0}},
        {"M above L", {1, 1, 2, 1, 0, 1, 3}},
        {"negative M", {1, 1, 2, 1, 0, 1, -1}},
        {"jK not a sign", {0, 0, 2, 0, 0, 1, 0}},
        {"jqM not a sign", {0, 0, 2, 1, 0, 3, 0}},
        {"L out of range and nuclear labels above IN2", {5, 0, 151, 1, 0, 1, 0}},
    };
    for (const bad& b : bads) {
        SCOPED_TRACE(b.what);
        const std::string file = writeindex({good, b.e});
        ASSERT_FALSE(file.empty());
        basestores();
        for (int c = 1; c <= 8; ++c) mindexo.mqno(1, c) = -77;
        pulsep.pidall(1) = -77;
        const std::string pattern = "read error in basis index file " + file + ": labels of element 2 out of range";
        expect_read_error("", file, pattern,
                          [] { std::exit(mindexo.mqno(1, 2) == -77 && pulsep.pidall(1) == -77 ? 1 : 3); });
        std::remove(file.c_str());
    }
}

// A well-formed file whose nuclear labels need a larger IN2 than the current
// one is refused with a notice (the set is empty, nothing is stored, and the
// program goes on), whatever the size of the labels.
TEST(Fbasis, IndexFileAboveTheNuclearSpinIsRefused) {
    const int lo = -2147483647 - 1;
    const elem good = {0, 0, 0, 1, 0, 1, 0};
    struct bad { const char* what; int in2; elem e; long long need; };
    const bad bads[] = {
        {"|pI| + |qI| above IN2", 2, {1, -2, 2, 1, 0, 1, 1}, 3},
        {"pI beyond the nuclear spin", 2, {-3, 1, 2, 1, 0, 1, 1}, 4},
        {"qI 1 with IN2 0", 0, {0, 1, 2, 1, 0, 1, 0}, 1},
        {"labels at the bottom of the integer range", 2, {lo, lo, 2, 1, 0, 1, 0}, 4294967296LL},
    };
    for (const bad& b : bads) {
        SCOPED_TRACE(b.what);
        const std::string file = writeindex({good, b.e});
        ASSERT_FALSE(file.empty());
        basestores();
        eprprm.cival(IN2) = b.in2;
        mindexo.mptro(2) = 1;
        for (int c = 1; c <= 8; ++c) mindexo.mqno(1, c) = -77;
        stdio.outunit = 6;
        std::string said;
        EXPECT_EQ(build(file, 0, &said), 4);
        const std::string need = b.need > 2147483647 ? "2147483647" : std::to_string(b.need);
        EXPECT_NE(said.find("** Basis index file " + file + " needs IN2 of at least " + need + ", above the IN2 of " +
                            std::to_string(b.in2) + ": set IN2 before BASIS **"),
                  std::string::npos)
            << said;
        EXPECT_EQ(mulcomp.ndimoss(1), 0);
        EXPECT_EQ(mulcomp.ndimdss(1), 0);
        EXPECT_EQ(mindexo.mptro(2), 1);
        EXPECT_EQ(mindexo.mqno(1, 2), -77);
        std::remove(file.c_str());
    }
}

// Labels at the ends of their ranges are taken: L up to the largest LEMX,
// K and M up to L, |pI| + |qI| up to IN2, both signs of jK and jqM.
TEST(Fbasis, IndexFileLabelsAtTheirLimits) {
    const std::vector<elem> els = {{0, 0, 150, -1, 150, -1, 150}, {-2, 0, 150, 1, 0, 1, 0}, {1, -1, 1, 1, 1, 1, 1},
                                   {0, 2, 0, 1, 0, 1, 0}};
    const std::string file = writeindex(els);
    ASSERT_FALSE(file.empty());
    basestores();
    ASSERT_EQ(build(file, 0), 0);
    ASSERT_EQ(mulcomp.ndimoss(1), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(row(1, i), els[i - 1]);
    checkdiag(1);
    std::remove(file.c_str());
}
