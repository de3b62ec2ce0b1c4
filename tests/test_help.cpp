// HELP on a small help file: markers, keyword fields, prefix matching of
// topics and subtopics, and a missing file. The pager and the real help file
// are exercised end to end (tests/e2e/help_topics).
#include <gtest/gtest.h>

#include <string>

#include "interp/interp.h"

namespace {

std::string help(const std::string& request, const std::string& file) {
    std::string keep = hlpfil;
    hlpfil = file;
    line80 line;
    line.set(request);
    testing::internal::CaptureStdout();
    helpc(line);
    std::string out = testing::internal::GetCapturedStdout();
    hlpfil = keep;
    return out;
}

const std::string fixture = std::string(KORVEX_TEST_DATA) + "/misc/help.txt";
const std::string head = "\n                *** KORVEX on-line help ***\n";

std::string row(const std::string& key, const std::string& text) {
    std::string s = key;
    if (s.size() < 21) s.resize(21, ' ');
    return s + text + "\n";
}
std::string sub(const std::string& key, const std::string& text) {
    std::string s = "  " + key;
    if (s.size() < 23) s.resize(23, ' ');
    return s + text + "\n";
}

}  // namespace

TEST(Help, Requests) {
    // a line without '|' has a keyword of 40 characters and no text
    std::string nobar = std::string("NOBAR") + std::string(35, ' ') + "\n";
    struct {
        std::string request, out;
    } cases[] = {
        // topics only, also lower-case ones; other markers and subtopics are not listed
        {"", head + row("FOO", "first topic") + row("lower", "lower-case keyword") + nobar +
                 row("FOOBAR", "second topic") + "\n"},
        // every topic that begins with FOO, its subtopics, every FOO text line
        {"foo", head + row("FOO", "first topic") + row("FOO", "foo text") + sub("SUBA", "sub a") +
                    sub("SUBB", "sub b") + row("FOOBAR", "second topic") +
                    row("FOO", "foo text after foobar") + sub("SUBA", "sub a of foobar") + "\n"},
        {"FOO SUBB", head + row("FOO", "first topic") + row("FOO", "foo text") + sub("SUBB", "sub b") +
                         row("FOOBAR", "second topic") + row("FOO", "foo text after foobar") + "\n"},
        {"FOOB", head + row("FOOBAR", "second topic") + sub("SUBA", "sub a of foobar") + "\n"},
        // the request is upper-cased: a lower-case keyword never matches
        {"lower", "*** No help available for 'LOWER ' ***\n\n"},
        {"FOO SUBC", head + row("FOO", "first topic") + row("FOO", "foo text") + row("FOOBAR", "second topic") +
                         row("FOO", "foo text after foobar") + "*** No help available for 'FOO SUBC' ***\n\n"},
        {"FOOBARX", "*** No help available for 'FOOBARX ' ***\n\n"},
    };
    for (auto& c : cases) EXPECT_EQ(help(c.request, fixture), c.out) << c.request;
}

TEST(Help, MissingFile) {
    std::string none = std::string(KORVEX_TEST_DATA) + "/misc/no-such-help.txt";
    EXPECT_EQ(help("", none), "\n");
    EXPECT_EQ(help("FIT MAX", none), "*** No help available for 'FIT MAX' ***\n\n");
}

TEST(Help, ReadErrorEndsTheCommand) {
    // a folder opens but cannot be read
    EXPECT_EQ(help("FIT", std::string(KORVEX_TEST_DATA) + "/misc"), "*** Error reading file 'kvxhlp.txt' ***\n\n");
}

TEST(Help, InstalledFileHasATopicPerCommand) {
    const char* words[] = {"AXIAL", "BASIS", "CARTESIAN", "COMPONENTS", "DATA", "DEBUG", "ECHO", "FIT",
                           "FIX", "HELP", "LET", "LOG", "PARMS", "QUIT", "READ", "RESET", "SEARCH",
                           "SERIES", "SPECTRA", "SPHERICAL", "STATUS", "UNIFORM", "VARY", "PARAMETERS"};
    for (const char* w : words) {
        // the parameter list is longer than a page: ask for one name only
        std::string req = std::string(w) == "PARAMETERS" ? "PARAMETERS GXX" : w;
        std::string out = help(req, hlpfil);
        EXPECT_NE(out.find("\n" + std::string(w) + " "), std::string::npos) << w;
        EXPECT_EQ(out.find("No help available"), std::string::npos) << w;
    }
}
