// Spectrum calculation driver: one spectrum of one site of the parameter
// store at a work level (2 full, 1 reassembly from the cached
// eigen-solutions, 0 broadening and transform of the stored time signal).
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

// a message on the output unit, and again on the terminal when that is not it
void msg(const char* layout, std::initializer_list<fmt::arg> items = {}) {
    fmt::write(stdio.outunit, layout, items);
    if (stdio.outunit != 6) fmt::write(6, layout, items);
}

constexpr const char* CRITIC = "(/,5x,\"** Critical ERROR in SIM2D routine **\")";

// a site whose notice is written and not yet followed by a complete calculation
bool mixnoted[MXSITE + 1] = {};

void mix_notice(double miss, double psi) {
    const char* layout =
        "(/,5x,\"** NOTE: the diagonal-space pairs kept miss \",f5.1,\" % of the signal at\",/,"
        "5x,\"   zero mixing time (PSI\",f7.2,\"): IEXP 3 to 5 spectra may be far off **\")";
    msg(layout, {100.0 * miss, psi});
}

bool pow2(int n) { return n >= 1 && n <= MXAXIS && (n & (n - 1)) == 0; }

// copies set b of the all-sets stores into the working tables unless it is
// loaded already; false when the set does not fit them
bool bload(int b) {
    const int ndo = mulcomp.ndimoss(b), ndd = mulcomp.ndimdss(b);
    const int ro = mindexo.mptro(b), rd = mindexd.mptrd(b);
    if (ndo < 0 || ndd < 0 || ndo > MXDIM || ndd > 2 * MXDIM || ro < 1 || rd < 1 ||
        ro + ndo - 1 > MXMQNO || rd + ndd - 1 > MXMQND)
        return false;
    eprprm.ndimo = ndo;
    eprprm.ndimd = ndd;
    if (b == mindexo.ibload) return true;
    mindexo.ibload = b;
    for (int c = 1; c <= 8; ++c) {
        for (int i = 1; i <= ndo; ++i) indexo.qno(i, c) = mindexo.mqno(ro + i - 1, c);
        for (int i = 1; i <= ndd; ++i) indexd.qnd(i, c) = mindexd.mqnd(rd + i - 1, c);
    }
    for (int i = 1; i <= ndd; ++i) pulsep.pidcof(i) = pulsep.pidcofall(rd + i - 1);
    for (int i = 1; i <= ndo; ++i) pulsep.pid(i) = pulsep.pidall(ro + i - 1);
    return true;
}

// what spectrum s of the site is now to be calculated from
void record(calcrec& r, int s, int site, int b, int npt1, int npt2, const cplx* at) {
    for (int k = 1; k <= MXFPRM; ++k) r.f(k) = parms.prmval(k, s, site);
    for (int k = 1; k <= MXIPRM; ++k) r.iv(k) = parms.iprval(k, s, site);
    r.basis = b;
    r.ndo = eprprm.ndimo;
    r.ndd = eprprm.ndimd;
    r.npt1 = npt1;
    r.npt2 = npt2;
    r.at = at;
    r.g0 = 0.0;
}

// Values that act only after the decompositions: broadening, the widths and
// shift of the assembly, the time axes, weights. The first time axis also
// makes the diagonal-space starting vector, so it counts for a reassembly
// that uses the diagonal space; the tilt counts only when it is not replaced
// by the orientation series. The BASIS dimensions, the experiment and the
// combination type do not enter the matrices.
bool assembly_value(int code, bool usesdiag, int nort) {
    using namespace pc;
    switch (code) {
        case GIB: case LIB: case HWID: case MWID: case SITEWG: case SHFT:
        case INIT2: case STEPT2: case TFIX: case WEIGHT:
            return true;
        case INIT1: case STEPT1:
            return !usesdiag;
        case PSI:
            return nort > 1;
        default:
            return false;
    }
}
bool assembly_int(int pos) {
    using namespace pc;
    return pos == IEXP || pos == ICOMB || pos == DUM1 || pos == DUM2;
}

bool same_set(const calcrec& a, const calcrec& b) {
    return a.basis == b.basis && a.ndo == b.ndo && a.ndd == b.ndd;
}

// the cached decompositions of the site serve a calculation from these values
bool same_solution(const calcrec& have, const calcrec& now, bool usesdiag) {
    if (!same_set(have, now)) return false;
    for (int k = 1; k <= MXIPRM; ++k)
        if (!assembly_int(k) && have.iv(k) != now.iv(k)) return false;
    const int nort = now.iv(pc::NORT);
    for (int k = 1; k <= MXFPRM; ++k)
        if (!assembly_value(k, usesdiag, nort) && !(have.f(k) == now.f(k))) return false;
    return true;
}

// the stored time signal is the one these values give, apart from broadening
bool same_signal(const calcrec& have, const calcrec& now) {
    using namespace pc;
    if (!same_set(have, now) || have.at != now.at || have.npt1 != now.npt1 || have.npt2 != now.npt2)
        return false;
    for (int k = 1; k <= MXIPRM; ++k)
        if (k != DUM1 && k != DUM2 && have.iv(k) != now.iv(k)) return false;
    for (int k = 1; k <= MXFPRM; ++k)
        if (k != GIB && k != LIB && k != SITEWG && k != WEIGHT && !(have.f(k) == now.f(k))) return false;
    return true;
}

}  // namespace

void sim2d(int icalc, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site, int& ierr) {
    ierr = 0;
    // the per-site caches exist for two sites only
    if (s < 1 || s > MXSPEC || site < 1 || site > MXSITE) {
        msg("(/,5x,\"** ERROR, spectrum or site out of range in SIM2D **\")");
        ierr = -20;
        return;
    }
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = parms.prmval(k, s, site);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = parms.iprval(k, s, site);
    const int iexp = eprprm.cival(pc::IEXP);

    // refused before anything is calculated: types without a signal rule,
    // and axes the radix-2 transform cannot take
    if (iexp > 5) {
        msg("(/,5x,\"** ERROR, experiment type IEXP above 5 in SIM2D **\")");
        ierr = -21;
        return;
    }
    if (!pow2(npt1) || (iexp >= 1 && !pow2(npt2))) {
        msg("(/,5x,\"** ERROR, points per axis must be a power of two up to 256 in SIM2D **\")");
        ierr = -22;
        return;
    }

    const int b = mulcomp.bsindx(1, s, site);
    if (b != 0 && (b < 1 || b > MXBASIS || !bload(b))) {
        msg("(/,5x,\"** ERROR, basis set too large for SIM2D **\")");
        ierr = -23;
        return;
    }

    auto& ec = egvcom;
    calcrec now;
    record(now, s, site, b, npt1, npt2, tdsig);
    // a transform only when the stored signal is known to be this one; its
    // broadening then uses the g value it was made with, not that of
    // whatever was checked last
    if (icalc <= 0 && b != 0) {
        if ((ec.sigok(s, site) & 1) && same_signal(ec.sigsv(s, site), now))
            eprprm.g0 = ec.sigsv(s, site).g0;
        else
            icalc = 1;
    }

    if (icalc >= 1) {
        if (b == 0) {
            msg("(/,5x,\"** ERROR, basis not set in SIM2D **\")");
            ierr = -1;
            return;
        }
        eprprm.ibasok = -1;
        pcheck(6, ierr);
        if (ierr < 0) {
            msg("(/,5x,\"** Calculation attempted with illegal \",\"parameters **\")");
            msg(CRITIC);
            return;
        }
        if (!bsserve(b, s, site)) {
            ierr = -26;
            return;
        }
        const int nort = eprprm.cival(pc::NORT);
        if (nort > MXORIENT) {
            msg("(/,5x,\"** ERROR, more than 16 orientations in SIM2D **\")");
            ierr = -24;
            return;
        }
        const bool diag = (eprprm.iexpok & 1) || iexp > 2;
        // the eigenvectors proper for any two-period or mixing spectrum of the series
        bool vecs = iexp >= 1;
        for (int j = 1; j <= mulcomp.nspectra; ++j) vecs = vecs || expdat.iexp(j) >= 1;

        // a reassembly needs the decompositions of the same orientations,
        // for the mixing types of the diagonal space, and from the same
        // model: otherwise recalculate
        if (icalc == 1 && (ec.nortsv(site) != nort || (iexp >= 3 && !ec.idgsv(site)) ||
                           (iexp >= 1 && !ec.ivcsv(site)) ||
                           !same_solution(ec.solsv(site), now, iexp >= 3)))
            icalc = 2;

        stveco();

        if (icalc >= 2) {
            double miss = 0.0, misspsi = 0.0;
            ec.nortsv(site) = 0;  // not valid again until every orientation is done
            eprprm.ivalok = vecs ? 0 : -1;
            for (int o = 1; o <= nort; ++o) {
                if (nort > 1)
                    eprprm.cfval(pc::PSI) =
                        std::acos(static_cast<double>(o - 1) / (nort - 1)) * 180.0 / std::numbers::pi;
                if (parms.idebug & 1) {
                    fmt::write(3, "(/,70(\"#\"),/,5x,\"Orientation \",i2,\"  : psi = \",f5.2,/,70(\"#\"))",
                               {o, eprprm.cfval(pc::PSI)});
                    fmt::write(3, "(/,\"### OFF-DIAGONAL ###\")");
                }
                cplx* egx = &ec.egvalx(1, o, site);
                cplx* evx = &bigg.evecx(1, 1, o, site);
                evcgf(1, stvcom.stvx.data(), eprprm.nevx, egx, evx, ierr);
                if (ierr < 0) {
                    msg(CRITIC);
                    return;
                }
                if (eprprm.nevx > MXEVEC) {
                    msg("(/,5x,\"** ERROR, more than 256 eigenvalues retained in SIM2D **\")");
                    ierr = -25;
                    return;
                }
                eprprm.nevxt(o, site) = eprprm.nevx;
                const double b0 = eprprm.cfval(pc::B0);
                for (int k = 1; k <= eprprm.nevx; ++k) egx[k - 1] += cplx(0.0, b0);
                evalok(1, egx, stdio.outunit);

                if (diag) {
                    if (parms.idebug & 1) fmt::write(3, "(/,\"### DIAGONAL ###\")");
                    stvecd(egx, evx);
                    evcgf(0, stvcom.stvz(), eprprm.nevz, &ec.egvalz(1, o, site),
                          &bigg2.evecz(1, 1, o, site), ierr);
                    if (ierr < 0) {
                        msg(CRITIC);
                        return;
                    }
                    if (eprprm.nevz > MXEVEZ) {
                        msg("(/,5x,\"** ERROR, more than 256 eigenvalues retained in SIM2D **\")");
                        ierr = -25;
                        return;
                    }
                    eprprm.nevzt(o, site) = eprprm.nevz;
                    evalok(0, &ec.egvalz(1, o, site), stdio.outunit);
                    const double m = mixcap(egx, evx, &bigg2.evecz(1, 1, o, site), eprprm.nevx, eprprm.nevz,
                                            eprprm.ndimo, npt1);
                    if (m > miss) miss = m, misspsi = eprprm.cfval(pc::PSI);
                }
            }
            // once for a site, until a calculation of it is complete again
            if (miss > MIXMISS && !mixnoted[site]) mix_notice(miss, misspsi);
            mixnoted[site] = miss > MIXMISS;
            ec.nortsv(site) = nort;
            ec.idgsv(site) = diag ? 1 : 0;
            ec.ivcsv(site) = vecs ? 1 : 0;
            ec.solsv(site) = now;
        }

        // orientation average: end points of a tilt series count half, and
        // the weights sum to 1, so that a spectrum has the size of one
        // orientation whatever NORT is and sites of different NORT combine
        // in proportion to their site weights
        const std::size_t npts = static_cast<std::size_t>(npt1) * (npt2 >= 1 ? npt2 : 1);
        for (std::size_t i = 0; i < npts; ++i) tdsig[i] = cplx(0.0, 0.0);
        const double wsum = nort > 1 ? nort - 1.0 : 1.0;
        for (int o = 1; o <= nort; ++o) {
            eprprm.nevx = eprprm.nevxt(o, site);
            eprprm.nevz = eprprm.nevzt(o, site);
            const double w = ((nort == 1 || (o > 1 && o < nort)) ? 1.0 : 0.5) / wsum;
            spcalc(w, &ec.egvalx(1, o, site), &ec.egvalz(1, o, site), &bigg.evecx(1, 1, o, site),
                   &bigg2.evecz(1, 1, o, site), tdsig, npt1, npt2);
        }
        now.g0 = eprprm.g0;
        ec.sigsv(s, site) = now;
        ec.sigok(s, site) = 1;
    }

    convft(tdsig, spcout, npt1, npt2);
}
