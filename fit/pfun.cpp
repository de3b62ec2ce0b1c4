// The objective of the fit: trial values into the store, every spectrum of
// every site at the work level its recalculation state allows, the shift of
// each data set from its cw-equivalent row, the combination of the sites, the
// scaling per scale group and the weighted residuals; also the forward-
// difference Jacobian, its dump file and the iteration line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/units.h"

spcfn pfcalc = sim2d;

namespace {

constexpr char CCHAR[] = "1234567890abcdefghij";

double TOTWGT2[MXSPEC + 1];

// Work level of a spectrum calculation from the recalculation state of its site.
int icalc_of(int state) {
    switch (state) {
        case 1: return 1;
        case 2: return 0;
        case 4: return 0;
        default: return 2;
    }
}

bool flag(int v) { return (v & 1) != 0; }

// Every spectrum of a site must be driven by the entry that drives spectrum 1.
void consistent(int p, int s, int t) {
    if (parms.ivslot(p, s, t) != parms.ivslot(p, 1, t)) {
        fmt::listw(6, {"different parameters for different "});
        std::string last = fmt::list({"spectra not allowed yet (in pfun)."});
        if (!last.empty() && last.back() == '\n') last.pop_back();
        units::stop(last);
    }
}

void fail_message() {
    const char* layout = "(/,20x,\"*** Error: fit or search procedure terminating\",\" ***\",/)";
    if (stdio.outunit != 6) fmt::write(6, layout);
    fmt::write(stdio.outunit, layout);
}

// Calculates spectrum s of site t at work level w into its place in tdspec.
void calculate(int w, int s, int t, int na, int nb, int& ierr) {
    const int j = expdat.ptstart(s);
    pfcalc(w, &tdspec.tdsig(j, t), &tdspec.spcout(j, t), na, nb, s, t, ierr);
    parms.reclev(t) = std::max(parms.reclev(t), 1);
}

// The spectrum pass: every data set of every site that is not up to date.
// The work level is taken after the series settings and the shift have been
// copied, so that a changed shift is never left out of an up-to-date site.
bool spectrum_pass() {
    for (int t = 1; t <= mulcomp.ncomps; ++t) {
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            int na = 0, nb = 0;
            setspc(s, t, na, nb);
            if (parms.reclev(t) == 4) continue;
            const int w = icalc_of(parms.reclev(t));
            int ierr = 0;
            calculate(w, s, t, na, nb, ierr);
            if (ierr != 0) {
                fail_message();
                return false;
            }
        }
        parms.reclev(t) = 4;
    }
    return true;
}

// Sum of the absolute site weights of each data set.
void site_weights() {
    for (int s = 1; s <= mulcomp.nspectra; ++s) {
        double sum = 0.0;
        for (int t = 1; t <= mulcomp.ncomps; ++t) sum += std::fabs(parms.prmval(pc::SITEWG, s, t));
        TOTWGT2[s] = sum;
    }
}

// calctot of data set s at its last site; zero where no site has weight.
void combine(int s, int t) {
    const int j0 = expdat.ptstart(s), np = expdat.npt(s);
    const double wt = std::fabs(parms.prmval(pc::SITEWG, s, t));
    for (int j = j0; j < j0 + np; ++j) {
        const cplx v = wt * tdspec.spcout(j, t);
        tdspec.calcsum(j) = t == 1 ? v : tdspec.calcsum(j) + v;
        if (t == mulcomp.ncomps)
            tdspec.calctot(j) = TOTWGT2[s] > 0.0 ? std::abs(tdspec.calcsum(j)) / TOTWGT2[s] : 0.0;
    }
}

bool finite_range(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

void print_mode(int n, const double* x) {
    const int L = std::min(12 * n + 16, 132);
    const std::string dashes(static_cast<std::size_t>(L), '-');
    std::vector<int> out;
    if (stdio.outunit != 6) out.push_back(6);
    out.push_back(stdio.outunit);
    if (parms.iter == 1) {
        std::vector<fmt::arg> names;
        for (int k = 1; k <= n; ++k) names.emplace_back(parms.vrname(k).full());
        for (int u : out) {
            fmt::write(u, "(/,a)", {dashes});
            fmt::write(u, "(\"Iter\",5x,\"RmsDv\",10(6x,a))", names);
            fmt::write(u, "(a)", {dashes});
        }
    }
    const double rms = expdat.nptall > 0 ? parms.resnrm / std::sqrt(double(expdat.nptall)) : 0.0;
    std::vector<fmt::arg> row{parms.iter, rms};
    for (int k = 1; k <= n; ++k) {
        double v = x[k - 1];
        if (parms.vrprm(k) == pc::SITEWG) {
            double sum = 0.0;
            for (int t = 1; t <= mulcomp.ncomps; ++t) sum += parms.prmval(pc::SITEWG, 1, t);
            if (sum != 0.0) v /= sum;
        }
        row.emplace_back(v);
    }
    for (int u : out) fmt::write(u, "(i4,4x,g10.4,2x,10(g12.6))", row);
}

// Residual mode; iflag -1 when a calculation failed or gave no number.
void residuals(int m, int n, const double* x, double* fvec, int& iflag) {
    const bool data = datain();
    const int ns = mulcomp.nspectra, nc = mulcomp.ncomps;

    // trial values: only significant changes are written
    for (int k = 1; k <= n; ++k) {
        const int p = parms.vrprm(k);
        for (int t = 1; t <= nc; ++t) {
            for (int s = 1; s <= ns; ++s) {
                if (parms.ivslot(p, s, t) == k && vchange(x[k - 1], parms.prmval(p, s, t))) {
                    parms.reclev(t) = std::min(parms.reclev(t), lpnaa.chglev[p]);
                    parms.prmval(p, s, t) = x[k - 1];
                }
                consistent(p, s, t);
            }
        }
    }

    // shift phase: each site's spectrum of the data set's own experiment at
    // zero shift, and from it the cw-equivalent row by the rule the measured
    // row was taken with; only for the sites that change
    bool cwdone[MXSPEC + 1] = {};
    static int pos[MXAXIS];
    for (int t = 1; t <= nc; ++t) {
        for (int s = 1; s <= ns; ++s) {
            const int w = icalc_of(parms.reclev(t));
            if (!data || w == 0 || expdat.ishift(s) == 0) continue;
            int na = 0, nb = 0;
            setspc(s, t, na, nb);
            parms.prmval(pc::SHFT, s, t) = 0.0;
            int ierr = 0;
            calculate(w, s, t, na, nb, ierr);
            if (ierr != 0) {
                fail_message();
                iflag = -1;
            }
            const int n = cwrow(na, nb, expdat.iexp(s), expdat.icomb(s), expdat.stept1(s),
                                expdat.stept2(s), pos);
            if (n <= 0) continue;
            const int j0 = expdat.ptstart(s), c0 = expdat.cwstrt(s);
            for (int i = 0; i < n; ++i)
                expdat.cwsite(c0 + i, t) = pos[i] < 0 ? cplx(0.0, 0.0) : tdspec.spcout(j0 + pos[i], t);
            cwdone[s] = true;
        }
    }
    // shift pass, for every data set whose calculated row changed: the lag of
    // the measured row against the combined calculated one, in MHz on the
    // row's axis (a point is 1000/(n dt) MHz); SHFT moves the row of a
    // one-period spectrum of the opposite sense the other way
    for (int s = 1; s <= ns; ++s) {
        if (!data || !cwdone[s] || expdat.ishift(s) == 0) continue;
        const bool onep = expdat.iexp(s) <= 0;
        const int n = cwrow(expdat.npt1(s), expdat.npt2(s), expdat.iexp(s), expdat.icomb(s),
                            expdat.stept1(s), expdat.stept2(s), nullptr);
        const int c0 = expdat.cwstrt(s);
        double tw = 0.0;
        for (int t = 1; t <= nc; ++t) tw += std::fabs(parms.prmval(pc::SITEWG, s, t));
        for (int j = c0; j < c0 + n; ++j) {
            cplx sum = 0.0;
            for (int t = 1; t <= nc; ++t)
                sum += std::fabs(parms.prmval(pc::SITEWG, s, t)) * expdat.cwsite(j, t);
            expdat.cwsum(j) = sum;
            expdat.cwcalc(j) = tw > 0.0 ? std::abs(sum) / tw : 0.0;
        }
        // the correlation needs a power-of-two row of at least 4 points
        if (n < 4 || (n & (n - 1)) != 0) continue;
        double lag = 0.0, peak = 0.0;
        xshft(&expdat.cwdata(c0), &expdat.cwcalc(c0), n, wkspcm.tdiag.data(), wkspcm.toffd.data(), lag,
              peak);
        const double dt = onep ? expdat.stept1(s) : expdat.stept2(s);
        const double sense = onep && expdat.icomb(s) != 1 ? -1.0 : 1.0;
        const double shift = sense * lag * 1000.0 / (n * dt);
        expdat.spshft(s) = std::isfinite(shift) ? shift : 0.0;
    }

    if (!spectrum_pass()) {
        iflag = -1;
        return;
    }
    site_weights();

    // test spectra and the combination of the sites
    static fchar<40> fnmtst = [] { fchar<40> f; f.set("simss??.tst"); return f; }();
    for (int t = 1; t <= nc; ++t) {
        for (int s = 1; s <= ns; ++s) {
            const int j0 = expdat.ptstart(s), np = expdat.npt(s);
            for (int j = j0; j < j0 + np; ++j) tdspec.spcmag(j, t) = std::abs(tdspec.spcout(j, t));
            fnmtst[5] = CCHAR[s - 1];
            fnmtst[6] = CCHAR[t - 1];
            double smin = 0.0, smax = 0.0;
            wrfit(&tdspec.spcmag(j0, t), s, smin, smax, fnmtst);
            combine(s, t);
        }
    }

    if (data) {
        sscale(tdspec.calctot.data());
        for (int s = 1; s <= ns; ++s) {
            const int j0 = expdat.ptstart(s);
            for (int j = j0; j < j0 + expdat.npt(s); ++j)
                fvec[j - 1] = (tdspec.calctot(j) - expdat.datbuf(j)) * expdat.weight(s);
        }
    }
    // a calculation that produced no number ends the fit rather than steer it
    const bool ok = data ? finite_range(fvec, m) : finite_range(tdspec.calctot.data(), m);
    if (!ok) {
        fail_message();
        iflag = -1;
        return;
    }

    if (flag(parms.idebug)) {
        fmt::write(3, "(/,\" ** \",6x,\"Spectrum\",5x,\"Scale Factor\",5x,\"Shift Factor **\")");
        for (int s = 1; s <= parms.nser; ++s)
            fmt::write(3, "(13x,i1,7x,g14.7,3x,g14.7)", {s, expdat.sptwgt(s), expdat.spshft(s)});
    }
}

// Moves every cell that entry k drives by dv from the value it held when the
// column began (base), without the change test; dv 0 restores them. The base
// is the stored value, which the base spectra were calculated with: the
// residual mode leaves an insignificant change of x unwritten, and a
// difference taken from x would fold that change, over the small step, into
// the column.
double base[MXSPEC + 1][MXSITE + 1];

void drive(int k, double dv, bool start) {
    const int p = parms.vrprm(k);
    for (int t = 1; t <= mulcomp.ncomps; ++t) {
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            if (parms.ivslot(p, s, t) == k) {
                if (start) base[s][t] = parms.prmval(p, s, t);
                parms.reclev(t) = std::min(parms.reclev(t), lpnaa.chglev[p]);
                parms.prmval(p, s, t) = base[s][t] + dv;
            }
            consistent(p, s, t);
        }
    }
}

void jacobian(int m, int n, double* x, const double* fvec, double* fjac, int ldfjac, int& iflag) {
    for (int k = 1; k <= n; ++k) {
        const double x0 = x[k - 1], h = parms.vrstep(k);
        x[k - 1] = x0 + h;
        drive(k, h, true);
        if (!spectrum_pass()) {
            // the caller keeps x as its current point: undo the perturbation
            x[k - 1] = x0;
            drive(k, 0.0, false);
            iflag = -1;
            return;
        }
        site_weights();
        for (int t = 1; t <= mulcomp.ncomps; ++t)
            for (int s = 1; s <= mulcomp.nspectra; ++s) combine(s, t);
        // the column is the difference of the residual that the fit minimises,
        // so the scale factors are fitted again at the perturbed point, as the
        // residual mode does, and then put back; the shifts stay as they are
        double kept[MXSPEC + 1];
        for (int s = 1; s <= MXSPEC; ++s) kept[s] = expdat.sptwgt(s);
        if (datain()) sscale(tdspec.calctot.data());
        double* col = fjac + static_cast<std::size_t>(ldfjac) * (k - 1);
        for (int s = 1; s <= mulcomp.nspectra; ++s) {
            const int j0 = expdat.ptstart(s);
            const double wt = expdat.weight(s);
            for (int j = j0; j < j0 + expdat.npt(s); ++j)
                col[j - 1] = ((tdspec.calctot(j) - expdat.datbuf(j)) * wt - fvec[j - 1]) / h;
        }
        for (int s = 1; s <= MXSPEC; ++s) expdat.sptwgt(s) = kept[s];
        x[k - 1] = x0;
        drive(k, 0.0, false);
        if (!finite_range(col, m)) {
            fail_message();
            iflag = -1;
            return;
        }
    }
    if (iflag == 3) {
        const std::string name = fmt::format("(\"kvxjac.\",i3.3)", {parms.iter}).substr(0, 10);
        if (units::open(9, name, units::mode::replace)) {
            std::vector<fmt::arg> row;
            for (int i = 1; i <= m; ++i) {
                row.clear();
                row.emplace_back(expdat.datbuf(i));
                row.emplace_back(fvec[i - 1]);
                for (int k = 1; k <= n; ++k)
                    row.emplace_back(fjac[(i - 1) + static_cast<std::size_t>(ldfjac) * (k - 1)]);
                fmt::write(9, "(10(g12.5,1x))", row);
            }
            units::close(9);
        }
    }
}

}  // namespace

void setspc(int s, int t, int& na, int& nb) {
    if (s < 1 || s > parms.nser) return;
    bool changed = false;
    const struct {
        int code;
        double value;
    } series[] = {
        {pc::INIT1, expdat.init1(s)}, {pc::STEPT1, expdat.stept1(s)}, {pc::INIT2, expdat.init2(s)},
        {pc::STEPT2, expdat.stept2(s)}, {pc::TFIX, expdat.tfix(s)}, {pc::SHFT, expdat.spshft(s)},
    };
    for (const auto& v : series) {
        if (vchange(parms.prmval(v.code, s, t), v.value)) changed = true;
        parms.prmval(v.code, s, t) = v.value;
    }
    if (parms.iprval(pc::IEXP, s, t) != expdat.iexp(s) || parms.iprval(pc::ICOMB, s, t) != expdat.icomb(s))
        changed = true;
    parms.iprval(pc::IEXP, s, t) = expdat.iexp(s);
    parms.iprval(pc::ICOMB, s, t) = expdat.icomb(s);
    if (changed) parms.reclev(t) = std::min(parms.reclev(t), 1);
    na = expdat.npt1(s);
    nb = expdat.npt2(s);
}

void pfun(int m, int n, double* x, double* fvec, double* fjac, int ldfjac, int& iflag) {
    if (iflag < 0) return;
    if (iflag == 0) {
        print_mode(n, x);
    } else if (iflag == 1) {
        residuals(m, n, x, fvec, iflag);
    } else {
        jacobian(m, n, x, fvec, fjac, ldfjac, iflag);
    }
}
