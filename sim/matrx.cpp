// Matrices of the spin-dynamics operator of the off-diagonal space (matrxo)
// and of the diagonal space (matrxd), stored as diagonal plus upper
// triangle in scmat. Every element is A = R - i H in gauss, R the relaxation
// and diffusion part, H the spin Hamiltonian. One element core builds both;
// the spaces differ in the labels they read, the spin Hamiltonian and a few
// relaxation terms.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "sim/sim.h"

namespace {

enum class space { offdiag, diag };

const double SQRT2 = std::numbers::sqrt2;
const double SQ23 = std::sqrt(2.0 / 3.0);

// Labels of one basis element; jq is jqM in the off-diagonal space and the
// symmetry index of column 1 in the diagonal space.
struct elem {
    int jq, pi, qi, l, jk, k, m;
};

elem label(space sp, int i) {
    if (sp == space::offdiag) {
        const auto& q = indexo.qno;
        return {q(i, 7), q(i, 2), q(i, 3), q(i, 4), q(i, 5), q(i, 6), q(i, 8)};
    }
    const auto& q = indexd.qnd;
    return {q(i, 1), q(i, 2), q(i, 3), q(i, 4), q(i, 5), q(i, 6), q(i, 8)};
}

// Rates in gauss and the other constants of one build.
struct consts {
    double rp, rm, rz, djf, djfprp, oss, t2edi, t2efi, t1e, t1n;
    double pml, pmxy, pmzz;
    double ii1;  // I(I+1)
    double a0, b0;
    int in2, ipdf, ist, potfl, lcoup, kcoup;
    double d[5][5];  // reduced rotation matrix at the director tilt, d(m,m') at [m+2][m'+2]
    double dm(int m, int mp) const { return d[m + 2][mp + 2]; }
};

consts setup() {
    auto& f = eprprm.cfval;
    const auto& iv = eprprm.cival;
    consts c{};
    c.ipdf = iv(pc::IPDF);
    if (c.ipdf != 1) f(pc::PML) = f(pc::PMXY) = f(pc::PMZZ) = 0.0;
    c.pml = f(pc::PML);
    c.pmxy = f(pc::PMXY);
    c.pmzz = f(pc::PMZZ);

    // Bohr magneton over the reduced Planck constant (cgs) times the mean g
    const double w = eprprm.g0 * 9.2731e-21 / 1.05443e-27;
    c.rp = (f(pc::RX) + f(pc::RY)) / 2.0 / w;
    c.rm = (f(pc::RX) - f(pc::RY)) / 4.0 / w;
    c.rz = f(pc::RZ) / w;
    c.djf = f(pc::DJF) / w;
    c.djfprp = f(pc::DJFPRP) / w;
    c.oss = f(pc::OSS) / w;
    c.t2edi = f(pc::T2EDI) / w;
    c.t2efi = f(pc::T2EFI) / w;
    c.t1e = f(pc::T1EDI) / (2.0 * w);
    c.t1n = f(pc::T1NDI) / (2.0 * w);
    c.in2 = iv(pc::IN2);
    c.ii1 = c.in2 * (c.in2 + 2) / 4.0;
    c.ist = iv(pc::IST);
    c.a0 = eprprm.a0;
    c.b0 = f(pc::B0);
    c.potfl = eprprm.potfl;
    c.lcoup = eprprm.lcoup;
    c.kcoup = eprprm.kcoup;
    // anisotropic viscosity without discrete jumps
    if (c.ipdf == 2 && c.ist == 0) {
        c.rp += c.djfprp;
        c.rz += c.djfprp;
    }

    anxlk(c.rp, c.rm, c.rz);

    farr2<cplx, 5, 5> d2;
    cd2km(d2, 0.0, f(pc::PSI), 0.0);
    for (int m = -2; m <= 2; ++m)
        for (int mp = -2; mp <= 2; ++mp) c.d[m + 2][mp + 2] = d2(m + 3, mp + 3).real();
    return c;
}

// Diagonal diffusion rate of one element, with the T2 width of the
// off-diagonal space.
double diffusion_rate(space sp, const consts& c, const elem& e) {
    const double ll = e.l * (e.l + 1.0);
    const double kk = static_cast<double>(e.k) * e.k;
    double d;
    if (c.ipdf != 0)
        d = c.rp * ll / std::pow(1.0 + c.pml * ll, eprprm.expl) +
            kk * (c.rz / std::pow(1.0 + c.pmzz * kk, eprprm.expkzz) -
                  c.rp / std::pow(1.0 + c.pmxy * kk, eprprm.expkxy));
    else
        d = c.rp * ll + kk * (c.rz - c.rp);
    if (c.ist != 0 && e.k % c.ist != 0) d += c.djf;
    if (sp == space::offdiag) d += c.t2edi;
    if (c.ipdf == 2) d += static_cast<double>(e.m) * e.m * (c.djf - c.djfprp);
    return d;
}

// X(L,K) of the potential table
double xpot(int l, int k) { return eprprm.anxtab(l / 2 + 1, k / 2 + 1); }

// Rank-2 tensor factor Fg(m) or FA(m) for a pair with symmetry difference djk.
double tensor_factor(const farr1<cplx, 5>& t, int m, int djk, int jk1) {
    return djk == 0 ? t(m + 3).real() : jk1 * t(m + 3).imag();
}

// Quantities of the current row and of the column being paired with it. The
// column groups are recomputed only when a label they depend on changes;
// the basis order keeps most labels fixed over runs of columns.
struct pairq {
    elem r{};       // row labels
    double drow{};  // row diffusion rate
    int par1{};
    double nrow{};

    elem c{};  // column labels
    int dl{}, dk{}, sk{}, djk{}, djq{}, dm{}, sm{}, dp{}, sp{}, dq{};
    bool near{}, samelk{};

    // L group
    int keyl = INT_MIN;
    double sq{};
    // K group (L, jK, K)
    int keyk[3] = {INT_MIN, 0, 0};
    double knorm{}, par2{}, gg{}, ga{}, w2k{}, rhomb{}, pre{};
    bool potok{};
    double tpot[5]{};  // K part of the potential term of L'' = 2(index)
    // M group (L, M)
    int keym[2] = {INT_MIN, 0};
    double par3{}, w1m{}, w2ms{}, w2m{};
    double wpot[5]{};  // (L1 L'' L2; M1 0 -M1)
    // pI group (L, M, pI)
    int keyp[3] = {INT_MIN, 0, 0};
    double inv{}, x1{}, x2{};
};

void start_row(space sp, const consts& c, pairq& q, const elem& r) {
    q.r = r;
    q.drow = diffusion_rate(sp, c, r);
    q.par1 = ipar(r.k + r.m);
    q.nrow = (r.pi == 0 && r.m == 0) ? SQRT2 : 1.0;
    q.keyl = q.keyk[0] = q.keym[0] = q.keyp[0] = INT_MIN;
}

void update_pair(space sp, const consts& c, pairq& q, const elem& e) {
    const elem& r = q.r;
    q.c = e;
    q.dl = r.l - e.l;
    q.dk = r.k - e.k;
    q.sk = r.k + e.k;
    q.djk = r.jk - e.jk;
    q.djq = r.jq - e.jq;
    q.dm = r.m - e.m;
    q.sm = r.m + e.m;
    q.dp = r.pi - e.pi;
    q.sp = r.pi + e.pi;
    q.dq = r.qi - e.qi;
    q.near = std::abs(q.dl) <= 2;
    q.samelk = q.dl == 0 && q.dk == 0;

    if (q.keyl != e.l) {
        q.keyl = e.l;
        q.sq = std::sqrt((2.0 * r.l + 1.0) * (2.0 * e.l + 1.0));
    }

    if (q.keyk[0] != e.l || q.keyk[1] != e.jk || q.keyk[2] != e.k) {
        q.keyk[0] = e.l;
        q.keyk[1] = e.jk;
        q.keyk[2] = e.k;
        if (r.k == 0 && e.k == 0)
            q.knorm = 0.5;
        else if (r.k == 0 || e.k == 0)
            q.knorm = 1.0 / SQRT2;
        else
            q.knorm = 1.0;
        q.par2 = ipar(e.l + e.k);
        q.gg = q.ga = q.w2k = 0.0;
        if (q.near) {
            const double wd = std::abs(q.dk) <= 2 ? w3j(r.l, 2, e.l, r.k, -q.dk, -e.k) : 0.0;
            const double ws = std::abs(q.sk) <= 2 ? w3j(r.l, 2, e.l, r.k, -q.sk, e.k) : 0.0;
            auto combine = [&](const farr1<cplx, 5>& t) {
                double g = 0.0;
                if (std::abs(q.dk) <= 2) g = tensor_factor(t, q.dk, q.djk, r.jk) * wd;
                if (std::abs(q.sk) <= 2) g += e.jk * q.par2 * tensor_factor(t, q.sk, q.djk, r.jk) * ws;
                return g;
            };
            if (sp == space::offdiag) q.gg = combine(eprprm.fgd);
            if (c.in2 != 0) q.ga = combine(eprprm.fad);
            if (q.dk == 0) q.w2k = wd;
        }
        // rhombic diffusion couples K with K + 2; kb is the larger K of the
        // pair, so that the element does not depend on the order of the basis.
        // It also couples K = 1 with K = -1, which in the symmetrised basis
        // splits the two K = 1 combinations of each L.
        q.rhomb = 0.0;
        if (q.dl == 0 && std::abs(q.dk) == 2) {
            const int kb = std::max(r.k, e.k);
            q.rhomb = c.rm *
                      std::sqrt(static_cast<double>(r.l - kb + 1) * (r.l - kb + 2) * (r.l + kb) *
                                (r.l + kb - 1)) /
                      q.knorm;
        } else if (q.dl == 0 && r.k == 1 && e.k == 1) {
            q.rhomb = e.jk * q.par2 * c.rm * r.l * (r.l + 1.0);
        }
        q.potok = c.potfl != 0 && std::abs(q.dl) <= c.lcoup && q.sk % 2 == 0 && q.djk == 0 &&
                  (std::abs(q.dk) <= c.kcoup || std::abs(q.sk) <= c.kcoup);
        if (q.potok) {
            q.pre = q.par1 * q.sq * q.knorm;
            for (int lpp = 0; lpp <= c.lcoup; lpp += 2) {
                double t = 0.0;
                const int ask = std::abs(q.sk), adk = std::abs(q.dk);
                if (ask <= lpp && std::abs(xpot(lpp, ask)) >= RNDOFF)
                    t = e.jk * q.par2 * xpot(lpp, ask) * w3j(r.l, lpp, e.l, r.k, -q.sk, e.k);
                if (adk <= lpp && std::abs(xpot(lpp, adk)) >= RNDOFF)
                    t += xpot(lpp, adk) * w3j(r.l, lpp, e.l, r.k, -q.dk, -e.k);
                q.tpot[lpp / 2] = std::abs(t) > RNDOFF ? t : 0.0;
            }
        }
    }

    if (q.keym[0] != e.l || q.keym[1] != e.m) {
        q.keym[0] = e.l;
        q.keym[1] = e.m;
        q.par3 = ipar(e.l + e.m);
        q.w1m = q.w2ms = q.w2m = 0.0;
        if (q.near) {
            if (std::abs(q.dm) <= 2) q.w1m = w3j(r.l, 2, e.l, r.m, -q.dm, -e.m);
            if (std::abs(q.sm) <= 2) q.w2ms = w3j(r.l, 2, e.l, r.m, -q.sm, e.m);
            if (q.dm == 0) q.w2m = q.w1m;
        }
        if (c.potfl != 0 && q.dm == 0 && std::abs(q.dl) <= c.lcoup)
            for (int lpp = 0; lpp <= c.lcoup; lpp += 2)
                q.wpot[lpp / 2] = w3j(r.l, lpp, e.l, r.m, 0, -r.m);
    }

    if (q.keyp[0] != e.l || q.keyp[1] != e.m || q.keyp[2] != e.pi) {
        q.keyp[0] = e.l;
        q.keyp[1] = e.m;
        q.keyp[2] = e.pi;
        const double ncol = (e.pi == 0 && e.m == 0) ? SQRT2 : 1.0;
        q.inv = 1.0 / (q.nrow * ncol);
        q.x1 = q.x2 = 0.0;
        if (q.near) {
            if (std::abs(q.dp) <= 2 && std::abs(q.dm) <= 2) q.x1 = q.w1m * c.dm(q.dp, q.dm);
            if (std::abs(q.sp) <= 2 && std::abs(q.sm) <= 2) q.x2 = q.w2ms * c.dm(q.sp, q.sm);
        }
    }
}

// Coefficient c1 and factor f1 of a hyperfine term whose pI label changes
// by dsp (dp, or sp for the mirrored term): c1 is c0 when pI is kept, else
// it follows from the projection sum x with the sign of the label change sgn.
void hf_coef(const consts& c, int dsp, int x, double c0, int sgn, double& c1, double& f1) {
    if (dsp == 0) {
        c1 = c0;
        f1 = SQ23;
    } else {
        c1 = -sgn * std::sqrt(c.ii1 - x * (x - 2) / 4.0) / (2.0 * SQRT2);
        f1 = 1.0 / SQRT2;
    }
}

// Spin Hamiltonian of the off-diagonal space: hyperfine and electron Zeeman.
double ham_offdiag(const consts& c, const pairq& q) {
    if (!q.near || q.djq != 0) return 0.0;
    const elem& r = q.r;
    const int jq2 = q.c.jq;
    const double p = q.sq * q.knorm * q.inv * q.par1;
    double ha = 0.0, iso = 0.0;
    if (c.in2 != 0) {
        double c1, f1;
        double ha1 = 0.0, ha2 = 0.0;
        if (std::abs(q.dp) == std::abs(q.dq) && std::abs(q.dp) <= 1 && std::abs(q.dm) <= 2) {
            hf_coef(c, q.dp, r.pi * q.dp + r.qi * q.dq, r.qi / 2.0, q.dp, c1, f1);
            ha1 = c1 * q.x1 * q.ga * f1;
        }
        if (std::abs(q.sp) == std::abs(q.dq) && std::abs(q.sp) <= 1 && std::abs(q.sm) <= 2) {
            hf_coef(c, q.sp, r.pi * q.sp + r.qi * q.dq, r.qi / 2.0, q.sp, c1, f1);
            ha2 = c1 * q.x2 * q.ga * f1;
        }
        const bool lk = q.samelk && q.djk == 0;
        const double iso1 = (q.dp == 0 && q.dq == 0 && lk && q.dm == 0) ? c.a0 * r.qi / 2.0 : 0.0;
        const double iso2 = (q.sp == 0 && q.dq == 0 && lk && q.sm == 0) ? c.a0 * r.qi / 2.0 : 0.0;
        iso = iso1 + iso2;
        ha = ha1 + jq2 * q.par3 * ha2;
    }
    double hg = 0.0, bfield = 0.0;
    if (q.dq == 0) {
        double g1 = 0.0, g2 = 0.0;
        if (std::abs(q.gg) > RNDOFF) {
            if (q.dp == 0) g1 = SQ23 * q.x1 * q.gg;
            if (q.sp == 0) g2 = SQ23 * q.x2 * q.gg;
        }
        hg = g1 + jq2 * q.par3 * g2;
        const bool lk = q.samelk && q.djk == 0;
        const double b1 = (lk && q.dm == 0 && q.dp == 0) ? c.b0 : 0.0;
        const double b2 = (lk && q.sm == 0 && q.sp == 0) ? c.b0 : 0.0;
        bfield = b1 + b2;
    }
    return (ha + hg) * p + (iso + bfield) * q.inv;
}

// Spin Hamiltonian of the diagonal space: hyperfine only.
double ham_diag(const consts& c, const pairq& q) {
    if (!q.near || q.djq != 0 || c.in2 == 0) return 0.0;
    if (std::abs(q.dp) != std::abs(q.dq) || std::abs(q.dp) > 1 || std::abs(q.dm) > 2) return 0.0;
    const elem& r = q.r;
    const double p = q.sq * q.knorm * q.par1;
    double c1, f1;
    hf_coef(c, q.dp, r.pi * q.dp + r.qi * q.dq, r.pi / 2.0, q.dq, c1, f1);
    double h = c1 * q.x1 * q.ga * f1 * p;
    if (q.dp == 0 && q.samelk && q.djk == 0 && q.dm == 0) h += c.a0 * r.pi / 2.0;
    return h;
}

// Off-diagonal diffusion (rhombic and potential terms), common to both spaces.
void add_diffusion(const consts& c, const pairq& q, double& rel) {
    if (q.dp != 0 || q.dq != 0 || q.dm != 0 || q.djk != 0 || q.djq != 0) return;
    rel += q.rhomb;
    if (q.potok)
        for (int lpp = 0; lpp <= c.lcoup; lpp += 2)
            if (q.tpot[lpp / 2] != 0.0) rel += q.wpot[lpp / 2] * q.pre * q.tpot[lpp / 2];
}

// delta - e of the exchange terms
double exchange_weight(const consts& c, const pairq& q) {
    const double delta = q.dq == 0 ? 1.0 : 0.0;
    const double e = (q.r.l == 0 && q.r.pi == 0) ? 1.0 / (c.in2 + 1) : 0.0;
    return delta - e;
}

// Relaxation and diffusion part of the off-diagonal space (without the
// row diffusion rate).
double relax_offdiag(const consts& c, const pairq& q) {
    double rel = 0.0;
    if (std::abs(c.oss) > RNDOFF && q.dp == 0 && q.samelk && q.dm == 0 && q.djk == 0 && q.djq == 0)
        rel = c.oss * exchange_weight(c, q);
    add_diffusion(c, q, rel);
    // orientation-dependent width
    if (q.dp == 0 && q.dq == 0 && q.dm == 0 && q.djk == 0 && q.djq == 0 && q.near && q.dk == 0)
        rel += q.sq * q.par1 * c.t2efi * q.w2m * q.w2k * c.dm(0, 0);
    return rel;
}

// Nuclear spin-lattice amount of a diagonal-space pair with equal pI.
double nuclear_t1(const consts& c, const pairq& q) {
    const int pi = q.r.pi, adq = std::abs(q.dq);
    const double t = c.t1n;
    if (c.in2 == 1) {
        if (pi == 0) return q.dq == 0 ? t : (adq == 2 ? -t : 0.0);
        if (std::abs(pi) == 1) return 7.0 * t / 6.0;
    } else if (c.in2 == 2) {
        if (std::abs(pi) == 2) return 11.0 * t / 3.0;
        if (std::abs(pi) == 1) return q.dq == 0 ? 13.0 * t / 6.0 : (adq == 2 ? -t : 0.0);
        if (pi == 0) {
            if (q.dq == 0) return std::abs(q.r.qi) == 2 ? t : 2.0 * t;
            return adq == 2 ? -t : 0.0;
        }
    }
    return 0.0;
}

// Relaxation and diffusion part of the diagonal space (without the row
// diffusion rate).
double relax_diag(const consts& c, const pairq& q) {
    double rel = 0.0;
    const int jq2 = q.c.jq;
    if (std::abs(c.oss) > RNDOFF && q.samelk && q.djk == 0 && q.djq == 0) {
        const double u1 = (q.dm == 0 && q.dp == 0) ? exchange_weight(c, q) : 0.0;
        const double u2 = (q.sm == 0 && q.sp == 0) ? exchange_weight(c, q) : 0.0;
        rel = c.oss / 2.0 * (u1 + jq2 * q.par3 * u2);
    }
    add_diffusion(c, q, rel);
    const bool same = q.dl == 0 && q.djk == 0 && q.djq == 0 && q.dk == 0;
    // electron spin-lattice relaxation
    if (same && q.dq == 0) {
        if (q.r.m == q.c.m && q.r.pi == q.c.pi) rel += c.t1e;
        if (q.r.m == -q.c.m && q.r.pi == -q.c.pi) rel += jq2 * q.par3 * c.t1e;
    }
    // nuclear spin-lattice relaxation
    if (same && q.dp == 0 && q.dm == 0) rel += nuclear_t1(c, q);
    return rel;
}

// The element core: rows in order, columns j >= i in order, diagonal into
// smdiag, nonzero off-diagonal parts as separate imaginary- and real-valued
// entries. Result 0, 1 (entry limit) or 2 (column beyond the capacity).
int build(space sp, int n) {
    const consts c = setup();
    pairq q;
    int nim = 0, nre = 0;
    for (int i = 1; i <= n; ++i) {
        scmat.smrowi(i) = nim + 1;
        scmat.smrowr(i) = nre + 1;
        start_row(sp, c, q, label(sp, i));
        for (int j = i; j <= n; ++j) {
            if (j > MXDIM) return 2;
            const elem e = label(sp, j);
            const int dl = std::abs(q.r.l - e.l);
            // far pairs carry only potential couplings, and those only with equal M
            if (dl > 2 && (q.r.m != e.m || c.potfl == 0 || dl > c.lcoup)) continue;
            update_pair(sp, c, q, e);
            const double h = sp == space::offdiag ? ham_offdiag(c, q) : ham_diag(c, q);
            const double rel = sp == space::offdiag ? relax_offdiag(c, q) : relax_diag(c, q);
            if (j == i) {
                scmat.smdiag(i) = cplx(rel + q.drow, -h);
                continue;
            }
            if (std::abs(h) > RNDOFF) {
                if (nim + nre + 1 > MXSMEL) return 1;
                ++nim;
                scmat.smval(nim) = -h;
                scmat.smcol(nim) = j;
            }
            if (std::abs(rel) > RNDOFF) {
                if (nim + nre + 1 > MXSMEL) return 1;
                ++nre;
                scmat.smval(MXSMEL + 1 - nre) = rel;
                scmat.smcol(MXSMEL + 1 - nre) = j;
            }
        }
    }
    scmat.smrowi(n + 1) = nim + 1;
    scmat.smrowr(n + 1) = nre + 1;
    eprprm.nsmel = nim + nre;
    eprprm.nsmre = nre;
    eprprm.nsmim = nim;
    return 0;
}

}  // namespace

// Off-diagonal space of the loaded basis qno; ierr 0, or 1 when the store
// would need more than MXSMEL entries.
void matrxo(int& ierr) { ierr = build(space::offdiag, eprprm.ndimo); }

// Diagonal space of the loaded basis qnd; ierr 0, 1 as matrxo, or 2 when
// the dimension exceeds MXDIM.
void matrxd(int& ierr) { ierr = build(space::diag, eprprm.ndimd); }
