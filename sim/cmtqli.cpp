// Eigenvalues of a complex-symmetric tridiagonal matrix by the QL method with
// implicit shifts, in complex arithmetic with unconjugated (complex-orthogonal)
// rotations. Only the first row of the eigenvector matrix is carried, which is
// all the Lanczos weights need.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "sim/sim.h"

namespace {

double abs_ub(cplx a) { return std::fabs(a.real()) + std::fabs(a.imag()); }
double abs_lb(cplx a) { return std::max(std::fabs(a.real()), std::fabs(a.imag())); }

// The principal square root of 1 + q^2 for |q| <= 1, the only roots the
// rotations and shifts take: the modulus is at most 2, so it is formed
// without the scaling of the library's general square root.
cplx root1(cplx q) {
    const cplx z = 1.0 + q * q;
    const double x = z.real(), y = z.imag();
    const double r = std::sqrt(x * x + y * y);
    if (r == 0.0) return cplx(0.0, 0.0);
    if (x >= 0.0) {
        const double t = std::sqrt(0.5 * (r + x));
        return cplx(t, y / (2.0 * t));
    }
    const double t = std::sqrt(0.5 * (r - x));
    return cplx(std::fabs(y) / (2.0 * t), std::copysign(t, y));
}

}  // namespace

void cmtqli(int n, cplx* d, cplx* e, cplx* z, int iflag, int& ierr) {
    // 1-based views of the caller's arrays
    auto D = [d](int k) -> cplx& { return d[k - 1]; };
    auto E = [e](int k) -> cplx& { return e[k - 1]; };
    auto Z = [z](int k) -> cplx& { return z[k - 1]; };
    const cplx one(1.0, 0.0);

    ierr = 0;
    if (n < 1) return;
    Z(1) = one;
    for (int k = 2; k <= n; ++k) Z(k) = cplx(0.0, 0.0);
    if (n == 1) return;
    E(n) = cplx(0.0, 0.0);

    for (int l = 1; l <= n; ++l) {
        int sweeps = 0;
        for (;;) {
            int m = l;
            for (; m <= n - 1; ++m) {
                // settle the test on bounds of the moduli where they suffice
                if (abs_ub(E(m)) <= RNDOFF * (abs_lb(D(m)) + abs_lb(D(m + 1)))) break;
                if (abs_lb(E(m)) > RNDOFF * (abs_ub(D(m)) + abs_ub(D(m + 1)))) continue;
                if (abs_le(E(m), RNDOFF * (std::abs(D(m)) + std::abs(D(m + 1))))) break;
            }
            if (m == l) break;
            if (sweeps == 100) {
                ierr = l;
                return;
            }
            ++sweeps;

            // shift from the leading 2x2 block
            cplx g;
            const cplx h = (D(l + 1) - D(l)) / 2.0;
            if (abs_lt(E(l), h)) {
                const cplx q = E(l) / h;
                const cplx w = root1(q);
                if (!abs_lt(one + w, one - w))
                    g = D(m) - D(l) + E(l) * q / (one + w);
                else
                    g = D(m) - D(l) + E(l) * q / (one - w);
            } else {
                const cplx q = h / E(l);
                const cplx w = root1(q);
                if (!abs_lt(q + w, q - w))
                    g = D(m) - D(l) + E(l) / (q + w);
                else
                    g = D(m) - D(l) + E(l) / (q - w);
            }

            // rotation signs of the classical implicit QL (c from 1, b = c e,
            // g = c r - b): the first-row update then follows exactly the
            // rotations applied to d and e, so the weights belong to their
            // eigenvalues in every step of a sweep
            cplx sn = one, cs = one, p(0.0, 0.0);
            for (int i = m - 1; i >= l; --i) {
                const cplx f = sn * E(i);
                const cplx b = cs * E(i);
                const bool byf = abs_lt(g, f);
                const cplx q = byf ? g / f : f / g;
                const cplx w = root1(q);
                // f^2 + g^2 near zero with f, g not small: no complex-orthogonal rotation
                if (abs_le(w, 3.0e-13 * std::sqrt(1.0 + std::norm(q)))) {
                    ierr = -l;
                    return;
                }
                if (byf) {
                    E(i + 1) = f * w;
                    sn = one / w;
                    cs = sn * q;
                } else {
                    E(i + 1) = g * w;
                    cs = one / w;
                    sn = cs * q;
                }
                g = D(i + 1) - p;
                const cplx r = sn * (D(i) - g) + 2.0 * cs * b;
                p = sn * r;
                D(i + 1) = g + p;
                g = cs * r - b;

                cplx zi1 = sn * Z(i) + cs * Z(i + 1);
                cplx zi = cs * Z(i) - sn * Z(i + 1);
                if (abs_lt(zi1, RNDOFF)) zi1 = cplx(0.0, 0.0);
                if (abs_lt(zi, RNDOFF)) zi = cplx(0.0, 0.0);
                Z(i + 1) = zi1;
                Z(i) = zi;
            }
            D(l) -= p;
            E(l) = g;
            E(m) = cplx(0.0, 0.0);
        }
    }

    // weights: unconjugated squares of the first components
    for (int k = 1; k <= n; ++k) Z(k) = Z(k) * Z(k);

    // exchange sort; entry i is compared in its current state. The keys
    // (moduli) are formed once and travel with their entries.
    static std::vector<double> key;
    if (static_cast<int>(key.size()) < n + 1) key.resize(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) key[k] = std::abs(iflag == 0 ? D(k) : Z(k));
    for (int i = 1; i <= n - 1; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const bool swap = (iflag == 0) ? key[j] < key[i] : key[j] > key[i];
            if (swap) {
                std::swap(D(i), D(j));
                std::swap(Z(i), Z(j));
                std::swap(key[i], key[j]);
            }
        }
    }
}
