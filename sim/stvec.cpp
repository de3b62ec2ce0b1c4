// Starting vectors: stveco (off-diagonal space, from the equilibrium
// orientational distribution in the orienting potential) and stvecd
// (diagonal space, the off-diagonal vector evolved to the first five t1
// points under the orientation's eigen-solution and mapped onto the
// diagonal-space basis).
#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

void stopl(const std::vector<fmt::arg>& args) {
    std::string msg = fmt::list(args);
    if (!msg.empty() && msg.back() == '\n') msg.pop_back();
    units::stop(msg);
}

}  // namespace

void stveco() {
    const int n = eprprm.ndimo;
    const auto& qno = indexo.qno;
    auto& v = stvcom.stvx;
    // the element depends on L and K only: each pair is integrated once
    // (the nuclear quantum number qI repeats it)
    int lmax = 0, kmax = 0;
    for (int i = 1; i <= n; ++i) {
        lmax = std::max(lmax, qno(i, 4));
        kmax = std::max(kmax, qno(i, 6));
    }
    std::vector<double> done(static_cast<std::size_t>(lmax + 1) * (kmax + 1), std::nan(""));
    double ssq = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int pi = qno(i, 2), l = qno(i, 4), jk = qno(i, 5), k = qno(i, 6), jm = qno(i, 7),
                  m = qno(i, 8);
        ifzdat.lfz = l;
        ifzdat.kfz = k;
        double x = 0.0;
        if (qno(i, 1) == 0 && jk == 1 && jm == 1 && m == 0 && pi == 0 && l % 2 == 0 && k % 2 == 0) {
            double* known = l >= 0 && k >= 0 ? &done[static_cast<std::size_t>(l) * (kmax + 1) + k] : nullptr;
            if (eprprm.lpot == 0) {
                x = (l == 0 && k == 0) ? 1.0 : 0.0;
            } else if (eprprm.kpot == 0 && k != 0) {
                x = 0.0;
            } else if (known && !std::isnan(*known)) {
                x = *known;
            } else {
                double sum = 0.0;
                int npts = 0, flag = 0;
                ccrint(0.0, 1.0, 1.0e-8, 1.0e-10, sum, npts, fz, flag);
                // normalisation of P_L^K: 1/sqrt((L+K)!/(L-K)!), 1/sqrt(2) for K = 0
                double fact = 1.0;
                for (int j = l - k + 1; j <= l + k; ++j) fact *= j;
                const double nk = k == 0 ? 1.0 / std::sqrt(2.0) : 1.0 / std::sqrt(fact);
                x = std::sqrt(2.0 * l + 1.0) * nk * sum;
                if (known) *known = x;
            }
        }
        v(i) = cplx(x, 0.0);
        ssq += x * x;
    }
    const double norm = std::sqrt(ssq);
    int nstv = 0;
    for (int i = 1; i <= n; ++i) {
        const double x = v(i).real() / norm;
        // a zero vector gives 0/0 here; it stays zero
        if (!(std::abs(x) > RNDOFF)) {
            v(i) = cplx(0.0, 0.0);
        } else {
            v(i) = cplx(x, 0.0);
            ++nstv;
        }
    }
    eprprm.nstv = nstv;
}

void stvecd(const cplx* ev, const cplx* evec) {
    const int ndimo = eprprm.ndimo, ndimd = eprprm.ndimd, nevx = eprprm.nevx;
    auto cf = [](int code) { return eprprm.cfval(code); };
    auto ea = [&](int i, int j) { return evec[(i - 1) + static_cast<std::size_t>(MXDIM) * (j - 1)]; };
    auto& z = stvcom.stvzw;
    const auto& stvx = stvcom.stvx;
    cplx* p = wkspcm.tdiag.data();
    cplx* w = wkspcm.toffd.data();

    if (ndimd > MXDIM) stopl({"in stvecd, MXDIM dimension exceeded ", MXDIM, ndimd});

    // projections of the starting vector on the eigenvectors
    for (int j = 1; j <= nevx; ++j) {
        cplx s(0.0, 0.0);
        for (int i = 1; i <= ndimo; ++i) s += ea(i, j) * stvx(i);
        p[j - 1] = s;
    }

    for (int k = 0; k <= 4; ++k) {
        // time in microseconds times the electron gyromagnetic ratio
        const double t = (cf(pc::INIT1) + k * cf(pc::STEPT1)) * 0.001 * 17.60844783;
        for (int j = 1; j <= nevx; ++j) w[j - 1] = std::exp(-t * ev[j - 1]);
        cplx* u = z.col(k + 1);
        for (int i = 1; i <= ndimo; ++i) {
            cplx s(0.0, 0.0);
            for (int j = 1; j <= nevx; ++j) s += ea(i, j) * w[j - 1] * p[j - 1];
            u[i - 1] = s;
        }
        // onto the diagonal space, backward so that each row is read before
        // the rows derived from it overwrite it
        int r = ndimd;
        for (int i = ndimo; i >= 1; --i) {
            const int np = pulsep.pid(i);
            if (np != 1 && np != 2) stopl({"pid error in stvecd ", i, np});
            if (r - np + 1 < i) stopl({"in stvecd, diagonal rows do not match the basis ", i, r});
            const cplx ui = u[i - 1];
            for (int c = 0; c < np; ++c, --r) u[r - 1] = pulsep.pidcof(r) * ui;
        }
    }

    cplx* stvz = stvcom.stvz();
    for (int r = 1; r <= ndimd; ++r)
        stvz[r - 1] = 0.3 * z(r, 1) + 0.2 * (z(r, 2) + z(r, 3) + z(r, 4)) + 0.1 * z(r, 5);

    cplx nrm;
    znormu(nrm, stvz, ndimd);
    // a vector with a zero square sum is left as it is (all zero, or nearly so)
    if (nrm != cplx(0.0, 0.0))
        for (int r = 1; r <= ndimd; ++r) stvz[r - 1] /= nrm;
}
