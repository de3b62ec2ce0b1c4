// The mirror symmetry of a Liouville space that some director tilts give
// (a perpendicular director: PSI 90). In the off-diagonal space exchanging the
// nuclear transition pI with -pI, in the diagonal space exchanging M with -M,
// with a sign for each row, then maps the matrix onto itself and keeps the
// starting vector, so the Krylov space of a run lies in the mirror's even
// part. The rounding of each step does not: it leaks into the odd part, the
// run picks that up once the even part is converged, and from then on its
// pairs follow the rounding (mixing spectra of a perpendicular director jumped
// by up to 8e-3 of the peak between parameter values 1e-5 apart, and by 5e-3
// between C20 values 1e-6 apart through the diagonal space). With the mirror
// found, each residual of an orthogonalised run is made even again.
//
// The mirror is taken only where it holds to rounding: the same diagonal in
// mirrored rows, every stored element matched by its mirror image up to the
// sign of the two rows, and the starting vector even. The elements of M and
// -M in the diagonal space are formed by different operations and agree only
// to their last digits, and that space's starting vector is calculated from
// the off-diagonal pairs, so both are compared to 1e-12 and 1e-13 of their
// size; a tilt off the perpendicular breaks the mirror by far more.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "sim/sim.h"

mirror_state mirror;
mirror_state qpart;
part_space part;

namespace {

using entries = std::vector<std::pair<int, cplx>>;

// a mirrored element matches to this share of its size, a mirrored element of
// the starting vector to this share of its largest element
constexpr double ELTOL = 1.0e-12;
constexpr double BTOL = 1.0e-13;

// x and y the same matrix element to rounding
bool same(cplx x, cplx y) { return std::abs(x - y) <= ELTOL * std::max(std::abs(x), std::abs(y)); }

// the stored matrix by rows, both triangles, columns in increasing order
// (0-based rows and columns; an imaginary and a real part of one element
// become one entry)
std::vector<entries> rows_of(int n) {
    std::vector<entries> out(static_cast<std::size_t>(n));
    auto add = [&out](int j, int q, cplx v) {
        out[j - 1].emplace_back(q - 1, v);
        out[q - 1].emplace_back(j - 1, v);
    };
    for (int j = 1; j <= n; ++j) {
        for (int k = scmat.smrowi(j); k < scmat.smrowi(j + 1); ++k) add(j, scmat.smcol(k), cplx(0.0, scmat.smval(k)));
        for (int t = scmat.smrowr(j); t < scmat.smrowr(j + 1); ++t) {
            const int u = MXSMEL + 1 - t;
            add(j, scmat.smcol(u), cplx(scmat.smval(u), 0.0));
        }
    }
    for (entries& row : out) {
        std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::size_t w = 0;
        for (std::size_t r = 0; r < row.size(); ++r) {
            if (w > 0 && row[w - 1].first == row[r].first)
                row[w - 1].second += row[r].second;
            else
                row[w++] = row[r];
        }
        row.resize(w);
    }
    return out;
}

const cplx* find(const entries& row, int col) {
    const auto it = std::lower_bound(row.begin(), row.end(), col,
                                     [](const std::pair<int, cplx>& e, int c) { return e.first < c; });
    return it != row.end() && it->first == col ? &it->second : nullptr;
}

// The signed exchange that negates quantum number col (1-based) of every row,
// where it maps the stored matrix onto itself to rounding: each row's image
// in perm and a sign per row. With a starting vector, each coupled component
// takes its sign from it, and the exchange counts only if the vector is even
// under it; without one, the first row of each component has sign +1.
bool exchange(bool offdiag, int n, int col, const cplx* stv, std::vector<int>& perm, std::vector<int>& sign) {
    if (n <= 0 || n > MXDIM) return false;
    auto qn = [offdiag](int i, int c) { return offdiag ? indexo.qno(i + 1, c) : indexd.qnd(i + 1, c); };
    // rows sorted by their quantum numbers, to find each row's image
    using key = std::array<int, 8>;
    std::vector<std::pair<key, int>> index(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int c = 1; c <= 8; ++c) index[i].first[c - 1] = qn(i, c);
        index[i].second = i;
    }
    std::sort(index.begin(), index.end());
    // the image row: the quantum number negated, the rest the same; a row
    // without one is its own image
    perm.assign(static_cast<std::size_t>(n), 0);
    bool moves = false;
    for (int i = 0; i < n; ++i) {
        key k;
        for (int c = 1; c <= 8; ++c) k[c - 1] = qn(i, c);
        k[col - 1] = -k[col - 1];
        const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(k, -1));
        perm[i] = it != index.end() && it->first == k ? it->second : i;
        moves = moves || perm[i] != i;
    }
    if (!moves) return false;
    auto p = [&perm](int i) { return perm[i]; };
    // an exchange: applied twice, the identity
    for (int i = 0; i < n; ++i)
        if (p(p(i)) != i) return false;

    for (int i = 0; i < n; ++i)
        if (!same(scmat.smdiag(i + 1), scmat.smdiag(p(i) + 1))) return false;
    const std::vector<entries> a = rows_of(n);
    for (int i = 0; i < n; ++i)
        if (a[i].size() != a[p(i)].size()) return false;

    double bmax = 0.0;
    if (stv)
        for (int i = 0; i < n; ++i) bmax = std::max(bmax, std::abs(stv[i]));
    const double btol = BTOL * bmax;
    // signs through the coupled rows, one component of the matrix at a time,
    // then the component's sign from the starting vector
    sign.assign(static_cast<std::size_t>(n), 0);
    std::vector<int> todo, members;
    for (int seed = 0; seed < n; ++seed) {
        if (sign[seed] != 0) continue;
        sign[seed] = 1;
        todo.assign(1, seed);
        members.clear();
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            members.push_back(i);
            for (const auto& [j, v] : a[i]) {
                const cplx* w = find(a[p(i)], p(j));
                if (w == nullptr) return false;
                int need;
                if (same(*w, v))
                    need = sign[i];
                else if (same(*w, -v))
                    need = -sign[i];
                else
                    return false;
                if (sign[j] == 0) {
                    sign[j] = need;
                    todo.push_back(j);
                } else if (sign[j] != need) {
                    return false;
                }
            }
        }
        if (!stv) continue;
        int flip = 0;
        for (int i : members) {
            const cplx b = stv[i], pb = static_cast<double>(sign[i]) * stv[p(i)];
            if (std::abs(b) <= btol && std::abs(pb) <= btol) continue;
            const int f = std::abs(pb - b) <= btol ? 1 : (std::abs(pb + b) <= btol ? -1 : 0);
            if (f == 0 || (flip != 0 && f != flip)) return false;
            flip = f;
        }
        if (flip == -1)
            for (int i : members) sign[i] = -sign[i];
    }
    // both rows of an exchange take one sign, and a row that is its own image
    // keeps the starting vector only with sign +1 or a zero element there
    for (int i = 0; i < n; ++i) {
        if (sign[i] != sign[p(i)]) return false;
        if (stv && std::abs(static_cast<double>(sign[i]) * stv[p(i)] - stv[i]) > btol) return false;
    }
    return true;
}

}  // namespace

bool find_mirror(bool offdiag, int n, const cplx* stv) {
    mirror.on = false;
    std::vector<int> perm, sign;
    // pI is the second quantum number of a row in both spaces, M the eighth
    if (!exchange(offdiag, n, offdiag ? 2 : 8, stv, perm, sign)) return false;
    for (int i = 0; i < n; ++i) {
        mirror.perm(i + 1) = perm[i] + 1;
        mirror.sign(i + 1) = sign[i];
    }
    mirror.n = n;
    mirror.on = true;
    return true;
}

bool find_split(int n, mirror_state& split) {
    split.on = false;
    std::vector<int> perm, sign;
    // qI is the third quantum number of a diagonal-space row
    if (!exchange(false, n, 3, nullptr, perm, sign)) return false;
    for (int i = 0; i < n; ++i) {
        split.perm(i + 1) = perm[i] + 1;
        split.sign(i + 1) = sign[i];
    }
    split.n = n;
    split.on = true;
    return true;
}

namespace {

// r made even under the exchange x
void make_even(const mirror_state& x, cplx* r, int n) {
    if (!x.on || n != x.n) return;
    for (int i = 0; i < n; ++i) {
        const int j = x.perm(i + 1) - 1;
        if (j <= i) continue;
        // rows i and j = p(i) share one sign; i is done together with its mirror
        const double s = x.sign(i + 1);
        const cplx e = 0.5 * (r[i] + s * r[j]);
        r[i] = e;
        r[j] = s * e;
    }
    for (int i = 0; i < n; ++i)
        if (x.perm(i + 1) == i + 1 && x.sign(i + 1) < 0) r[i] = cplx(0.0, 0.0);
}

}  // namespace

void mirror_even(cplx* r, int n) {
    make_even(mirror, r, n);
    make_even(qpart, r, n);
}


namespace {

// P e_i for the projection onto the part (even under mirror and qpart where
// they are on), as its few entries: at most four rows of one orbit
std::vector<std::pair<int, double>> project_unit(int i, int n) {
    std::vector<std::pair<int, double>> v{{i, 1.0}};
    for (const mirror_state* x : {&mirror, &qpart}) {
        if (!x->on || x->n != n) continue;
        std::vector<std::pair<int, double>> w;
        auto add = [&w](int r, double a) {
            for (auto& [q, b] : w)
                if (q == r) {
                    b += a;
                    return;
                }
            w.emplace_back(r, a);
        };
        // (P v)_r = (v_r + s v_p(r)) / 2, with s = sign(r) = sign(p(r))
        for (const auto& [r, a] : v) {
            const int j = x->perm(r + 1) - 1;
            const double sg = x->sign(r + 1);
            add(r, 0.5 * a);
            add(j, 0.5 * sg * a);
        }
        v.clear();
        for (const auto& e : w)
            if (e.second != 0.0) v.push_back(e);
    }
    return v;
}

}  // namespace

int mirror_dim(int n) {
    if (!(mirror.on && n == mirror.n) && !(qpart.on && n == qpart.n)) return n;
    // the trace of the projection onto the part
    double d = 0.0;
    for (int i = 0; i < n; ++i)
        for (const auto& [r, a] : project_unit(i, n))
            if (r == i) d += a;
    return static_cast<int>(std::lround(d));
}

int pack_part(int n) {
    part.on = false;
    part.n = n;
    part.at.assign(static_cast<std::size_t>(n), -1);
    part.coef.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    int d = 0;
    for (int i = 0; i < n; ++i) {
        if (seen[i]) continue;
        const auto v = project_unit(i, n);
        seen[i] = true;
        for (const auto& e : v) seen[e.first] = true;
        double nn = 0.0;
        for (const auto& e : v) nn += e.second * e.second;
        if (v.empty() || nn <= 0.0) continue;
        const double sc = 1.0 / std::sqrt(nn);
        for (const auto& [r, a] : v) {
            part.at[r] = d;
            part.coef[r] = a * sc;
        }
        ++d;
    }
    part.d = d;
    // the matrix in that basis, U^T A U, row by row: the diagonal, then the
    // elements right of it (it is symmetric) as the sparse store keeps them,
    // purely imaginary, purely real or neither
    const std::vector<entries> a = rows_of(n);
    part.diag.assign(static_cast<std::size_t>(d), cplx(0.0, 0.0));
    for (auto* p : {&part.ri, &part.rr, &part.rc}) p->assign(static_cast<std::size_t>(d) + 1, 0);
    part.ci.clear();
    part.cr.clear();
    part.cc.clear();
    part.vi.clear();
    part.vr.clear();
    part.vc.clear();
    std::vector<cplx> acc(static_cast<std::size_t>(d), cplx(0.0, 0.0));
    std::vector<int> used;
    std::vector<bool> mark(static_cast<std::size_t>(d), false);
    std::vector<std::vector<int>> members(static_cast<std::size_t>(d));
    for (int i = 0; i < n; ++i)
        if (part.at[i] >= 0) members[part.at[i]].push_back(i);
    for (int b = 0; b < d; ++b) {
        used.clear();
        auto put = [&](int c, cplx v) {
            if (c < b) return;
            if (!mark[c]) {
                mark[c] = true;
                used.push_back(c);
            }
            acc[c] += v;
        };
        for (const int i : members[b]) {
            const double ui = part.coef[i];
            put(b, ui * scmat.smdiag(i + 1) * ui);
            for (const auto& [j, v] : a[i])
                if (part.at[j] >= 0) put(part.at[j], ui * v * part.coef[j]);
        }
        std::sort(used.begin(), used.end());
        for (const int c : used) {
            const cplx v = acc[c];
            acc[c] = cplx(0.0, 0.0);
            mark[c] = false;
            if (c == b) {
                part.diag[b] = v;
            } else if (v.real() == 0.0) {
                part.ci.push_back(c);
                part.vi.push_back(v.imag());
            } else if (v.imag() == 0.0) {
                part.cr.push_back(c);
                part.vr.push_back(v.real());
            } else {
                part.cc.push_back(c);
                part.vc.push_back(v);
            }
        }
        part.ri[b + 1] = static_cast<int>(part.ci.size());
        part.rr[b + 1] = static_cast<int>(part.cr.size());
        part.rc[b + 1] = static_cast<int>(part.cc.size());
    }
    return d;
}

void pack(const cplx* full, cplx* packed) {
    for (int k = 0; k < part.d; ++k) packed[k] = cplx(0.0, 0.0);
    for (int i = 0; i < part.n; ++i)
        if (part.at[i] >= 0) packed[part.at[i]] += part.coef[i] * full[i];
}

void unpack(const cplx* packed, cplx* full) {
    for (int i = 0; i < part.n; ++i) full[i] = part.at[i] >= 0 ? part.coef[i] * packed[part.at[i]] : cplx(0.0, 0.0);
}

void part_mvm(const cplx* x, cplx* y) {
    const int d = part.d;
    for (int b = 0; b < d; ++b) y[b] = part.diag[b] * x[b];
    // each element right of the diagonal acts on both triangles
    for (int b = 0; b < d; ++b) {
        const cplx xb = x[b];
        double are = 0.0, aim = 0.0;
        for (int k = part.ri[b]; k < part.ri[b + 1]; ++k) {
            const int c = part.ci[k];
            const double v = part.vi[k];
            y[c] += cplx(-v * xb.imag(), v * xb.real());
            are -= v * x[c].imag();
            aim += v * x[c].real();
        }
        for (int k = part.rr[b]; k < part.rr[b + 1]; ++k) {
            const int c = part.cr[k];
            const double v = part.vr[k];
            y[c] += v * xb;
            are += v * x[c].real();
            aim += v * x[c].imag();
        }
        cplx sum(are, aim);
        for (int k = part.rc[b]; k < part.rc[b + 1]; ++k) {
            const int c = part.cc[k];
            y[c] += part.vc[k] * xb;
            sum += part.vc[k] * x[c];
        }
        y[b] += sum;
    }
}
