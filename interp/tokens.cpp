// The tokenizer of an 80-column command line and the number readers. Tokens
// are taken off the left end of the line, so the line always holds what is
// left of the command.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "interp/interp.h"
#include "store/fmt.h"

namespace {

constexpr int LW = 80;

bool issep(unsigned char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }
bool isone(unsigned char c) { return c == '(' || c == ')' || c == '*' || c == '='; }
bool isctl(unsigned char c) { return c < 32 && c != '\t'; }

unsigned char at(const line80& line, int col) { return static_cast<unsigned char>(line.c[col - 1]); }

// Deletes column col: the rest moves one to the left, a blank enters at 80.
void delcol(line80& line, int col) {
    std::memmove(line.c + col - 1, line.c + col, static_cast<std::size_t>(LW - col));
    line.c[LW - 1] = ' ';
}

// The line becomes columns col..80, moved to column 1.
void shiftto(line80& line, int col) {
    int n = LW - col + 1;
    std::memmove(line.c, line.c + col - 1, static_cast<std::size_t>(n));
    std::memset(line.c + n, ' ', static_cast<std::size_t>(LW - n));
}

bool numchar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'D' || c == 'E' || c == 'd' ||
           c == 'e';
}
bool isexpl(char c) { return c == 'D' || c == 'E' || c == 'd' || c == 'e'; }
bool isdig(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void gettkn(line80& line, std::string& token, int& lth, int cap) {
    token.clear();
    lth = 0;
    int i = 1;
    for (;;) {
        while (isctl(at(line, i))) delcol(line, i);
        if (!issep(at(line, i))) break;
        if (i >= LW) return;
        ++i;
    }
    if (i >= LW) return;  // column 80 never starts a token
    if (cap < 1) cap = 1;
    if (cap > 40) cap = 40;
    if (isone(at(line, i))) {
        token.assign(1, line.c[i - 1]);
        lth = 1;
        shiftto(line, i + 1);
        return;
    }
    int j = i + 1;
    while (j <= LW) {
        while (j <= LW && isctl(at(line, j))) delcol(line, j);
        if (issep(at(line, j)) || isone(at(line, j))) break;
        ++j;
    }
    int run = j - i;
    lth = run < cap ? run : cap;
    token.assign(line.c + i - 1, static_cast<std::size_t>(lth));
    if (j > LW) {
        line.blank();
    } else {
        shiftto(line, j);
    }
}

void ungett(const std::string& token, int lth, line80& line) {
    if (lth < 1 || lth > LW - 1) return;
    char buf[LW];
    for (int i = 0; i < lth; ++i) buf[i] = i < static_cast<int>(token.size()) ? token[i] : ' ';
    std::memcpy(buf + lth, line.c, static_cast<std::size_t>(LW - lth));
    std::memcpy(line.c, buf, LW);
}

void touppr(std::string& text, int lth) {
    int n = lth < static_cast<int>(text.size()) ? lth : static_cast<int>(text.size());
    for (int i = 0; i < n; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

bool ftoken(const std::string& token, int lth, double& val) {
    int n = lth < static_cast<int>(token.size()) ? lth : static_cast<int>(token.size());
    if (n < 1) return false;
    std::string copy = token.substr(0, static_cast<std::size_t>(n));
    int lastexp = -1;
    bool point = false;
    for (int i = 0; i < n; ++i) {
        if (!numchar(copy[i])) return false;
        if (copy[i] == '.') point = true;
        if (isexpl(copy[i])) lastexp = i;
    }
    // a number without a point gets one in front of its exponent or at its end
    if (!point) {
        if (lastexp >= 0) {
            copy.insert(static_cast<std::size_t>(lastexp), 1, '.');
        } else {
            copy.push_back('.');
        }
    }
    if (copy.size() > 40) copy.resize(40);
    // the number is read from a field of 20 columns with 10 implied decimals
    std::string f = copy.substr(0, 20);
    std::size_t p = 0;
    std::string mant;
    bool neg = false;
    if (p < f.size() && f[p] == '-') {
        neg = true;
        ++p;
    }
    std::string intd, fracd;
    bool havept = false;
    while (p < f.size()) {
        if (isdig(f[p])) {
            (havept ? fracd : intd).push_back(f[p]);
        } else if (f[p] == '.' && !havept) {
            havept = true;
        } else {
            break;
        }
        ++p;
    }
    // a token without any digit ("-", ".", "-.e5") is not taken as a number
    if (intd.empty() && fracd.empty()) return false;
    long exp = 0;
    if (p < f.size()) {
        bool eneg = false;
        if (isexpl(f[p])) {
            ++p;
            if (p < f.size() && f[p] == '-') {
                eneg = true;
                ++p;
            }
        } else if (f[p] == '-') {
            eneg = true;
            ++p;
        } else {
            return false;
        }
        if (p >= f.size() || !isdig(f[p])) return false;
        while (p < f.size() && isdig(f[p])) {
            if (exp < 100000) exp = exp * 10 + (f[p] - '0');
            ++p;
        }
        if (p != f.size()) return false;
        if (eneg) exp = -exp;
    }
    if (!havept) {
        exp -= 10;  // the last ten digits are the decimals
    }
    std::string num = (neg ? "-" : "") + (intd.empty() ? std::string("0") : intd) + "." +
                      (fracd.empty() ? std::string("0") : fracd) + "e" + std::to_string(exp);
    errno = 0;
    double v = std::strtod(num.c_str(), nullptr);
    // an overflowing value is refused rather than stored as infinity
    if (!std::isfinite(v)) return false;
    val = v;
    return true;
}

bool itoken(const std::string& token, int lth, int& val) {
    double v;
    if (!ftoken(token, lth, v)) return false;
    double t = std::trunc(v);
    if (t < static_cast<double>(INT_MIN) || t > static_cast<double>(INT_MAX)) return false;
    val = static_cast<int>(t);
    return true;
}

void indtkn(line80& line, int& ixs, int& ixt) {
    std::string tk;
    int lt;
    ixs = 0;
    ixt = 0;
    gettkn(line, tk, lt);
    if (tk != "(") {
        ungett(tk, lt, line);
        return;
    }
    // one index: "*" is 0 (all), else an integer
    auto index = [&](int& ix) {
        if (tk == "*") {
            ix = 0;
            return true;
        }
        return itoken(tk, lt, ix);
    };
    bool ok;
    gettkn(line, tk, lt);
    if (tk == ")") return;
    ok = index(ixs);
    if (ok) {
        gettkn(line, tk, lt);
        if (tk == ")") return;
        ok = index(ixt);
    }
    if (!ok) {
        fmt::write(6, "(\"*** Illegal index: '\",a,\"' ***\")", {tk});
        ixs = -1;
        ixt = -1;
        return;
    }
    // the closing parenthesis may be missing: whatever stands there stays
    gettkn(line, tk, lt);
    if (tk != ")") ungett(tk, lt, line);
}
