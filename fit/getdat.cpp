// Reading a measured two-dimensional spectrum file onto the calculation grid
// of its data set, and the natural cubic spline that interpolates it.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fit/fit.h"
#include "store/units.h"

namespace {

constexpr int LDW = MXAXIS;  // leading dimension of the two-dimensional work areas
constexpr int FW = 10;       // width of every field of the file
constexpr int NPL = 8;       // value fields per record
constexpr std::size_t RECLEN = FW * NPL;  // what a record holds; the rest is passed over

bool isdig(char c) { return c >= '0' && c <= '9'; }

// Field col..col+w-1 (from 1) of a record without its blanks; a record shorter
// than the field is blank beyond its end. False when the field lies wholly
// beyond the end of the record (a value that is not there at all).
bool field(const std::string& rec, int col, int w, std::string& out) {
    out.clear();
    if (static_cast<int>(rec.size()) < col) return false;
    for (int k = col; k < col + w && k <= static_cast<int>(rec.size()); ++k)
        if (rec[k - 1] != ' ') out.push_back(rec[k - 1]);
    return true;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Half the last digit that an e10.4 field keeps of v (four significant
// digits): how far a header value written by the layout may lie from the
// value it stands for.
double halfdigit(double v) {
    const double a = std::fabs(v);
    if (!(a > 0.0) || !std::isfinite(a)) return 0.0;
    int e = static_cast<int>(std::floor(std::log10(a))) + 1;  // 10**(e-1) <= a < 10**e
    if (std::pow(10.0, e - 1) > a) --e;
    else if (std::pow(10.0, e) <= a) ++e;
    // a little more than half, for a value that lay on the rounding boundary
    return 0.5 * std::pow(10.0, e - 4) * (1.0 + 1.0e-9);
}

// A header value agrees with the grid value when it lies within 0.001 MHz
// of it or within the rounding of the layout that wrote it.
bool agrees(double grid, double header) {
    return std::fabs(grid - header) <= std::fmax(0.001, halfdigit(grid));
}

}  // namespace

bool rdifld(std::string_view f, int& val) {
    std::string s;
    for (char c : f)
        if (c != ' ') s.push_back(c);
    if (s.empty()) {
        val = 0;
        return true;
    }
    std::size_t p = 0;
    bool neg = false;
    if (s[p] == '+' || s[p] == '-') neg = s[p++] == '-';
    if (p == s.size()) return false;
    long long v = 0;
    for (; p < s.size(); ++p) {
        if (!isdig(s[p])) return false;
        v = v * 10 + (s[p] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    val = static_cast<int>(v);
    return true;
}

bool rdefld(std::string_view f, int d, double& val) {
    std::string s;
    for (char c : f)
        if (c != ' ') s.push_back(c);
    if (s.empty()) {
        val = 0.0;
        return true;
    }
    std::size_t p = 0;
    bool neg = false;
    if (s[p] == '+' || s[p] == '-') neg = s[p++] == '-';
    std::string digits;
    bool point = false;
    int ndec = 0;
    for (; p < s.size(); ++p) {
        if (isdig(s[p])) {
            digits.push_back(s[p]);
            if (point) ++ndec;
        } else if (s[p] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // the exponent: a letter E, D or Q with an optional sign, or a sign alone
    long exp = 0;
    if (p < s.size()) {
        char c = s[p];
        bool eneg = false;
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
            ++p;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) eneg = s[p++] == '-';
        } else if (c == '+' || c == '-') {
            eneg = c == '-';
            ++p;
        } else {
            return false;
        }
        if (p == s.size() || !isdig(s[p])) return false;
        for (; p < s.size(); ++p) {
            if (!isdig(s[p])) return false;
            if (exp < 100000) exp = exp * 10 + (s[p] - '0');
        }
        if (eneg) exp = -exp;
    }
    if (digits.empty()) {
        val = neg ? -0.0 : 0.0;
        return true;
    }
    long scale = point ? -ndec : -d;
    std::string num = (neg ? "-" : "") + digits + "e" + std::to_string(exp + scale);
    double v = std::strtod(num.c_str(), nullptr);
    // a value too large for the machine is refused rather than kept as infinity
    if (!std::isfinite(v)) return false;
    val = v;
    return true;
}

void ncspln(const double* x, const double* y, int n, double* y2) {
    static double u[576];
    if (n < 1) return;
    if (n > 576) units::stop(" *** ncspln: more than 576 spline points ***");
    y2[0] = 0.0;
    u[0] = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        double sig = (x[i - 1] - x[i - 2]) / (x[i] - x[i - 2]);
        double p = sig * y2[i - 2] + 2.0;
        y2[i - 1] = (sig - 1.0) / p;
        u[i - 1] = (6.0 * ((y[i] - y[i - 1]) / (x[i] - x[i - 1]) - (y[i - 1] - y[i - 2]) / (x[i - 1] - x[i - 2])) /
                        (x[i] - x[i - 2]) -
                    sig * u[i - 2]) /
                   p;
    }
    y2[n - 1] = 0.0;
    for (int k = n - 1; k >= 1; --k) y2[k - 1] = y2[k - 1] * y2[k] + u[k - 1];
}

void splnay(const double* xa, const double* ya, const double* y2a, int n, double x0, double dx, int m,
            double* y, double slack) {
    if (m < 1) return;
    if (n < 2) {
        // a single abscissa gives a constant
        for (int l = 0; l < m; ++l) y[l] = n == 1 ? ya[0] : 0.0;
        return;
    }
    if (x0 < xa[0] - slack || x0 + (m - 1) * dx > xa[n - 1] + slack) tpause("SPLNAY: Bad interpolated X range.");
    // the points increase, so the interval search only moves forward
    int klo = 1;
    int khi = 2;
    double x = x0 - dx;
    for (int l = 1; l <= m; ++l) {
        x += dx;
        while (x > xa[khi - 1] && khi < n) {
            klo = khi;
            khi = khi + 1;
        }
        double h = xa[khi - 1] - xa[klo - 1];
        if (h == 0.0) tpause("SPLNAY: Bad XA input.");
        double a = (xa[khi - 1] - x) / h;
        double b = (x - xa[klo - 1]) / h;
        y[l - 1] = a * ya[klo - 1] + b * ya[khi - 1] +
                   ((a * a * a - a) * y2a[klo - 1] + (b * b * b - b) * y2a[khi - 1]) * (h * h) / 6.0;
    }
}

int cwrow(int npt1, int npt2, int iexp, int icomb, double stept1, double stept2, int* pos) {
    const int n1 = npt1, n2 = npt2;
    if (n1 < 1 || n2 < 1 || n1 > MXAXIS || n2 > MXAXIS) return 0;
    const double f1c = -500.0 / stept1;
    const double d1 = 1000.0 / (n1 * stept1);
    const double f2c = -500.0 / stept2;
    const double d2 = 1000.0 / (n2 * stept2);
    auto at = [&](int i, int j) { return (i - 1) + n1 * (j - 1); };
    if (iexp == 2 || iexp == 4 || iexp == 5) {
        // the f1 row nearest to zero frequency; on a tie the non-negative one
        int r = 0;
        for (int i = 1; i <= n1 && r == 0; ++i)
            if (f1c + (i - 1) * d1 >= 0.0) r = i;
        if (r == 0) {
            r = n1;
        } else if (r > 1 && f1c + (r - 1) * d1 > -(f1c + (r - 2) * d1)) {
            r = r - 1;
        }
        if (pos)
            for (int j = 1; j <= n2; ++j) pos[j - 1] = at(r, j);
        return n2;
    }
    if (iexp == 1 || iexp == 3) {
        if (n1 != n2 || std::fabs(d1 - d2) > 0.001 || std::fabs(f1c - f2c) > 0.001) return -4;
        if (pos) {
            if (icomb == 1) {
                for (int j = 1; j <= n2; ++j) pos[j - 1] = at(j, j);
            } else {
                // the partner of the first f2 point lies off the grid
                pos[0] = -1;
                for (int j = 2; j <= n2; ++j) pos[j - 1] = at(n2 - j + 2, j);
            }
        }
        return n2;
    }
    // a one-period spectrum is its own row, along f1
    if (iexp <= 0) {
        if (pos)
            for (int i = 1; i <= n1; ++i) pos[i - 1] = at(i, 1);
        return n1;
    }
    return 0;
}

int getdat(const fchar<40>& name, int npt1, int npt2, int iexp, int icomb, double stept1, double stept2,
           double& fmax, double* out, double* cw, double* xabsc, double* tdiag, double* toffd, double* cgt,
           double* lanvec, double* zprod, int lunit) {
    (void)toffd;  // the file rows are kept contiguous, so no row copy is needed
    (void)lunit;  // the reader prints nothing
    // the column of f1 values at one f2 target
    static double tmp3[MXAXIS];

    std::string fname(name.c, 30);
    fname.erase(fname.find_last_not_of(' ') + 1);
    if (!units::open(9, fname, units::mode::read)) return -1;
    auto fail = [](int code) {
        units::close(9);
        return code;
    };

    std::string rec, f;
    int na = 0, nb = 0;
    if (!units::getline(9, rec, RECLEN)) return fail(-1);
    if (!units::getline(9, rec, RECLEN) || !field(rec, 1, FW, f) || !rdifld(f, na)) return fail(-1);
    if (!units::getline(9, rec, RECLEN) || !field(rec, 1, FW, f) || !rdifld(f, nb)) return fail(-1);
    double q[7];
    if (!units::getline(9, rec, RECLEN)) return fail(-1);
    for (int k = 1; k <= 6; ++k)
        if (!field(rec, 1 + (k - 1) * FW, FW, f) || !rdefld(f, 4, q[k])) return fail(-1);
    fmax = q[6];
    if (na > MXAXIS || nb > MXAXIS) return fail(-2);
    // an axis needs a point, and a rising abscissa when it has more than one
    if (na < 1 || nb < 1) return fail(-1);
    if ((na > 1 && !(q[2] > 0.0)) || (nb > 1 && !(q[4] > 0.0))) return fail(-1);

    // the values, f1 index fastest, eight fields to a record; row i of the file
    // (f1 index i) is kept contiguous along f2 in the work area
    auto val = [&](int i, int j) -> double& { return lanvec[(j - 1) + LDW * (i - 1)]; };
    const int nval = na * nb;
    int k = 0;
    int used = NPL;  // fields used of the current record
    while (k < nval) {
        if (used == NPL) {
            if (!units::getline(9, rec, RECLEN)) return fail(-1);
            used = 0;
        }
        double v;
        if (!field(rec, 1 + used * FW, FW, f) || !rdefld(f, 4, v)) return fail(-1);
        val(k % nb + 1, k / nb + 1) = v;
        ++used;
        ++k;
    }
    // values beyond the counts mean the counts are wrong
    if (used < NPL && static_cast<int>(rec.size()) > used * FW &&
        !blank(std::string_view(rec).substr(used * FW, (NPL - used) * FW)))
        return fail(-1);
    while (units::getline(9, rec, RECLEN))
        if (!blank(rec)) return fail(-1);
    units::close(9);

    // the calculation grid must be one the data can cover
    if (npt1 < 1 || npt2 < 1 || npt1 > MXAXIS || npt2 > MXAXIS) return -2;
    if (!(stept1 > 0.0) || !(stept2 > 0.0) || !std::isfinite(stept1) || !std::isfinite(stept2)) return -3;
    const int n1 = npt1, n2 = npt2;
    const double f1c = -500.0 / stept1;
    const double d1 = 1000.0 / (n1 * stept1);
    const double f2c = -500.0 / stept2;
    const double d2 = 1000.0 / (n2 * stept2);

    if (q[3] - f1c > 1.0 || q[1] - f2c > 1.0) return -3;

    auto res = [&](int i, int j) -> double& { return out[(i - 1) + n1 * (j - 1)]; };
    bool same = nb == n1 && na == n2 && agrees(f1c, q[3]) && agrees(f2c, q[1]) && (n1 == 1 || agrees(d1, q[4])) &&
                (n2 == 1 || agrees(d2, q[2]));
    if (same) {
        for (int j = 1; j <= n2; ++j)
            for (int i = 1; i <= n1; ++i) res(i, j) = val(i, j);
    } else {
        // a spline needs two abscissae on each axis of the file
        if (na < 2 || nb < 2) return -3;
        for (int i = 1; i <= nb; ++i) xabsc[i - 1] = q[3] + (i - 1) * q[4];
        for (int j = 1; j <= na; ++j) tdiag[j - 1] = q[1] + (j - 1) * q[2];
        // second derivatives along f2 of every f1 row
        for (int i = 1; i <= nb; ++i) ncspln(tdiag, &val(i, 1), na, &zprod[LDW * (i - 1)]);
        // the file's abscissae are known only to the rounding of its header:
        // a target beyond them by no more than that is inside the file
        const double slack2 = halfdigit(q[1]) + (na - 1) * halfdigit(q[2]);
        const double slack1 = halfdigit(q[3]) + (nb - 1) * halfdigit(q[4]);
        for (int kk = 1; kk <= n2; ++kk) {
            double x2 = f2c + (kk - 1) * d2;
            for (int i = 1; i <= nb; ++i)
                splnay(tdiag, &val(i, 1), &zprod[LDW * (i - 1)], na, x2, d2, 1, &tmp3[i - 1], slack2);
            ncspln(xabsc, tmp3, nb, cgt);
            splnay(xabsc, tmp3, cgt, nb, f1c, d1, n1, &res(1, kk), slack1);
        }
    }

    // the cw-equivalent row
    static int pos[MXAXIS];
    const int ncw = cwrow(n1, n2, iexp, icomb, stept1, stept2, pos);
    if (ncw < 0) return ncw;
    for (int j = 0; j < ncw; ++j) cw[j] = pos[j] < 0 ? 0.0 : out[pos[j]];
    return 0;
}
