// Layouts against the strings gfortran writes for the same format and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "store/fmt.h"
#include "tests/param_names.h"

namespace {

struct layout_case {
    const char* layout;
    // The C++ type of each literal picks the edit kind: {10} is an integer and {10.0} a real, so
    // the decimal point in a row matters. An empty list tests what a layout writes with no values.
    std::vector<fmt::arg> args;
    const char* expected;  // records, each ended by '\n'
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// layout_case; without it a failing case would be shown as raw bytes.
void PrintTo(const layout_case& c, std::ostream* os) {
    *os << c.layout << " with";
    for (const fmt::arg& a : c.args) {
        *os << ' ';
        // The tag k tells which member holds the value; logicals share iv with integers.
        if (a.k == fmt::arg::integer) *os << a.iv;
        if (a.k == fmt::arg::real) {
            char buf[32];
            // Fifteen digits keep 0.09999999 apart from 0.1, which the stream's default six would
            // print alike. The longest such text, with sign and exponent, fits well within 32
            // characters.
            std::snprintf(buf, sizeof buf, "%.15g", a.rv);
            *os << buf;
        }
        if (a.k == fmt::arg::text) *os << pname::quoted(a.sv);
        if (a.k == fmt::arg::logical) *os << (a.iv != 0 ? 'T' : 'F');
    }
    if (c.args.empty()) *os << " no values";
    *os << " writes " << pname::quoted(c.expected);
}

class FortranLayout : public ::testing::TestWithParam<layout_case> {};

TEST_P(FortranLayout, MatchesGfortran) {
    const layout_case& c = GetParam();
    // Blanks at the end count too: 0.1 under g12.5 must end in four blanks, where an exponent
    // would stand.
    EXPECT_EQ(fmt::format(c.layout, c.args), c.expected) << c.layout;
}

const layout_case layout_cases[] = {
    // fixed point: rounding of the binary value, dropped leading zero, overflow, signed zero
    {"(f5.2)", {0.125}, " 0.12\n"},
    {"(f5.2)", {0.375}, " 0.38\n"},
    {"(f3.0)", {2.5}, " 2.\n"},
    {"(f4.0)", {-0.4}, " -0.\n"},
    {"(f6.3)", {-0.0001}, "-0.000\n"},
    {"(f4.3)", {0.5}, ".500\n"},
    {"(f4.3)", {-0.5}, "****\n"},
    {"(f3.1)", {10.0}, "***\n"},
    {"(f10.4)", {1.0e10}, "**********\n"},
    {"(f8.2)", {2.675}, "    2.67\n"},
    {"(f9.6)", {3.14159265358979}, " 3.141593\n"},
    // exponential
    {"(e10.4)", {0.5}, "0.5000E+00\n"},
    {"(e10.4)", {-0.5}, "-.5000E+00\n"},
    {"(e10.4)", {0.0}, "0.0000E+00\n"},
    {"(e10.4)", {123.456}, "0.1235E+03\n"},
    {"(e10.4)", {1.0e100}, "0.1000+101\n"},
    {"(e10.4)", {-1.0e-100}, "-.1000E-99\n"},
    {"(e10.4)", {0.99995}, "0.1000E+01\n"},
    {"(e9.4)", {0.5}, ".5000E+00\n"},
    {"(e8.4)", {0.5}, "********\n"},
    {"(e12.4e3)", {1.5}, " 0.1500E+001\n"},
    {"(e12.4)", {1.5e-300}, "  0.1500-299\n"},
    {"(1pe12.4)", {123.456}, "  1.2346E+02\n"},
    {"(1pe12.4)", {0.0}, "  0.0000E+00\n"},
    {"(1p,e8.1)", {0.25}, " 2.5E-01\n"},
    {"(1p,e8.1)", {-0.25}, "-2.5E-01\n"},
    {"(1p,e10.3,f8.3)", {1.5, 1.5}, " 1.500E+00  15.000\n"},
    // general
    {"(g12.5)", {0.0}, "  0.0000    \n"},
    {"(g12.5)", {0.1}, " 0.10000    \n"},
    {"(g12.5)", {0.09999999}, " 0.10000    \n"},
    {"(g12.5)", {99999.4}, "  99999.    \n"},
    {"(g12.5)", {99999.6}, " 0.10000E+06\n"},
    {"(g12.5)", {-3.14159265}, " -3.1416    \n"},
    {"(g12.5)", {1.0e-3}, " 0.10000E-02\n"},
    {"(g10.3)", {1234.5}, " 0.123E+04\n"},
    {"(g10.4)", {12345.6}, "0.1235E+05\n"},
    {"(g10.4)", {-0.5}, "-.5000    \n"},
    {"(g9.3)", {1.0e-10}, "0.100E-09\n"},
    {"(g14.7)", {1.0 / 3.0}, " 0.3333333    \n"},
    // integers and texts
    {"(i2)", {123}, "**\n"},
    {"(i5.3)", {7}, "  007\n"},
    {"(i5.3)", {-7}, " -007\n"},
    {"(i3)", {-12}, "-12\n"},
    {"(i3)", {-123}, "***\n"},
    {"(i4.0)", {0}, "    \n"},
    {"(a5)", {"ab"}, "   ab\n"},
    {"(a2)", {"abcdef"}, "ab\n"},
    {"(a,i3)", {"ab", 5}, "ab  5\n"},
    {"(2x,a)", {"hello world"}, "  hello world\n"},
    // records: reversion, stop at the first field without a value, tabs, slashes
    {"(3i4)", {1, 2, 3, 4, 5, 6, 7}, "   1   2   3\n   4   5   6\n   7\n"},
    {"(1x,\"a\",2(i2,\"b\"))", {1, 2, 3}, " a 1b 2b\n 3b\n"},
    {"(\"x=\",i3,\" y\")", {}, "x=\n"},
    {"(\"x=\",i3,\" y\")", {5}, "x=  5 y\n"},
    {"(\"a\",t5,\"b\",t3,\"c\")", {}, "a c b\n"},
    {"(/\"a\"/)", {}, "\na\n\n"},
    {"(f8.3,2x,e12.4)", {1.5, 2.5}, "   1.500    0.2500E+01\n"},
    {"(\"v\",2(1x,f5.1),/,\"w\")", {1.0, 2.0, 3.0}, "v   1.0   2.0\nw\n   3.0\n"},
    {"(i3,5x)", {1}, "  1\n"},
    {"(t10,\"a\")", {}, "         a\n"},
    {"(\"*** Maximum of '\",i2,\"' spectra allowed ***\")", {10}, "*** Maximum of '10' spectra allowed ***\n"},
    {"('it''s',i2)", {3}, "it's 3\n"},
};

// the case number keeps the names of cases with the same layout apart
INSTANTIATE_TEST_SUITE_P(Gfortran, FortranLayout, ::testing::ValuesIn(layout_cases),
                         [](const testing::TestParamInfo<layout_case>& p) {
                             // The index counts from 0 in table order, so a row inserted in the
                             // middle renames the later tests and changes what a name filter
                             // selects.
                             return std::to_string(p.index) + "_" + pname::ident(p.param.layout);
                         });

struct list_case {
    std::vector<fmt::arg> args;
    const char* expected;
};

TEST(ListDirected, MatchesGfortran) {
    // Integers take 12 columns and reals 26, where a fixed-point value has five blanks in place of
    // the exponent. Reals show 17 significant digits: 0.1 stays fixed, 0.09 goes exponential. Text
    // directly after text gets no separator, but text after a number gets a blank. An empty text
    // still writes the record's leading blank, while no values at all give a bare newline.
    const list_case cases[] = {
        {{5}, "           5\n"},
        {{1, 2}, "           1           2\n"},
        {{"abc", 1}, " abc           1\n"},
        {{1, "abc"}, "           1 abc\n"},
        {{"abc", "def"}, " abcdef\n"},
        {{1.5}, "   1.5000000000000000     \n"},
        {{1.5, 2}, "   1.5000000000000000                2\n"},
        {{"x", 1.5, "y"}, " x   1.5000000000000000      y\n"},
        {{-1.5}, "  -1.5000000000000000     \n"},
        {{0.0}, "   0.0000000000000000     \n"},
        {{1.0e-5, 1.0e20, 123456789.0, 1.0e16, 1.0e15},
         "   1.0000000000000001E-005   1.0000000000000000E+020   123456789.00000000        "
         "10000000000000000.        1000000000000000.0     \n"},
        {{0.1, 0.09}, "  0.10000000000000001        8.9999999999999997E-002\n"},
        {{fmt::arg::boolean(true), 3}, " T           3\n"},
        {{"Number of spectra expected"}, " Number of spectra expected\n"},
        {{1.0e-300, 1.0e300}, "   1.0000000000000000E-300   1.0000000000000001E+300\n"},
        {{2, "a", 3.5, 4, "b"}, "           2 a   3.5000000000000000                4 b\n"},
        {{}, "\n"},
        {{""}, " \n"},
    };
    for (const list_case& c : cases) EXPECT_EQ(fmt::list(c.args), c.expected);
}

}  // namespace
