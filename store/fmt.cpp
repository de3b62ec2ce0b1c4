/*
 * Turns values into Fortran-style output records held as strings. A layout text is first parsed
 * into a tree of items; a writer then walks that tree, takes the values in order and places each
 * edited field in the current record. The number helpers return fields already padded to their
 * width, with asterisks where a value does not fit, and the layout writer, the list-directed
 * writer and the single-descriptor functions share them. Parser and writer objects live for one
 * call only, so nothing carries over from one format() to the next. Only write() and listw() reach
 * a unit; the rest just build strings.
 */
#include "store/fmt.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "store/units.h"

namespace fmt {
namespace {

// A width of zero or less still gives one asterisk, so an overflow leaves a mark even where no
// width was set.
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// Width 0 or less means "as long as needed". A text too long for its field is never cut, since a
// shortened number would read as a different one: "12345" in width 4 becomes "****".
std::string rjust(const std::string& s, int w) {
    if (w <= 0) return s;
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN as gfortran writes them in a real field of width w.
bool special(double v, int w, std::string& out) {
    // The number editors call this before anything else, because sigdigits finds no digits in the
    // printed form of NaN or infinity.
    if (std::isnan(v)) {
        out = w == 0 ? "NaN" : (w < 3 ? stars(w) : rjust("NaN", w));
        return true;
    }
    if (std::isinf(v)) {
        std::string s = v < 0 ? "-" : "";
        // Room is what the sign leaves over, so the sign decides between the long and the short
        // name. In width 8, +Inf prints "Infinity", while -Inf has room for 7 and prints "-Inf"
        // after four blanks. Width 0 is given enough room for the long name.
        int room = w == 0 ? 9 : w - static_cast<int>(s.size());
        if (room >= 8) s += "Infinity";
        else if (room >= 3) s += "Inf";
        else { out = stars(w); return true; }
        out = w == 0 ? s : rjust(s, w);
        return true;
    }
    return false;
}

// Decimal digits of |v| rounded to nsig significant digits, and the decimal
// exponent x such that |v| ~ d.ddd x 10^x.
void sigdigits(double v, int nsig, std::string& digits, int& x) {
    if (nsig < 1) nsig = 1;
    char buf[512];
    // Rounding is left to %e so that a carry reaches the exponent too: 9.996 with nsig 3 prints as
    // 1.00e+01, giving digits "100" and x = 1. Taking the exponent from the unrounded value would
    // be off by one here.
    std::snprintf(buf, sizeof buf, "%.*e", nsig - 1, std::fabs(v));
    digits.clear();
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
    x = (*p == 'e') ? std::atoi(p + 1) : 0;
}

// Fits sign + mantissa + tail into w, dropping an optional leading zero first.
std::string fit(bool neg, std::string mant, const std::string& tail, int w) {
    std::string s = (neg ? "-" : "") + mant + tail;
    if (w == 0) return s;
    // The zero before the point goes only when the field is too narrow: "-0.50" in width 4 becomes
    // "-.50", but stays whole in width 5. If it is still too long, rjust fills the field with
    // asterisks.
    if (static_cast<int>(s.size()) > w && mant.size() > 1 && mant[0] == '0' && mant[1] == '.') {
        mant.erase(0, 1);
        s = (neg ? "-" : "") + mant + tail;
    }
    return rjust(s, w);
}

}  // namespace

std::string iw(long long v, int w, int m) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    // A minimum of 0 digits prints zero as an empty field, padded to w blanks; the default m = -1
    // sets no minimum and prints "0".
    if (m == 0 && v == 0) digits.clear();
    if (m > 0 && static_cast<int>(digits.size()) < m)
        digits = std::string(static_cast<std::size_t>(m) - digits.size(), '0') + digits;
    // The sign goes on after the zero padding, so m counts digits alone: -7 with w = 5 and m = 3
    // gives " -007".
    if (v < 0) digits = "-" + digits;
    if (w == 0) return digits;
    return rjust(digits, w);
}

// Under F editing a scale factor changes the printed number itself, to v x 10^scale; under E
// editing it only moves the point and adjusts the exponent to match.
static std::string fwd_scaled(double v, int w, int d, int scale) {
    std::string out;
    if (special(v, w, out)) return out;
    double x = v * std::pow(10.0, scale);
    char buf[512];
    // The # flag keeps the decimal point when d is 0, so 3.0 prints as "3.". The sign is printed
    // apart from the digits, from the sign bit, so -0.001 with two decimals gives "-0.00".
    std::snprintf(buf, sizeof buf, "%#.*f", d, std::fabs(x));
    return fit(std::signbit(x), buf, "", w);
}

std::string fwd(double v, int w, int d) { return fwd_scaled(v, w, d, 0); }

static std::string ewd_letter(double v, int w, int d, int scale, int e, char letter) {
    std::string out;
    if (special(v, w, out)) return out;
    int k = scale;
    int nsig = k > 0 ? d + 1 : d + k;
    // Refuses scales that leave no significant digit or want more digits before the point than the
    // d + 1 available. This also keeps the substr calls below within the digit string.
    if (nsig < 1 || (k > 0 && k >= d + 2)) return stars(w);
    std::string digits;
    int x = 0;
    int expo = 0;
    // Zero has no decimal exponent to derive. Sent through the branch below, it would get expo = 1
    // - k and print as 0.000E+01 for k = 0.
    if (v == 0.0) {
        digits.assign(static_cast<std::size_t>(nsig), '0');
    } else {
        sigdigits(v, nsig, digits, x);
        expo = x + 1 - k;
    }
    std::string mant;
    if (k > 0) {
        mant = digits.substr(0, static_cast<std::size_t>(k)) + "." + digits.substr(static_cast<std::size_t>(k));
    } else {
        mant = "0." + std::string(static_cast<std::size_t>(-k), '0') + digits;
    }
    int ae = expo < 0 ? -expo : expo;
    std::string tail;
    std::string sign = expo < 0 ? "-" : "+";
    // An explicit exponent width is binding: it is zero-filled, and a longer exponent turns the
    // whole field into asterisks.
    if (e > 0) {
        std::string ed = std::to_string(ae);
        if (static_cast<int>(ed.size()) > e) return stars(w);
        tail = std::string(1, letter) + sign + std::string(static_cast<std::size_t>(e) - ed.size(), '0') + ed;
    } else if (ae <= 99) {
        std::string ed = std::to_string(ae);
        tail = std::string(1, letter) + sign + (ed.size() < 2 ? "0" : "") + ed;
    } else if (ae <= 999) {
        // Without an explicit width, a three-digit exponent drops the letter, so the tail stays
        // four characters long: "E+99", but "+100".
        tail = sign + std::to_string(ae);
    } else {
        return stars(w);
    }
    return fit(std::signbit(v), mant, tail, w);
}

// The default e = 2 in the header takes the explicit-width path, so 1e100 gives asterisks unless
// the caller passes e = 3, or e = 0 for the form without a letter.
std::string ewd(double v, int w, int d, int scale, int e) { return ewd_letter(v, w, d, scale, e, 'E'); }

// Picks F form for magnitudes from 0.1 up to 10^d and E form outside. F form ends in n blanks
// where the exponent would stand, so both forms line up in a column. For 3.14159 with w = 12 and d
// = 4, n is 4 and p is 1, giving an F8.3 field "   3.142" and four blanks. The scale factor acts
// on the E form only.
static std::string gwd_scaled(double v, int w, int d, int scale, int e) {
    std::string out;
    if (special(v, w, out)) return out;
    int n = (e > 0 ? e : 2) + 2;
    if (v == 0.0) {
        if (w > 0 && w - n <= 0) return stars(w);
        return fwd_scaled(v, w == 0 ? 0 : w - n, d > 0 ? d - 1 : 0, 0) + std::string(static_cast<std::size_t>(n), ' ');
    }
    std::string digits;
    int x = 0;
    // The choice rests on the rounded value: with d = 4, 9999.4 has p = 4 and stays in F form,
    // while 9999.96 rounds to 1.000e+04, has p = 5 and goes to E form.
    sigdigits(v, d > 0 ? d : 1, digits, x);
    int p = x + 1;  // decimal exponent of the rounded value as 0.ddd x 10^p
    if (p >= 0 && p <= d) {
        if (w > 0 && w - n <= 0) return stars(w);
        return fwd_scaled(v, w == 0 ? 0 : w - n, d - p, 0) + std::string(static_cast<std::size_t>(n), ' ');
    }
    return ewd_letter(v, w, d, scale, e, 'E');
}

std::string gwd(double v, int w, int d) { return gwd_scaled(v, w, d, 0, 0); }

namespace {

// ---- layout parsing

struct item {
    enum type { literal, skip, tab, tabl, tabr, slash, colon, scale, data, group } t;
    int repeat = 1;
    char code = 0;  // data: I F E D G A L
    // -1 marks a part that was not given, which keeps I5 (m = -1) apart from I5.0 (m = 0). Outside
    // data items, w carries the skip count, the tab column or distance, or the scale factor.
    int w = -1, d = -1, e = -1, m = -1;
    std::string text;
    std::vector<item> kids;
};

struct parser {
    std::string_view s;
    std::size_t i = 0;
    bool bad = false;

    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // On failure v keeps its old value and only blanks are passed over. The callers depend on
    // this: a missing repeat count stays 1.
    bool number(int& v) {
        blanks();
        std::size_t j = i;
        bool neg = false;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) {
            neg = s[j] == '-';
            ++j;
        }
        if (j >= s.size() || !std::isdigit(static_cast<unsigned char>(s[j]))) return false;
        int n = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) n = n * 10 + (s[j++] - '0');
        i = j;
        v = neg ? -n : n;
        return true;
    }
    // list of items up to the closing parenthesis
    std::vector<item> list() {
        // The caller has already consumed the opening parenthesis; this consumes the matching
        // closing one. A nested group calls list() again on the same cursor, so the outer list
        // resumes right after the group.
        std::vector<item> out;
        while (true) {
            blanks();
            if (i >= s.size()) {
                bad = true;
                return out;
            }
            char c = s[i];
            if (c == ')') {
                ++i;
                return out;
            }
            if (c == ',') {
                ++i;
                continue;
            }
            if (c == '/') {
                ++i;
                item it;
                it.t = item::slash;
                out.push_back(it);
                continue;
            }
            if (c == ':') {
                ++i;
                item it;
                it.t = item::colon;
                out.push_back(it);
                continue;
            }
            if (c == '"' || c == '\'') {
                item it;
                it.t = item::literal;
                ++i;
                while (i < s.size()) {
                    if (s[i] == c) {
                        // A doubled quote inside a literal stands for one quote character, as in
                        // 'it''s'.
                        if (i + 1 < s.size() && s[i + 1] == c) {
                            it.text.push_back(c);
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    it.text.push_back(s[i++]);
                }
                ++i;
                out.push_back(it);
                continue;
            }
            // What a leading number means is known only from the letter after it: a repeat count,
            // the scale before P, or the number of columns before X. For P and X it therefore
            // moves to w and repeat goes back to 1.
            int n = 1;
            bool hasn = number(n);
            blanks();
            if (i >= s.size()) {
                bad = true;
                return out;
            }
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            item it;
            it.repeat = n;
            if (c == '(') {
                ++i;
                it.t = item::group;
                it.kids = list();
                out.push_back(it);
                continue;
            }
            if (c == 'P' && hasn) {
                ++i;
                it.t = item::scale;
                it.w = n;
                it.repeat = 1;
                out.push_back(it);
                continue;
            }
            if (c == 'X') {
                ++i;
                it.t = item::skip;
                it.w = hasn ? n : 1;
                it.repeat = 1;
                out.push_back(it);
                continue;
            }
            if (c == 'T') {
                ++i;
                char c2 = i < s.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[i]))) : 0;
                it.t = item::tab;
                if (c2 == 'L' || c2 == 'R') {
                    it.t = c2 == 'L' ? item::tabl : item::tabr;
                    ++i;
                }
                int v = 0;
                if (!number(v)) bad = true;
                it.w = v;
                out.push_back(it);
                continue;
            }
            if (c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G' || c == 'A' || c == 'L') {
                ++i;
                it.t = item::data;
                it.code = c;
                int v = 0;
                if (number(v)) {
                    it.w = v;
                    blanks();
                    if (i < s.size() && s[i] == '.') {
                        ++i;
                        if (number(v)) {
                            if (c == 'I') it.m = v;
                            else it.d = v;
                        }
                        blanks();
                        if (i < s.size() && (s[i] == 'E' || s[i] == 'e') && c != 'I') {
                            ++i;
                            if (number(v)) it.e = v;
                        }
                    }
                }
                out.push_back(it);
                continue;
            }
            bad = true;
            ++i;
        }
    }
};

struct writer {
    const std::vector<arg>& args;
    std::size_t next = 0;
    std::string out;
    std::string rec;
    // Column of the next character, counted from 0. It may lie beyond the end of rec: put() fills
    // the gap with blanks only once text arrives, so trailing skips and tabs add no blanks to a
    // record. After a move to the left, put() overwrites.
    std::size_t pos = 0;
    // Set by P and kept until the next P, across record ends and format reversion too, as one
    // writer serves the whole call.
    int scale = 0;
    bool done = false;

    explicit writer(const std::vector<arg>& a) : args(a) {}

    void put(const std::string& text) {
        if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
        for (char ch : text) {
            if (pos < rec.size()) rec[pos] = ch;
            else rec.push_back(ch);
            ++pos;
        }
    }
    void endrec() {
        out += rec;
        out.push_back('\n');
        rec.clear();
        pos = 0;
    }

    std::string edit(const item& it, const arg& a) {
        int w = it.w;
        switch (it.code) {
            case 'I': {
                long long v = a.k == arg::real ? static_cast<long long>(a.rv) : a.iv;
                if (a.k == arg::text) return rjust(a.sv, w < 0 ? 0 : w);
                return iw(v, w < 0 ? 0 : w, it.m);
            }
            case 'A': {
                std::string s = a.k == arg::text ? a.sv : (a.k == arg::real ? gwd(a.rv, 25, 17) : std::to_string(a.iv));
                if (w < 0) return s;
                // Text too long for Aw keeps its first w characters instead of turning into
                // asterisks; shorter text is padded on the left.
                if (static_cast<int>(s.size()) >= w) return s.substr(0, static_cast<std::size_t>(w));
                return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
            }
            case 'L': {
                bool b = a.k == arg::real ? a.rv != 0.0 : a.iv != 0;
                return rjust(b ? "T" : "F", w < 0 ? 1 : w);
            }
            default: break;
        }
        if (a.k == arg::text) return a.sv;
        double v = a.k == arg::real ? a.rv : static_cast<double>(a.iv);
        int d = it.d < 0 ? 0 : it.d;
        if (w < 0) w = 0;
        switch (it.code) {
            case 'F': return fwd_scaled(v, w, d, scale);
            case 'E': return ewd_letter(v, w, d, scale, it.e, 'E');
            case 'D': return ewd_letter(v, w, d, scale, it.e, 'D');
            case 'G': return gwd_scaled(v, w, d, scale, it.e);
            default: return "";
        }
    }

    // runs a list of items once; stops when a data item finds no value left
    void run(const std::vector<item>& items) {
        for (const item& it : items) {
            if (done) return;
            for (int r = 0; r < it.repeat && !done; ++r) {
                switch (it.t) {
                    case item::literal: put(it.text); break;
                    case item::skip: pos += static_cast<std::size_t>(it.w); break;
                    // Tab columns count from 1 and pos from 0, so T1 is position 0.
                    case item::tab: pos = it.w > 0 ? static_cast<std::size_t>(it.w - 1) : 0; break;
                    case item::tabl: pos = pos > static_cast<std::size_t>(it.w) ? pos - static_cast<std::size_t>(it.w) : 0; break;
                    case item::tabr: pos += static_cast<std::size_t>(it.w); break;
                    case item::slash: endrec(); break;
                    case item::colon:
                        if (next >= args.size()) done = true;
                        break;
                    case item::scale: scale = it.w; break;
                    case item::group: run(it.kids); break;
                    case item::data:
                        // Output ends here and not earlier, so literals before the unfilled
                        // descriptor still appear: ("a=",I1," b=",I1) with the single value 5
                        // gives "a=5 b=".
                        if (next >= args.size()) {
                            done = true;
                            break;
                        }
                        put(edit(it, args[next++]));
                        break;
                }
            }
        }
    }
};

bool hasdata(const std::vector<item>& items) {
    for (const item& it : items) {
        if (it.t == item::data) return true;
        if (it.t == item::group && hasdata(it.kids)) return true;
    }
    return false;
}

}  // namespace

std::string format(std::string_view layout, const std::vector<arg>& args) {
    parser p{layout};
    p.blanks();
    if (p.i < layout.size() && layout[p.i] == '(') ++p.i;
    std::vector<item> items = p.list();
    writer wr(args);
    wr.run(items);
    // Values are left over, so the layout is reused. The hasdata test keeps out layouts without a
    // data descriptor, which would never use up a value.
    if (!wr.done && wr.next < args.size() && hasdata(items)) {
        // format reversion: from the last top-level group, or from the start
        std::vector<item> tail;
        for (std::size_t k = items.size(); k-- > 0;) {
            // The group is reused with its repeat count. With (I3,2(I5)) and five values, the
            // first record takes three, and the second runs only 2(I5) for the other two.
            if (items[k].t == item::group) {
                tail.assign(items.begin() + static_cast<long>(k), items.end());
                break;
            }
        }
        if (tail.empty()) tail = items;
        while (!wr.done && wr.next < args.size()) {
            wr.endrec();
            wr.run(tail);
        }
    }
    // Closes the last record even if it is empty, so an empty layout still yields one newline.
    wr.endrec();
    return wr.out;
}

void write(int unit, std::string_view layout, const std::vector<arg>& args) {
    units::put(unit, format(layout, args));
}

std::string list(const std::vector<arg>& args) {
    if (args.empty()) return "\n";  // an empty list writes an empty record
    std::string rec = " ";
    bool prevtext = true;  // the leading blank stands before the first item
    bool first = true;
    for (const arg& a : args) {
        bool text = a.k == arg::text;
        // One blank separates items, except between two neighbouring texts, which run together.
        // With the width of 11 below, it makes up the 12 columns of an integer.
        if (!first && !(text && prevtext)) rec.push_back(' ');
        switch (a.k) {
            case arg::text: rec += a.sv; break;
            case arg::integer: rec += iw(a.iv, 11); break;
            case arg::logical: rec += a.iv ? "T" : "F"; break;
            case arg::real: {
                std::string s;
                std::string digits;
                int x = 0;
                if (std::isnan(a.rv) || std::isinf(a.rv)) {
                    s = rjust(std::isnan(a.rv) ? "NaN" : (a.rv < 0 ? "-Infinity" : "Infinity"), 25);
                } else {
                    if (a.rv != 0.0) sigdigits(a.rv, 17, digits, x);
                    // Same choice as in gwd_scaled, with 17 significant digits. F form is 20
                    // columns plus five blanks, so 1.5 (p = 1) gets 16 decimals; E form fills 25
                    // columns, so 1e20 (p = 21) prints as 1.0000000000000000E+020. Zero is given p
                    // = 1, as sigdigits is not called for it.
                    int p = a.rv == 0.0 ? 1 : x + 1;
                    if (p >= 0 && p <= 17) s = fwd_scaled(a.rv, 20, 17 - p, 0) + "     ";
                    else s = ewd_letter(a.rv, 25, 16, 1, 3, 'E');
                }
                rec += s;
                break;
            }
        }
        prevtext = text;
        first = false;
    }
    rec.push_back('\n');
    return rec;
}

void listw(int unit, const std::vector<arg>& args) { units::put(unit, list(args)); }

}  // namespace fmt
