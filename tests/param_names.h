// Readable names and printed values for the cases of parameterised tests:
// gtest takes only letters, digits and '_' in a name, and a printed value
// must stay on one line of the test listing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pname {

// Text as a name: every run of other characters becomes one '_', none at the ends.
inline std::string ident(std::string_view text) {
    std::string s;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep)
            s += c;
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
}

// A number as a name part: 0.5 -> 0p5, -1 -> m1, 1e-10 -> 1em10.
inline std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    std::string s;
    for (const char* p = buf; *p; ++p) {
        if (*p == '.')
            s += 'p';
        else if (*p == '-')
            s += 'm';
        else if (*p != '+')
            s += *p;
    }
    return s;
}

// Text with its line ends and quotes escaped, between double quotes.
inline std::string quoted(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '\n')
            s += "\\n";
        else if (c == '"' || c == '\\')
            s += std::string("\\") + c;
        else
            s += c;
    }
    return s + "\"";
}

}  // namespace pname
