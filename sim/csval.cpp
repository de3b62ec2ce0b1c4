// Selection of the eigenvalues of the Lanczos matrix T that the eigen-solver
// keeps. Without reorthogonalisation T has repeated copies of converged
// eigenvalues and spurious ones; with SPTST = 1 they are identified (copies
// grouped into distinct values, simple values that are also eigenvalues of T
// without its first row and column dropped as spurious, near values lumped,
// isolation and error estimates of the simple good values); otherwise every
// eigenvalue of T is kept. The result is sorted by decreasing weight.
#include <cmath>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

// The distinct-value list beside the caller's ev and w arrays; kept between
// calls, but every call sets what it reads first.
int MP[MXLANC + 1];    // n >= 1 good (multiplicity), 0 spurious, -1 good but not isolated
int MP2[MXLANC + 1];   // taken flags while grouping; pivot flags in inverr
float GG[MXLANC + 1];  // gap to the nearest other distinct value
float G[MXLANC + 1];   // error estimates of the isolated values
cplx W2[MXLANC + 1];   // weights of T without its first row and column (not used further)

// new list built by lump before it replaces the old one
cplx lev[MXLANC + 1], lw[MXLANC + 1];
double lmod[MXLANC + 1];
int lmp[MXLANC + 1];
// members of the current lump group, in the order they joined; a group can
// hold every distinct value, so no member is ever lost
int member[MXLANC + 1];

void notice(const char* text) {
    const std::string layout = std::string("(2x,\"") + text + "\",/)";
    fmt::write(4, layout);
    fmt::write(6, layout);
}

// Arrays from here on are used 1-based: a(k) is a[k] for the local tables
// and ptr[k - 1] for the caller's areas.

void compev(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, cplx* ev, cplx* w, double* cgp,
            double& multol, double& spurtol, int m, int& nd, int& ierr) {
    for (int k = 0; k < m; ++k) {
        ev[k] = tdiag[k];
        cgt[k] = toffd[k];
    }
    cgt[m - 1] = cplx(0.0, 0.0);
    cmtqli(m, ev, cgt, w, 0, ierr);
    if (ierr != 0) return;

    for (int k = 0; k < m; ++k) cgp[k] = std::abs(ev[k]);
    const double emax = cgp[m - 1];
    multol *= emax;
    spurtol *= emax;
    for (int k = 1; k <= m; ++k) MP2[k] = 0;

    // distinct values: copies within multol of the first member are averaged
    int j = 0;
    for (int i = 1; i <= m; ++i) {
        if (MP2[i] == 1) continue;
        MP2[i] = 1;
        int ng = 1;
        const cplx first = ev[i - 1];
        cplx sl = first, sw = w[i - 1];
        for (int l = i + 1; l <= m; ++l) {
            if (MP2[l] == 1) continue;
            if (cgp[l - 1] - cgp[i - 1] > multol) break;
            if (std::abs(ev[l - 1] - first) <= multol) {
                MP2[l] = 1;
                ++ng;
                sl += ev[l - 1];
                sw += w[l - 1];
            }
        }
        // the copies share the weight of the one eigenvalue they stand for:
        // the value is their mean, the weight their sum
        ++j;
        MP[j] = ng;
        ev[j - 1] = sl / static_cast<double>(ng);
        w[j - 1] = sw;
    }
    nd = j;

    if (m >= 2) {
        for (int k = 1; k <= m - 1; ++k) {
            cgr[k - 1] = tdiag[k];
            cgt[k - 1] = toffd[k];
        }
        cgt[m - 2] = cplx(0.0, 0.0);
        cmtqli(m - 1, cgr, cgt, W2 + 1, 0, ierr);
        if (ierr != 0) return;
        for (int k = 0; k < m - 1; ++k) cgp[k] = std::abs(cgr[k]);
        for (int k = 1; k <= m - 1; ++k) MP2[k] = 0;

        // a simple value that T-hat shares is spurious
        for (int i = 1; i <= m - 1; ++i) {
            const cplx mu = cgr[i - 1];
            const double t = cgp[i - 1];
            double delta = 2.0 * emax;
            int cand = 0;
            for (int jj = (i < nd ? i : nd); jj >= 1; --jj) {
                if (std::abs(ev[jj - 1]) < t - spurtol) break;
                const double dist = std::abs(ev[jj - 1] - mu);
                if (MP[jj] != 0 && dist < delta) {
                    delta = dist;
                    cand = jj;
                }
            }
            for (int jj = i + 1; jj <= nd; ++jj) {
                if (std::abs(ev[jj - 1]) > t + spurtol) break;
                const double dist = std::abs(ev[jj - 1] - mu);
                if (MP[jj] != 0 && dist < delta) {
                    delta = dist;
                    cand = jj;
                }
            }
            if (cand != 0 && delta <= spurtol && MP[cand] == 1) MP[cand] = 0;
        }
    }
    for (int k = 0; k < nd; ++k) cgp[k] = std::abs(ev[k]);
}

void lump(cplx* ev, double* cgp, cplx* w, double relfac, double spurtol, double floorfac, int& nd) {
    for (int k = 1; k <= nd; ++k) MP2[k] = 0;
    int nn = 0;
    auto put = [&](cplx v, cplx wt, double mod, int mp) {
        ++nn;
        lev[nn] = v;
        lw[nn] = wt;
        lmod[nn] = mod;
        lmp[nn] = mp;
    };
    for (int i = 1; i <= nd; ++i) {
        if (MP2[i] == 1) continue;
        MP2[i] = 1;
        const cplx li = ev[i - 1];
        const int u = MP[i];
        const double tau = std::fmax(relfac * cgp[i - 1], floorfac * spurtol);
        // value: mean of the good members weighted by their multiplicities;
        // weight: the sum of the members' weights (each already the total of
        // its copies), so that merging keeps the weight of the eigenvalue
        cplx sl, sw = w[i - 1];
        int btot, nspur;
        if (u == 0) {
            sl = cplx(0.0, 0.0);
            btot = 1;
            nspur = 1;
        } else {
            sl = static_cast<double>(u) * li;
            btot = u;
            nspur = 0;
        }
        int nmem = 1;
        member[1] = i;
        for (int l = i + 1; l <= nd; ++l) {
            if (MP2[l] == 1) continue;
            if (cgp[l - 1] - cgp[i - 1] >= tau) break;
            if (std::abs(ev[l - 1] - li) < tau) {
                MP2[l] = 1;
                member[++nmem] = l;
                const int jm = MP[l];
                sw += w[l - 1];
                if (jm != 0) {
                    btot += jm;
                    sl += static_cast<double>(jm) * ev[l - 1];
                } else {
                    btot += 1;
                    nspur += 1;
                }
            }
        }
        if (nmem == 1) {
            put(li, w[i - 1], cgp[i - 1], u);
        } else if (btot - nspur > 0) {
            const double good = static_cast<double>(btot - nspur);
            const cplx v = sl / good;
            put(v, sw, std::abs(v), btot);
        } else {
            for (int k = 1; k <= nmem; ++k) {
                const int l = member[k];
                put(ev[l - 1], w[l - 1], cgp[l - 1], 0);
            }
        }
    }
    nd = nn;
    for (int k = 1; k <= nd; ++k) {
        ev[k - 1] = lev[k];
        w[k - 1] = lw[k];
        cgp[k - 1] = lmod[k];
        MP[k] = lmp[k];
    }
}

void comgap(const cplx* ev, const double* cgp, int nd) {
    for (int i = 1; i <= nd; ++i) {
        const double t = cgp[i - 1];
        double delta = 2.0 * cgp[nd - 1];
        for (int j = i - 1; j >= 1; --j) {
            if (t - cgp[j - 1] > delta) break;
            const double dist = std::abs(ev[i - 1] - ev[j - 1]);
            if (dist < delta) delta = dist;
        }
        for (int j = i + 1; j <= nd; ++j) {
            if (cgp[j - 1] - t > delta) break;
            const double dist = std::abs(ev[i - 1] - ev[j - 1]);
            if (dist < delta) delta = dist;
        }
        GG[i] = static_cast<float>(delta);
    }
}

void isoev(const cplx* ev, const double* cgp, double relfac, double spurtol, double floorfac,
           int nd, int& niso) {
    niso = 0;
    for (int i = 1; i <= nd; ++i) {
        if (MP[i] != 1) continue;
        ++niso;
        const double tau = std::fmax(relfac * cgp[i - 1], floorfac * spurtol);
        if (static_cast<double>(GG[i]) > tau) continue;
        bool found = false;
        for (int j = i - 1; j >= 1 && !found; --j) {
            if (cgp[i - 1] - cgp[j - 1] > tau) break;
            if (MP[j] == 0 && std::abs(ev[i - 1] - ev[j - 1]) <= tau) found = true;
        }
        for (int j = i + 1; j <= nd && !found; ++j) {
            if (cgp[j - 1] - cgp[i - 1] > tau) break;
            if (MP[j] == 0 && std::abs(ev[i - 1] - ev[j - 1]) <= tau) found = true;
        }
        if (found) {
            MP[i] = -1;
            --niso;
        }
    }
}

// Error estimates |x(m)| |beta| of the isolated values by inverse iteration on T;
// x is held in cgr, the multipliers in cgt.
void inverr(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, const cplx* ev, double macheps,
            double* cgp, double* y, int m, int nd, int itlim) {
    auto TD = [tdiag](int k) -> cplx& { return tdiag[k - 1]; };
    auto TO = [toffd](int k) -> cplx& { return toffd[k - 1]; };
    auto X = [cgr](int k) -> cplx& { return cgr[k - 1]; };

    const cplx beta = TO(m);
    TO(m) = cplx(0.0, 0.0);
    double tnorm = 0.0;
    for (int k = 1; k <= m; ++k) tnorm += std::abs(TD(k)) + std::abs(TO(k));
    const double eps = macheps * tnorm;
    const double v = m * eps;

    double ssum = 0.0;
    for (int k = 0; k < m; ++k) ssum += std::fabs(cgp[k]) + std::fabs(y[k]);
    const double scale = v / ssum;
    for (int k = 0; k < m; ++k) {
        cgp[k] *= scale;
        y[k] *= scale;
    }

    int iso = 0;
    for (int idx = 1; idx <= nd; ++idx) {
        if (MP[idx] != 1) continue;
        ++iso;
        const cplx z = ev[idx - 1];
        for (int k = 1; k <= m; ++k) X(k) = cplx(cgp[k - 1], y[k - 1]);
        for (int k = 1; k <= m; ++k) MP2[k] = 0;
        int it = 1;
        bool converged = false;
        for (;;) {
            // MP2 holds the exchange flags, MP2(l + 1) for rows l and l + 1
            tdsolve(tdiag, toffd, z, cgt, cgr, MP2 + 1, m, eps, 0.0);
            double h = 0.0;
            for (int l = 1; l <= m; ++l) h += std::abs(X(l));
            if (h >= 1.0) {
                converged = true;
                break;
            }
            ++it;
            if (it > itlim) break;
            for (int l = 1; l <= m; ++l) X(l) *= v / h;
            for (int k = 1; k <= m; ++k) MP2[k] = 0;
        }
        cplx nrm;
        znormu(nrm, cgr, m);
        if (nrm != cplx(0.0, 0.0))
            for (int l = 1; l <= m; ++l) X(l) /= nrm;
        double est = std::abs(X(m)) * std::abs(beta);
        if (!converged) est = -est;
        G[iso] = static_cast<float>(est);
    }
    TO(m) = beta;
}

}  // namespace

void csval(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, double* cgp, double* y, cplx* ev,
           cplx* w, int m, int& ierr, bool plain) {
    ierr = 0;
    // no Lanczos step could be made: nothing to select
    if (m < 1) {
        eprprm.neig = 0;
        eprprm.nlanc = 0;
        return;
    }
    if (plain || eprprm.cival(pc::SPTST) != 1) {
        for (int k = 0; k < m; ++k) {
            ev[k] = tdiag[k];
            cgt[k] = toffd[k];
        }
        cmtqli(m, ev, cgt, w, 1, ierr);
        if (ierr != 0) {
            notice("on return from CMTQLI, error flag was not zero");
            ierr = -std::abs(ierr);
            return;
        }
        eprprm.neig = m;
        eprprm.nlanc = m;
        return;
    }

    const cplx beta = toffd[m - 1];
    double multol = (m + 1000) * 500 * 3.0e-13;
    double spurtol = multol;
    int nd = 0;
    compev(tdiag, toffd, cgt, cgr, ev, w, cgp, multol, spurtol, m, nd, ierr);
    if (ierr != 0) {
        notice("on return from CMTQLI, error flag was not zero");
        ierr = -std::abs(ierr);
        toffd[m - 1] = beta;
        return;
    }
    lump(ev, cgp, w, 1.0e-8, spurtol, 5.0, nd);
    comgap(ev, cgp, nd);
    toffd[m - 1] = beta;
    const double bound = 1.0e-10 * std::abs(beta);
    int niso = 0;
    isoev(ev, cgp, 1.0e-7, spurtol, 500.0, nd, niso);
    if (niso > 0) {
        for (int k = 0; k < m; ++k) {
            cgp[k] = 0.0;
            y[k] = 0.0;
        }
        cgp[0] = 1.0;
        y[0] = 1.0;
        inverr(tdiag, toffd, cgt, cgr, ev, 3.0e-13, cgp, y, m, nd, 10);
        for (int k = 1; k <= niso; ++k) {
            if (std::fabs(static_cast<double>(G[k])) > bound) {
                notice("inverse iteration did not converge");
                break;
            }
        }
    }

    // keep the good values, isolated or not
    int neig = 0;
    for (int k = 1; k <= nd; ++k) {
        if (MP[k] == 0) continue;
        ++neig;
        ev[neig - 1] = ev[k - 1];
        w[neig - 1] = w[k - 1];
    }
    for (int i = 1; i <= neig - 1; ++i) {
        for (int j = i + 1; j <= neig; ++j) {
            if (std::abs(w[j - 1]) > std::abs(w[i - 1])) {
                std::swap(ev[i - 1], ev[j - 1]);
                std::swap(w[i - 1], w[j - 1]);
            }
        }
    }
    eprprm.neig = neig;
    eprprm.nlanc = m;
    toffd[m - 1] = beta;
}
