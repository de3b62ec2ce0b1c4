// The tokenizer, the index reader and the number readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/interp.h"

namespace {

// Lets the tests hand gettkn, ungett and indtkn a named line80 they can modify, since those calls
// change the line in place.
line80 mkline(const std::string& s) {
    line80 l;
    l.set(s);
    return l;
}

// Calls gettkn on the same line until it reports length 0, the end-of-tokens signal. The guard
// stops after 100 calls, so a tokenizer that never reported 0 would fail the comparison instead of
// hanging.
std::vector<std::string> tokens(const std::string& s) {
    line80 l = mkline(s);
    std::vector<std::string> out;
    for (int guard = 0; guard < 100; ++guard) {
        std::string t;
        int n;
        gettkn(l, t, n);
        if (n == 0) break;
        EXPECT_EQ(static_cast<int>(t.size()), n);
        out.push_back(t);
    }
    return out;
}

}  // namespace

TEST(Gettkn, SplitsOnSeparatorsAndSingleCharacterTokens) {
    // A tab separates tokens, but other control characters vanish from inside one: a, 01, bc, 1f,
    // d gives the single token abcd. That literal is written in pieces because a hex escape
    // swallows every hex digit after it, and b, c and d are hex digits.
    struct { std::string in; std::vector<std::string> out; } cases[] = {
        {"GXX(1,2)=2.5", {"GXX", "(", "1", "2", ")", "=", "2.5"}},
        {"  let  gxx = 2.0 ;; 3", {"let", "gxx", "=", "2.0", "3"}},
        {"a\tb", {"a", "b"}},
        {"a\x01" "bc\x1f" "d e", {"abcd", "e"}},
        {"\x07\x07x", {"x"}},
        {"**=)(", {"*", "*", "=", ")", "("}},
        {"caf\xc3\xa9 \x7f", {"caf\xc3\xa9", "\x7f"}},
        {"", {}},
        {" , ; \t ", {}},
        {"/* comment", {"/", "*", "comment"}},
    };
    for (auto& c : cases) EXPECT_EQ(tokens(c.in), c.out) << c.in;
}

TEST(Gettkn, RestOfLineKeepsTheTerminator) {
    line80 l = mkline("GXX(1,2)");
    std::string t;
    int n;
    gettkn(l, t, n);
    EXPECT_EQ(t, "GXX");
    EXPECT_EQ(l.str(), "(1,2)");
    gettkn(l, t, n);
    EXPECT_EQ(l.str(), "1,2)");
    gettkn(l, t, n);
    EXPECT_EQ(l.str(), ",2)");
}

TEST(Gettkn, Column80NeverStartsAToken) {
    line80 l = mkline(std::string(79, ' ') + "x");
    std::string t;
    // Starts nonzero so that the 0 expected below must have been written by the call.
    int n = 7;
    gettkn(l, t, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, "");
    // ...but a token that starts before column 80 runs into it
    EXPECT_EQ(tokens(std::string(78, ' ') + "xy"), std::vector<std::string>{"xy"});
    EXPECT_EQ(tokens(std::string(79, ' ') + "("), std::vector<std::string>{});
}

TEST(Gettkn, LongRunIsCutToFortyCharactersOrTheCallersBuffer) {
    std::string run(50, 'A');
    // The B sits past the 40 characters kept. The following call must return next, which shows
    // that the whole run of 50 is consumed and the excess dropped, not handed out as another
    // token.
    run[45] = 'B';
    line80 l = mkline(run + " next");
    std::string t;
    int n;
    gettkn(l, t, n);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(t, std::string(40, 'A'));
    gettkn(l, t, n);
    EXPECT_EQ(t, "next");

    l = mkline("ABCDEFGHIJ K");
    // With a limit of 6 the token is ABCDEF, and GHIJ is discarded, so K comes next.
    gettkn(l, t, n, 6);
    EXPECT_EQ(t, "ABCDEF");
    EXPECT_EQ(n, 6);
    gettkn(l, t, n, 6);
    EXPECT_EQ(t, "K");
}

TEST(Gettkn, NoTokenLeavesTheLine) {
    line80 l = mkline("   ");
    // Stale contents on purpose: finding no token must clear both the text and the length.
    std::string t = "old";
    int n = 3;
    gettkn(l, t, n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(t.empty());
}

TEST(Ungett, RestoresTheLineForPeeking) {
    line80 l = mkline("MAX 1.0, SCALE 2");
    line80 before = l;
    std::string t;
    int n;
    gettkn(l, t, n);
    ungett(t, n, l);
    EXPECT_EQ(l.full(), before.full());
    // lengths outside 1..79 change nothing
    ungett("x", 0, l);
    ungett(std::string(80, 'y'), 80, l);
    EXPECT_EQ(l.full(), before.full());
    // a pushed token is cut with the line to 80 columns
    line80 full = mkline(std::string(80, 'z'));
    // Two pushed characters plus 80 already there make 82, so the last two z's fall off the end.
    ungett("ab", 2, full);
    EXPECT_EQ(full.full(), "ab" + std::string(78, 'z'));
}

TEST(Touppr, OnlyLettersWithinLength) {
    std::string s = "abc-xyz\xe9";
    // Length 5 covers "abc-x", leaving y and z in lower case. The later length of 100 exceeds the
    // string and must stop at its end.
    touppr(s, 5);
    EXPECT_EQ(s, "ABC-Xyz\xe9");
    touppr(s, 100);
    EXPECT_EQ(s, "ABC-XYZ\xe9");
}

TEST(Ftoken, NumberSyntax) {
    // A sign alone can introduce the exponent, so 1.5-3 means 0.0015, yet a plus sign is refused
    // both in front and in the exponent. Overflow is a failure, while underflow succeeds with 0.
    struct { const char* in; bool ok; double v; } cases[] = {
        {"5", true, 5.0},
        {"1e-3", true, 1e-3},
        {"1D-3", true, 1e-3},
        {"1d3", true, 1e3},
        {"-.5", true, -0.5},
        {"1.5-3", true, 1.5e-3},
        {"2.5", true, 2.5},
        {"1234567", true, 1234567.0},
        {"0", true, 0.0},
        {"+5", false, 0},
        {"1.0e+3", false, 0},
        {"abc", false, 0},
        {"1..2", false, 0},
        {"1e", false, 0},
        {"1e5e3", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {".e5", false, 0},
        {"1e999", false, 0},
        {"1d-400", true, 0.0},
        // read from a 20-column field: a point beyond it leaves 10 implied decimals
        {"12345678901234567890123", true, 1234567890.123456789},
        {"0.000000000000000000001", true, 0.0},
    };
    for (auto& c : cases) {
        // No case expects -99, so a failed call that stored anything would show.
        double v = -99.0;
        std::string t = c.in;
        bool ok = ftoken(t, static_cast<int>(t.size()), v);
        EXPECT_EQ(ok, c.ok) << c.in;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.in;
        } else {
            EXPECT_EQ(v, -99.0) << c.in;  // value untouched
        }
        EXPECT_EQ(t, c.in);  // the token itself is not changed
    }
}

TEST(Ftoken, LengthLimitsTheCharactersLookedAt) {
    double v = 0;
    EXPECT_TRUE(ftoken("12x", 2, v));
    EXPECT_EQ(v, 12.0);
    EXPECT_FALSE(ftoken("", 0, v));
}

TEST(Itoken, TruncatesTowardZero) {
    // Exponents are accepted, so 1e9 is a valid integer, but 3e9 exceeds the int maximum of
    // 2147483647 and is refused.
    struct { const char* in; bool ok; int v; } cases[] = {
        {"3.7", true, 3}, {"-2.7", true, -2}, {"2.7", true, 2}, {"10", true, 10},
        {"1e9", true, 1000000000}, {"3e9", false, 0}, {"-3e9", false, 0}, {"x", false, 0},
    };
    for (auto& c : cases) {
        int v = -99;
        EXPECT_EQ(itoken(c.in, static_cast<int>(std::string(c.in).size()), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.in;
        }
    }
}

TEST(Indtkn, IndexForms) {
    // A star or a missing index gives 0. Commas are skipped as separators, so (,2) yields 2 as the
    // first index. With no closing parenthesis, the token found in its place goes back on the
    // line, which is why the rest is "= 5" without its leading blank.
    struct { const char* in; int s, t; const char* rest; } cases[] = {
        {"(3) = 1", 3, 0, " = 1"},
        {"(*,2)", 0, 2, ""},
        {"()", 0, 0, ""},
        {"(1,2)", 1, 2, ""},
        {"(1 2)", 1, 2, ""},
        {"( 1 , 2 ) x", 1, 2, " x"},
        {"(,2)", 2, 0, ""},
        {"(2,*)", 2, 0, ""},
        {"(*,*)", 0, 0, ""},
        {"(1,2 = 5", 1, 2, "= 5"},
        {"= 5", 0, 0, "= 5"},
        {"", 0, 0, ""},
    };
    for (auto& c : cases) {
        line80 l = mkline(c.in);
        int s = 9, t = 9;
        indtkn(l, s, t);
        EXPECT_EQ(s, c.s) << c.in;
        EXPECT_EQ(t, c.t) << c.in;
        EXPECT_EQ(l.str(), c.rest) << c.in;
    }
}

TEST(Indtkn, IllegalIndexGivesMinusOne) {
    testing::internal::CaptureStdout();
    const char* bad[] = {"(a,1)", "(1,b)", "(1"};
    for (const char* in : bad) {
        line80 l = mkline(in);
        int s = 9, t = 9;
        indtkn(l, s, t);
        // Both indices become -1 even when the first was readable, as in (1,b). For "(1" the line
        // ends where a second index or a parenthesis is needed, hence the empty name in the last
        // message.
        EXPECT_EQ(s, -1) << in;
        EXPECT_EQ(t, -1) << in;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "*** Illegal index: 'a' ***\n"
              "*** Illegal index: 'b' ***\n"
              "*** Illegal index: '' ***\n");
}
