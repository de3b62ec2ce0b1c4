// The benchmark tables go to their own unit, on the real standard output;
// the program's own messages (unit 6) are sent to /dev/null meanwhile.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/units.h"

constexpr int TABLE = 2;

inline std::FILE* tablef() { return units::file(TABLE); }

// one command line through its handler, as typed
inline void command(void (*handler)(line80&), const std::string& text) {
    line80 line;
    line.set(text);
    handler(line);
}

// The matrix now in the sparse store as a dense n x n array, column by column.
inline std::vector<cplx> densify(int n) {
    std::vector<cplx> a(static_cast<std::size_t>(n) * n);
    auto at = [&](int i, int j) -> cplx& { return a[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; };
    for (int i = 1; i <= n; ++i) {
        at(i, i) = scmat.smdiag(i);
        for (int k = scmat.smrowi(i); k < scmat.smrowi(i + 1); ++k) {
            const cplx v(0.0, scmat.smval(k));
            at(i, scmat.smcol(k)) += v;
            at(scmat.smcol(k), i) += v;
        }
        for (int t = scmat.smrowr(i); t < scmat.smrowr(i + 1); ++t) {
            const int p = MXSMEL + 1 - t;
            const cplx v(scmat.smval(p), 0.0);
            at(i, scmat.smcol(p)) += v;
            at(scmat.smcol(p), i) += v;
        }
    }
    return a;
}
