// The transform of the engine written out as a direct discrete Fourier
// transform: the reference of the transform and spectrum tests.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tref {

using cvec = std::vector<std::complex<double>>;

inline cvec dft(const cvec& x) {
    const int n = static_cast<int>(x.size());
    cvec y(n);
    for (int p = 0; p < n; ++p) {
        std::complex<double> s(0.0, 0.0);
        for (int q = 0; q < n; ++q) s += x[q] * std::polar(1.0, -2.0 * std::numbers::pi * p * q / n);
        y[p] = s;
    }
    return y;
}

// one line as convft transforms it: halve time zero, transform, centre
inline cvec refline(cvec x) {
    x[0] *= 0.5;
    cvec y = dft(x);
    const std::size_t h = y.size() / 2;
    cvec z(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) z[i] = y[(i + h) % y.size()];
    return z;
}

// rows (along l) first, then columns (along k); x(k, l) at k + n1 l
inline cvec ref2d(cvec x, int n1, int n2) {
    for (int k = 0; k < n1; ++k) {
        cvec row(n2);
        for (int l = 0; l < n2; ++l) row[l] = x[k + n1 * l];
        row = refline(row);
        for (int l = 0; l < n2; ++l) x[k + n1 * l] = row[l];
    }
    for (int l = 0; l < n2; ++l) {
        cvec col(x.begin() + n1 * l, x.begin() + n1 * (l + 1));
        col = refline(col);
        std::copy(col.begin(), col.end(), x.begin() + n1 * l);
    }
    return x;
}

}  // namespace tref
