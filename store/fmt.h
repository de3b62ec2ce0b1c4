// Fortran output layouts. A layout is the parenthesised edit-descriptor list
// of a Fortran FORMAT: "text" literals, nX, Tn, /, Aw, Iw[.m], Fw.d, Ew.d,
// [k]P scale, Gw.d, Lw, repeat counts k(...) and format reversion. Values
// are consumed in order; output stops at the first data descriptor for which
// no value is left. list() renders a list-directed (free-format) record as
// gfortran writes it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fmt {

struct arg {
    enum kind { integer, real, text, logical } k;
    long long iv = 0;
    double rv = 0.0;
    std::string sv;
    arg(int v) : k(integer), iv(v) {}
    arg(long v) : k(integer), iv(v) {}
    arg(long long v) : k(integer), iv(v) {}
    arg(double v) : k(real), rv(v) {}
    arg(float v) : k(real), rv(static_cast<double>(static_cast<float>(v))) {}
    arg(const char* v) : k(text), sv(v) {}
    arg(std::string v) : k(text), sv(std::move(v)) {}
    arg(std::string_view v) : k(text), sv(v) {}
    static arg boolean(bool v) {
        arg a(0);
        a.k = logical;
        a.iv = v ? 1 : 0;
        return a;
    }
};

// The records a layout produces from the values, each ended by '\n'.
std::string format(std::string_view layout, const std::vector<arg>& args);
inline std::string format(std::string_view layout, std::initializer_list<arg> args) {
    return format(layout, std::vector<arg>(args));
}

// Formats and writes to a unit (units.h).
void write(int unit, std::string_view layout, const std::vector<arg>& args);
inline void write(int unit, std::string_view layout, std::initializer_list<arg> args = {}) {
    write(unit, layout, std::vector<arg>(args));
}

// One list-directed record as gfortran prints it (leading blank, integers
// in width 12, reals in the G-like form of width 25, texts as they stand),
// ended by '\n'.
std::string list(const std::vector<arg>& args);
inline std::string list(std::initializer_list<arg> args) { return list(std::vector<arg>(args)); }
void listw(int unit, const std::vector<arg>& args);
inline void listw(int unit, std::initializer_list<arg> args) { listw(unit, std::vector<arg>(args)); }

// Single edit descriptors, for building lines piecewise.
std::string iw(long long v, int w, int m = -1);
std::string fwd(double v, int w, int d);
std::string ewd(double v, int w, int d, int scale = 0, int e = 2);
std::string gwd(double v, int w, int d);

}  // namespace fmt
