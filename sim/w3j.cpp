// Wigner 3j symbols for integer angular momenta, and the parity sign.
#include <cmath>
#include <string>
#include <utility>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

// the table of scaled binomials is built on the first call that needs it
bool bnfirst = true;

constexpr double BNSCL = 1.0e-25;   // factor of every stored coefficient
constexpr double BNSCL3 = 1.0e75;   // restores a product of three of them

// Fills a packed Pascal triangle: row n holds n + 1 entries and ibnrow[n] is the 1-based index of
// its k = 0 entry, so rows 0 to 3 start at 1, 2, 4 and 7. Pascal's rule is linear, so the scale
// factor carries through the additions.
void bnbuild() {
    int next = 1;
    for (int n = 0; n < MXBINOM; ++n) {
        bincom.ibnrow[n] = next;
        for (int k = 0; k < n; ++k) {
            const int prev = bincom.ibnrow[n - 1];
            const double left = k > 0 ? bincom.bncf(prev + k - 1) : 0.0;
            bincom.bncf(next + k) = left + bincom.bncf(prev + k);
        }
        // The last entry, B(n,n) = 1, is set directly because row n - 1 has no entry at k = n.
        bincom.bncf(next + n) = BNSCL;
        next += n + 1;
    }
    bincom.bnscl = BNSCL;
    bincom.bnscl3 = BNSCL3;
    bincom.bnsqrt = std::sqrt(BNSCL3);
    bnfirst = false;
}

// B(n,k) x 1e-25
inline double bn(int n, int k) { return bincom.bncf(bincom.ibnrow[n] + k); }

// the closed forms for j2 = 0, 1, 2
double w3jsmall(int j1, int j2, int j3, int m1, int m2, int m3) {
    const double phase = ipar(j1 + j2 + j3);
    double f = 1.0;
    // A sign change of all three m multiplies the symbol by (-1)^(j1+j2+j3), as does the column
    // exchange below; together they leave m2 >= 0 and j1 <= j3.
    if (m2 < 0) {
        m1 = -m1;
        m2 = -m2;
        m3 = -m3;
        f *= phase;
    }
    if (j1 > j3) {
        std::swap(j1, j3);
        std::swap(m1, m3);
        f *= phase;
    }
    // The triangle rule checked by w3j limits k to 0..j2 and keeps the denominators d1 and d2
    // above zero.
    const int k = j3 - j1;
    const int mu = m2;
    const double j = j1;
    const double m = m3;
    const double a = j + m;
    const double b = j - m;
    const double y = 2.0 * j + k - 1.0;
    const double p = f * ipar(j1 - m3);

    if (j2 == 0) return p / std::sqrt(2.0 * j + 1.0);

    if (j2 == 1) {
        const double d1 = (y + 1.0) * (y + 2.0) * (y + 3.0);
        if (mu == 0) {
            if (k == 0) return p * 2.0 * m / std::sqrt(d1);
            // For (1 1 0; 0 0 0) the exchange gives j = 0, k = 1, y = 0 and d1 = 6, hence
            // -sqrt(2/6) = -0.577.
            return -p * std::sqrt(2.0 * (b + 1.0) * (a + 1.0) / d1);
        }
        if (k == 0) return p * std::sqrt(2.0 * b * (a + 1.0) / d1);
        return -p * std::sqrt(b * (b + 1.0) / d1);
    }

    const double d2 = y * (y + 1.0) * (y + 2.0) * (y + 3.0) * (y + 4.0);
    // With mu and k both in 0..2 the index is unique: mu = 1, k = 2 gives 5, and the default is mu
    // = k = 2.
    switch (mu * 3 + k) {
        case 0: return p * 2.0 * (3.0 * m * m - j * (j + 1.0)) / std::sqrt(d2);
        case 1: return -p * 2.0 * m * std::sqrt(6.0 * (a + 1.0) * (b + 1.0) / d2);
        case 2: return p * std::sqrt(6.0 * (a + 1.0) * (a + 2.0) * (b + 1.0) * (b + 2.0) / d2);
        case 3: return p * (2.0 * m + 1.0) * std::sqrt(6.0 * (a + 1.0) * b / d2);
        case 4: return -p * (4.0 * m + 2.0 * j + 4.0) * std::sqrt(b * (b + 1.0) / d2);
        case 5: return p * 2.0 * std::sqrt((a + 2.0) * b * (b + 1.0) * (b + 2.0) / d2);
        case 6: return p * std::sqrt(6.0 * (b - 1.0) * b * (a + 1.0) * (a + 2.0) / d2);
        case 7: return -p * 2.0 * std::sqrt((b - 1.0) * b * (b + 1.0) * (a + 2.0) / d2);
        default: return p * std::sqrt((b - 1.0) * b * (b + 1.0) * (b + 2.0) / d2);
    }
}

}  // namespace

// Holds for negative n too, since an odd negative n leaves remainder -1, not 0.
int ipar(int n) { return (n % 2 == 0) ? 1 : -1; }

double w3j(int j1, int j2, int j3, int m1, int m2, int m3) {
    // The size limit applies only when the table is used; its highest row is j1+j2+j3+1, which
    // must not exceed MXBINOM - 1.
    if (j1 < 0 || j2 < 0 || j3 < 0 || (j2 > 2 && j1 + j2 + j3 > MXBINOM - 2)) {
        std::string msg = fmt::list({"*** quantum nubers too large in w3j ***"});
        if (!msg.empty() && msg.back() == '\n') msg.pop_back();
        units::stop(msg);
    }

    if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(m3) > j3) return 0.0;
    if (m1 + m2 + m3 != 0) return 0.0;
    if (j3 > j1 + j2 || j2 > j1 + j3 || j1 > j2 + j3) return 0.0;

    if (j2 <= 2) return w3jsmall(j1, j2, j3, m1, m2, m3);

    // Racah's single sum with binomial coefficients, each scaled by 1e-25 so
    // that products of three stay within range up to j1+j2+j3 = 316
    if (bnfirst) bnbuild();
    const int jt = j1 + j2 + j3;
    // These bounds keep the lower index of all three binomials within its row.
    int kmin = 0;
    if (j2 - j3 - m1 > kmin) kmin = j2 - j3 - m1;
    if (j1 - j3 + m2 > kmin) kmin = j1 - j3 + m2;
    int kmax = j1 + j2 - j3;
    if (j1 - m1 < kmax) kmax = j1 - m1;
    if (j2 + m2 < kmax) kmax = j2 + m2;
    if (kmax < kmin) return 0.0;

    double sum = 0.0;
    for (int k = kmin; k <= kmax; ++k) {
        const double t = bn(j1 + j2 - j3, k) * bn(j1 - j2 + j3, j1 - m1 - k) *
                         bn(-j1 + j2 + j3, j2 + m2 - k) * BNSCL3;
        // Alternates the signs so that the kmax term ends up positive; the parity below therefore
        // includes kmax.
        sum = t - sum;
    }
    if (ipar(j1 + m1 + j2 - m2 + kmax) < 0) sum = -sum;
    if (sum == 0.0) return 0.0;

    // Scale factors cancel within each ratio; the three lone roots in the denominator leave
    // 1e37.5, which bnsqrt removes.
    return sum * std::sqrt(bn(jt, -j1 + j2 + j3) / bn(jt, j1 + m1)) /
           std::sqrt(bn(jt - j1 - m1, j2 + m2)) *
           std::sqrt(bn(2 * j1, j1 - j2 + j3) / bn(jt, j1 - m1)) /
           std::sqrt(bn(jt - j1 + m1, j2 - m2)) / std::sqrt(bn(jt + 1, 1)) / bincom.bnsqrt;
}
