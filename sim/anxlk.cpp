// Expansion coefficients, in D(L,0,K) of the molecular orientation, of the
// orientation-dependent term that the orienting potential adds to the
// rotational-diffusion operator.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/sim.h"

namespace {

// potential coefficient V(L,K); V(L,-K) = V(L,K)
double vpot(int l, int k) {
    // L and K are even, so halving gives consecutive table positions: V(4,-2) is read from
    // cpot(3,2).
    k = std::abs(k);
    return eprprm.cpot(l / 2 + 1, k / 2 + 1);
}

// The cast makes the whole product run in double, so large factors cannot overflow int.
double sqrtprod(int a, int b, int c, int d) {
    return std::sqrt(static_cast<double>(a) * b * c * d);
}

}  // namespace

// rp, rm, rz: perpendicular, rhombic and parallel rates in gauss
void anxlk(double rp, double rm, double rz) {
    auto& x = eprprm.anxtab;
    for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l) x(l, k) = 0.0;
    // Returning after the clearing leaves zeros rather than the coefficients of an earlier call.
    if (eprprm.potfl == 0) return;

    const int lpot = eprprm.lpot;
    const int kpot = eprprm.kpot;

    for (int l = 0; l <= 2 * lpot; l += 2) {
        // Two K values up to kpot add to 2 kpot, and the rhombic term shifts the sum by 2 more; K
        // cannot exceed L.
        const int kmax = std::min(2 * kpot + 2, l);
        for (int k = 0; k <= kmax; k += 2) {
            // first-order part
            double f = (k * k * rz + (l * (l + 1) - k * k) * rp) * vpot(l, k);
            if (k + 2 <= l && k + 2 <= kpot)
                f += rm * vpot(l, k + 2) * sqrtprod(l - k - 1, l - k, l + k + 1, l + k + 2);
            // For K = 0, vpot folds -2 back to 2, so with kpot of at least 2 this repeats the term
            // above.
            f += rm * vpot(l, k - 2) * sqrtprod(l - k + 1, l - k + 2, l + k, l + k - 1);
            double xlk = -f / 2.0;

            // second-order part
            double s = 0.0;
            for (int l1 = 0; l1 <= lpot; l1 += 2) {
                for (int l2 = 0; l2 <= lpot; l2 += 2) {
                    if (l1 + l2 < l) continue;
                    const double w0 = w3j(l1, l, l2, 0, 0, 0);
                    const int k1m = std::min(kpot, l1);
                    for (int k1 = -k1m; k1 <= k1m; k1 += 2) {
                        // k2 may differ from k - k1 only by -2, 0 or 2, the three cases below.
                        // With k = 2 and k1 = 0 that is 0, 2 and 4, cut to the limits kpot and l2.
                        const int k2lo = std::max({-kpot, -l2, k - k1 - 2});
                        const int k2hi = std::min({kpot, l2, k - k1 + 2});
                        for (int k2 = k2lo; k2 <= k2hi; k2 += 2) {
                            double t = 0.0;
                            if (k2 == k - k1 - 2) {
                                // Raising both projections makes them sum to k, as the 3j symbol
                                // requires: k = 2 and k1 = k2 = 0 give 1 - 2 + 1 = 0. The guard
                                // skips a projection larger than its rank, such as 1 for l1 = 0.
                                if (l1 >= std::abs(k1 + 1) && l2 >= std::abs(k2 + 1))
                                    t = rm * w3j(l1, l, l2, k1 + 1, -k, k2 + 1) *
                                        sqrtprod(l1 - k1, l1 + k1 + 1, l2 - k2, l2 + k2 + 1);
                            } else if (k2 == k - k1 + 2) {
                                if (l1 >= std::abs(k1 - 1) && l2 >= std::abs(k2 - 1))
                                    t = rm * w3j(l1, l, l2, k1 - 1, -k, k2 - 1) *
                                        sqrtprod(l1 + k1, l1 - k1 + 1, l2 + k2, l2 - k2 + 1);
                            } else if (k2 == k - k1) {
                                if (l1 >= std::abs(k1 + 1) && l2 >= std::abs(k2 - 1))
                                    t = rp * w3j(l1, l, l2, k1 + 1, -k, k2 - 1) *
                                        sqrtprod(l1 - k1, l1 + k1 + 1, l2 + k2, l2 - k2 + 1);
                                if (std::abs(k2) <= l2)
                                    t += rz * k1 * k2 * w3j(l1, l, l2, k1, -k, k2);
                            }
                            s += vpot(l1, k1) * vpot(l2, k2) * w0 * t;
                        }
                    }
                }
            }
            x(l / 2 + 1, k / 2 + 1) = xlk - (2 * l + 1) / 4.0 * s;
        }
    }

    // Round-off residues become exact zeros; positions with K above L were not filled and are zero
    // already.
    for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l)
            if (std::abs(x(l, k)) < RNDOFF) x(l, k) = 0.0;
}
