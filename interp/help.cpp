// HELP: on-line help from the text file kvxhlp.txt. Each line of the file
// has a marker in column 1 ('*' topic, '>' subtopic, blank text), its
// keyword up to the first '|', and its text after it. HELP alone lists the
// topics; HELP topic prints the matching topics with their subtopics and
// text; HELP topic subtopic narrows the subtopics. Output goes to the
// terminal in pages of 20 lines.
#include <cstdio>
#include <string>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/units.h"

#ifndef KORVEX_HELP_FILE
#define KORVEX_HELP_FILE "kvxhlp.txt"
#endif

// where the help file lives; fixed when the program is built
std::string hlpfil = KORVEX_HELP_FILE;

namespace {

constexpr int LINLEN = 132;
constexpr int CATLEN = 40;
constexpr int PAGE = 20;

int nlines;  // lines printed on the current page; -1 before the first line

// the header before the first line, and a pause before the 21st, 41st, ...
void pager() {
    if (nlines < 0) {
        fmt::write(6, "(/,15x,\" *** KORVEX on-line help ***\")");
        nlines = 0;
    }
    nlines += 1;
    if (nlines > PAGE) {
        fmt::write(6, "(a)", {"...press <RETURN> to continue..."});
        std::string answer;
        units::getline(5, answer, units::TERMREC);
        nlines = 1;
    }
}

// cat is a prefix of the keyword field (40 characters, blank-padded)
bool prefix(const std::string& cat, const std::string& key) {
    return key.compare(0, cat.size(), cat) == 0;
}

}  // namespace

void helpc(line80& line) {
    std::string cat1, cat2;
    int l1, l2;
    gettkn(line, cat1, l1);
    touppr(cat1, l1);
    gettkn(line, cat2, l2);
    touppr(cat2, l2);

    bool topic = false;    // a topic line has matched
    bool subfound = false;
    bool topfound = false;
    nlines = -1;

    if (units::open(9, hlpfil, units::mode::read)) {
        std::string rec;
        while (units::getline(9, rec, LINLEN)) {
            rec.resize(LINLEN, ' ');
            char marker = rec[0];
            std::size_t bar = rec.find('|', 1);
            // a line without '|' reads as one with '|' in the last column
            if (bar == std::string::npos) bar = LINLEN - 1;
            std::string key = rec.substr(1, bar - 1);
            if (key.size() > CATLEN) key.resize(CATLEN);
            std::string text = rec.substr(bar + 1);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            std::string keyfld = key;
            keyfld.resize(CATLEN, ' ');

            if (marker == '*') {
                topic = false;
                if (l1 == 0) {
                    pager();
                    fmt::write(6, "(a,t22,a)", {key, text});
                } else if (prefix(cat1, keyfld)) {
                    pager();
                    fmt::write(6, "(a,t22,a)", {key, text});
                    topic = true;
                    topfound = true;
                }
            } else if (marker == '>') {
                if (!topic) continue;
                if (l2 == 0) {
                    pager();
                    fmt::write(6, "(2x,a,t24,a)", {key, text});
                } else if (prefix(cat2, keyfld)) {
                    pager();
                    fmt::write(6, "(2x,a,t24,a)", {key, text});
                    subfound = true;
                }
            } else if (marker == ' ') {
                if (l1 != 0 && prefix(cat1, keyfld)) {
                    pager();
                    fmt::write(6, "(a,t22,a)", {key, text});
                    topfound = true;
                }
            }
        }
        if (std::ferror(units::file(9))) {
            fmt::write(6, "(\"*** Error reading file 'kvxhlp.txt' ***\")");
            units::close(9);
            fmt::write(6, "()");
            return;
        }
    }

    if ((l1 != 0 && !topfound) || (l2 != 0 && !subfound))
        fmt::write(6, "(\"*** No help available for '\",a,\" \",a,\"' ***\")", {cat1, cat2});
    units::close(9);
    fmt::write(6, "()");
}
