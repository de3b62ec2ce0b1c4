// The rank-2 Wigner rotation matrix D(K,M) for Euler angles in degrees.
#include <cmath>
#include <numbers>

#include "sim/sim.h"

namespace {

// cosine and sine of an angle in degrees, exact at 0, 90 and 180 so that
// untilted and perpendicular frames give exact zeros
void cosdeg(double x, double& c, double& s) {
    if (std::abs(x) < RNDOFF) {
        c = 1.0;
        s = 0.0;
    } else if (std::abs(180.0 - x) < RNDOFF) {
        c = -1.0;
        s = 0.0;
    } else if (std::abs(90.0 - x) < RNDOFF) {
        c = 0.0;
        s = 1.0;
    } else {
        const double y = x * std::numbers::pi / 180.0;
        c = std::cos(y);
        s = std::sin(y);
    }
}

}  // namespace

// d2(K+3, M+3) = exp(-i K alpha) d(K,M)(beta) exp(-i M gamma)
void cd2km(farr2<cplx, 5, 5>& d2, double alpha, double beta, double gamma) {
    double u, v;
    cosdeg(beta, u, v);
    const double s6 = std::sqrt(6.0);
    double d[5][5];  // reduced matrix, d[K+2][M+2]
    auto at = [&d](int k, int m) -> double& { return d[k + 2][m + 2]; };

    at(2, 2) = at(-2, -2) = ((1.0 + u) / 2.0) * ((1.0 + u) / 2.0);
    at(2, -2) = at(-2, 2) = ((1.0 - u) / 2.0) * ((1.0 - u) / 2.0);
    at(2, 1) = at(-1, -2) = -(1.0 + u) * v / 2.0;
    at(1, 2) = at(-2, -1) = (1.0 + u) * v / 2.0;
    at(2, -1) = at(1, -2) = -(1.0 - u) * v / 2.0;
    at(-1, 2) = at(-2, 1) = (1.0 - u) * v / 2.0;
    at(2, 0) = at(0, 2) = at(-2, 0) = at(0, -2) = (s6 / 4.0) * v * v;
    at(1, 1) = at(-1, -1) = (2.0 * u - 1.0) * (1.0 + u) / 2.0;
    at(1, -1) = at(-1, 1) = (2.0 * u + 1.0) * (1.0 - u) / 2.0;
    at(1, 0) = at(0, -1) = -(s6 / 2.0) * v * u;
    at(0, 1) = at(-1, 0) = (s6 / 2.0) * v * u;
    at(0, 0) = (3.0 * u * u - 1.0) / 2.0;

    const bool real = std::abs(alpha) <= RNDOFF && std::abs(gamma) <= RNDOFF;
    for (int m = -2; m <= 2; ++m) {
        for (int k = -2; k <= 2; ++k) {
            const double dkm = at(k, m);
            if (real) {
                d2(k + 3, m + 3) = cplx(dkm, 0.0);
            } else {
                double cp, sp;
                cosdeg(k * alpha + m * gamma, cp, sp);
                d2(k + 3, m + 3) = cplx(dkm * cp, -dkm * sp);
            }
        }
    }
}
