// The fit driver: checks that the parameters can be calculated, runs the
// Levenberg-Marquardt driver on the objective and reports the result, or makes
// a single calculation; writes the calculated spectrum of every data set.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <cminpack.h>

#include "fit/fit.h"
#include "store/files.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/units.h"

namespace {

// result texts of the driver, codes 0 to 10
const char* const MINERR[11] = {
    "Bad input parameters            ", "Chi-squared convergence         ",
    "X vector convergence            ", "Chi-squared/X vector convergence",
    "Gradient convergence            ", "Max function evaluations reached",
    "Max iterations reached          ", "FTOL too small                  ",
    "XTOL too small                  ", "Zero Jacobian or GTOL too small ",
    "Terminated internally           ",
};

bool flag(int v) { return (v & 1) != 0; }

// The series layout that every calculation writes into: set up, within the
// stores, for every spectrum, and one spectrum calculated for each data set.
bool series_ok() {
    if (parms.nsrset < 9 || mulcomp.nspectra != parms.nser) return false;
    for (int s = 1; s <= mulcomp.nspectra; ++s) {
        if (expdat.npt1(s) < 1 || expdat.npt1(s) > MXAXIS || expdat.npt2(s) < 1 ||
            expdat.npt2(s) > MXAXIS)
            return false;
        if (expdat.ptstart(s) < 1 || expdat.ptstart(s) + expdat.npt(s) - 1 > MXPT) return false;
    }
    return true;
}

// Writes the accepted point of a fit exactly into every cell its entries
// drive, so that the store does not keep the last trial point and STATUS,
// PARMS and the next fit start from the reported values. Any difference from
// the last evaluated value makes the site recalculate, so that the next
// calculation gives the reported deviation.
void store_xvary() {
    for (int k = 1; k <= parms.nvary; ++k) {
        const int p = parms.vrprm(k);
        for (int t = 1; t <= mulcomp.ncomps; ++t)
            for (int s = 1; s <= mulcomp.nspectra; ++s)
                if (parms.ivslot(p, s, t) == k) {
                    if (lmcom.xvary(k) != parms.prmval(p, s, t))
                        parms.reclev(t) = std::min(parms.reclev(t), lpnaa.chglev[p]);
                    parms.prmval(p, s, t) = lmcom.xvary(k);
                }
    }
}

void report(int nfev) {
    const int m = expdat.nptall, n = parms.nvary;
    const int out = stdio.outunit;
    const bool trace = lmcom.itrace != 0;
    parms.resnrm = enorm(m, lmcom.fvec.data());
    const double rms = parms.resnrm / std::sqrt(double(m));
    // with as many points as parameters there is no spread to estimate
    const bool dof = m > n;
    const double sigma = dof ? parms.resnrm / std::sqrt(double(m - n)) : 0.0;

    const char* B1 = "(/,2x,70(\"-\"),/)";
    const char* B2 =
        "(/,9x,\"MINPACK completed: \",a,/,12x,\"Function evaluations: \",i4,/,12x,\"There were \","
        "i2,\" parameters and \",i6,\" data points\")";
    const char* B3 = "(12x,\"Rms Deviation = \",g13.6,/,12x,\"chi-squared = \",g13.6,/)";
    const std::vector<fmt::arg> b2{MINERR[lmcom.info], nfev, n, m};
    const std::vector<fmt::arg> b3{rms, parms.resnrm * parms.resnrm};
    fmt::write(out, B1);
    fmt::write(out, B2, b2);
    fmt::write(out, B3, b3);
    fmt::write(out, B1);
    if (out != 6) {
        fmt::write(6, B2, b2);
        fmt::write(6, B3, b3);
    }
    if (trace) {
        fmt::write(7, B2, b2);
        fmt::write(7, B3, b3);
    }

    const double tol = lmcom.xtol * lmcom.xtol;
    covar(n, lmcom.fjac.data(), MXPT, lmcom.ipvt.data(), tol, lmcom.wa1.data());
    // the driver's R factor is in the free variables: back to the bounded ones
    for (int i = 1; i <= n; ++i) {
        const double si = mapslope(i, lmcom.xvary(i));
        for (int j = 1; j <= n; ++j) {
            lmcom.fjac(i, j) *= si;
            lmcom.fjac(j, i) *= si;
        }
    }
    auto V = [](int i, int j) { return lmcom.fjac(i, j); };

    // correlation matrix, upper triangle under the names
    const int c0 = std::max(36 - 4 * n, 1);
    const int width = c0 + 8 * n + 8;
    fmt::write(out, "(/,24x,\"*** Correlation Matrix ***\",/)");
    std::string line(132, ' ');
    for (int k = 1; k <= n; ++k) line.replace(c0 - 1 + 8 * (k - 1), 8, " " + parms.vrname(k).full() + " ");
    fmt::write(out, "(a)", {line.substr(0, width)});
    for (int i = 1; i <= n; ++i) {
        line.assign(132, ' ');
        for (int j = i; j <= n; ++j) {
            if (j == i) {
                const double e = std::sqrt(std::fabs(V(i, i))) * sigma;
                parms.vrerr(i) = std::isfinite(e) ? e : 0.0;
            }
            const double d = std::sqrt(V(i, i) * V(j, j));
            // a parameter beyond the numerical rank has no correlation to show:
            // 0 rather than what an earlier fit left in the cell
            lmcom.corrmat(i, j) = d != 0.0 && std::isfinite(d) ? V(i, j) / d : 0.0;
            line.replace(c0 - 1 + 8 * (j - 1), 8, fmt::fwd(lmcom.corrmat(i, j), 8, 4));
        }
        fmt::write(out, "(a)", {line.substr(0, width)});
    }

    fmt::write(out, B1);
    fmt::write(out, "(/,9x,\"*** Final Parameters ***\",/,7x,\" Parameter      Value\",/,7x,26(\"-\"),/)");
    for (int k = 1; k <= n; ++k) {
        if (dof)
            fmt::write(out, "(10x,a6,\" = \",g13.7,\" +/- \",g13.7)",
                       {parms.vrname(k).full(), lmcom.xvary(k), parms.vrerr(k)});
        else
            fmt::write(out, "(10x,a6,\" = \",g13.7,\" +/- \",\"    undefined\")",
                       {parms.vrname(k).full(), lmcom.xvary(k)});
    }
    fmt::write(out, "()");
}

// Writes the calculated spectrum of every data set to its ".fit" file.
void write_fits() {
    const bool data = datain();
    for (int i = 1; i <= parms.nser; ++i) {
        const int p0 = expdat.ptstart(i), np = expdat.npt(i);
        const double scale = expdat.dscale(i);
        const bool rescale = scale != 0.0 && std::isfinite(scale);
        double smax = 0.0;
        for (int p = p0; p < p0 + np; ++p) {
            if (data) {
                // a set of weight 0 has no residuals: its scaled calculation stands
                double v = expdat.weight(i) != 0.0
                               ? lmcom.fvec(p) / expdat.weight(i) + expdat.datbuf(p)
                               : tdspec.calctot(p);
                if (rescale) v /= scale;
                tdspec.calctot(p) = v;
            }
            smax = std::max(smax, tdspec.calctot(p));
        }
        setdat(expdat.setname(i));
        double smin = 0.0;
        wrfit(&tdspec.calctot(p0), i, smin, smax, kvxnam.fitfil);
    }
}

}  // namespace

bool prmsok(int unit, bool* sizeonly) {
    bool b0ok = true, gok = true, dimok = true, dimdok = true, nortok = true, wgtok = true;
    int toolarge = 0;  // the largest diagonal space in use beyond the working tables
    const int b = mulcomp.nbasis;
    if (b < 1 || b > MXBASIS) {
        dimok = dimdok = false;
    } else {
        const int to = mindexo.mptro(b) + mulcomp.ndimoss(b);
        const int td = mindexd.mptrd(b) + mulcomp.ndimdss(b);
        if (to < 2 || to > MXMQNO + 1) dimok = false;
        if (td < 2 || td > MXMQNO + 1) dimdok = false;
    }
    for (int s = 1; s <= mulcomp.nspectra; ++s) {
        double wsum = 0.0;
        for (int c = 1; c <= mulcomp.ncomps; ++c) {
            auto big = [&](int code) { return std::fabs(parms.prmval(code, s, c)) > RNDOFF; };
            // the spherical and axial forms need positive values, the Cartesian
            // form only nonzero ones
            auto pos = [&](int code) { return parms.prmval(code, s, c) > RNDOFF; };
            if (!big(pc::B0)) b0ok = false;
            switch (parms.iprval(pc::IGSPH, s, c)) {
                case 1: if (!(big(pc::GXX) && big(pc::GYY) && big(pc::GZZ))) gok = false; break;
                case 2: if (!(pos(pc::GXX) || pos(pc::GYY) || pos(pc::GZZ))) gok = false; break;
                case 3: if (!(pos(pc::GXX) && pos(pc::GZZ))) gok = false; break;
                default: break;
            }
            const int bs = mulcomp.bsindx(1, s, c);
            if (bs < 1 || bs > MXBASIS) {
                dimok = dimdok = false;
            } else {
                if (mulcomp.ndimoss(bs) < 1 || mulcomp.ndimoss(bs) > MXDIM) dimok = false;
                if (mulcomp.ndimdss(bs) < 1) dimdok = false;
                // a spectrum through the diagonal space needs that space within
                // the working tables as well
                if (((eprprm.iexpok & 1) || expdat.iexp(s) > 2) && mulcomp.ndimdss(bs) > MXDIM) {
                    toolarge = std::max(toolarge, mulcomp.ndimdss(bs));
                }
            }
            const int nort = parms.iprval(pc::NORT, s, c);
            if (nort < 1 || nort > MXORIENT) nortok = false;
            wsum += std::fabs(parms.prmval(pc::SITEWG, s, c));
        }
        if (mulcomp.ncomps >= 1 && !(wsum > 0.0)) wgtok = false;
    }
    const bool layout = series_ok();

    if (!b0ok) fmt::write(unit, "(\"*** B0 is zero for spectrum ***\")");
    if (!gok) fmt::write(unit, "(\"*** Zero g-tensor value set ***\")");
    // a failed diagonal-space check is named also when that space is not in use,
    // so that no refusal goes without its reason
    if (!dimok || !dimdok || toolarge > 0) fmt::write(unit, "(\"*** Dimension of the matrix is not valid ***\")");
    if (toolarge > 0)
        fmt::write(unit, "(\"*** The diagonal space has \",i0,\" rows, above the limit of \",i0,\" ***\")",
                   {toolarge, MXDIM});
    if (!nortok) fmt::write(unit, "(\"*** Number of orientations for MOMD is not valid ***\")");
    if (!wgtok) fmt::write(unit, "(\"*** All site weights of a spectrum are zero ***\")");
    if (!layout) fmt::write(unit, "(\"*** Series parameters not properly set ***\",i3)", {parms.nsrset});
    const bool rest = b0ok && gok && dimok && dimdok && nortok && wgtok && layout;
    if (sizeonly) *sizeonly = rest && toolarge > 0;
    return rest && toolarge == 0;
}

void fitp() {
    const int out = stdio.outunit;
    // every spectrum and site needs its basis set
    eprprm.ibasok = -1;
    for (int c = 1; c <= mulcomp.ncomps; ++c)
        for (int s = 1; s <= mulcomp.nspectra; ++s)
            if (mulcomp.bsindx(1, s, c) == 0) eprprm.ibasok = 0;
    if (!flag(eprprm.ibasok)) {
        const char* msg = "(/,\"** Basis Index set is not properly set **\")";
        fmt::write(out, msg);
        if (out != 6) fmt::write(6, msg);
        return;
    }

    if (lmcom.itrace != 0) {
        units::open(7, kvxnam.trcfil.str().substr(0, static_cast<std::size_t>(std::max(kvxnam.lroot, 0))),
                    units::mode::append);
        lmcom.itrace = 7;
    }
    const bool trace = lmcom.itrace != 0;

    if (expdat.ndread != parms.nser)
        fmt::write(6, "(/,10x,\"*** Some datafiles are not read yet. ***\",/,10x,"
                      "\"*** Fit is independent of the data. ***\")");

    // start vector from the store
    for (int k = 1; k <= parms.nvary; ++k) {
        const int code = parms.vrprm(k);
        bool found = false;
        for (int c = 1; c <= mulcomp.ncomps && !found; ++c)
            for (int s = 1; s <= mulcomp.nspectra && !found; ++s)
                if (parms.ivslot(code, s, c) == k) {
                    lmcom.xvary(k) = parms.prmval(code, s, c);
                    found = true;
                }
        if (!found) {
            std::string msg = fmt::list({"error in fitp, never should get here", k});
            if (!msg.empty() && msg.back() == '\n') msg.pop_back();
            units::stop(msg);
        }
    }

    const bool data = datain();
    bool spectra = false;
    if (lmcom.maxitr >= 2 && lmcom.maxfun >= 2 && parms.nvary >= 1 && data) {
        lmcom.nprint = 1;
        int nfev = 0, njev = 0;
        lmkvx(pfun, expdat.nptall, parms.nvary, lmcom.xvary.data(), lmcom.fvec.data(),
              lmcom.fjac.data(), MXPT, lmcom.ftol, lmcom.xtol, lmcom.gtol, lmcom.maxfun,
              lmcom.maxitr, lmcom.diag.data(), parms.vrscl.data(), lmcom.bound, lmcom.nprint,
              lmcom.itrace, lmcom.ijacob, lmcom.info, nfev, njev, lmcom.ipvt.data(),
              lmcom.qtf.data(), lmcom.gnvec.data(), lmcom.sgrad.data(), lmcom.wa1.data(),
              lmcom.wa2.data(), lmcom.wa3.data(), lmcom.wa4.data());
        // the store keeps the best point found, not the last trial
        store_xvary();
        if (lmcom.info >= 1 && lmcom.info <= 3) {
            report(nfev);
            spectra = true;
            // a data set of weight 0 has no residuals to rebuild its spectrum
            // from: calculate the accepted point once more for it
            bool unweighted = false;
            for (int i = 1; i <= parms.nser; ++i)
                if (expdat.weight(i) == 0.0) unweighted = true;
            if (unweighted) {
                int iflag = 1;
                pfun(expdat.nptall, parms.nvary, lmcom.xvary.data(), lmcom.wa4.data(), lmcom.fjac.data(),
                     MXPT, iflag);
                spectra = iflag >= 0;
            }
        } else {
            const char* msg = "(/,2x,\"MINPACK could not find a solution: \",a)";
            const int info = lmcom.info >= 0 && lmcom.info <= 10 ? lmcom.info : 0;
            fmt::write(out, msg, {MINERR[info]});
            if (out != 6) fmt::write(6, msg, {MINERR[info]});
            if (trace) fmt::write(7, msg, {MINERR[info]});
        }
    } else {
        const int kept = expdat.nptall;
        if (!data) {
            int sum = 0;
            for (int i = 1; i <= parms.nser; ++i) sum += expdat.npt(i);
            expdat.nptall = sum;
        }
        int iflag = 1;
        pfun(expdat.nptall, parms.nvary, lmcom.xvary.data(), lmcom.fvec.data(), lmcom.fjac.data(),
             MXPT, iflag);
        if (iflag >= 0) {
            if (data) {
                const double rms = expdat.nptall > 0
                                       ? enorm(expdat.nptall, lmcom.fvec.data()) / std::sqrt(double(expdat.nptall))
                                       : 0.0;
                const char* msg = "(10x,\"Single calculation : RMS deviation =\",g14.7)";
                fmt::write(out, msg, {rms});
                if (out != 6) fmt::write(6, msg, {rms});
            }
            spectra = true;
        }
        if (!data) expdat.nptall = kept;
    }

    if (spectra) write_fits();
    if (trace) units::close(7);
}
