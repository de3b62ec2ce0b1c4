// The objective and the fit driver on a model spectrum calculation that keeps
// the engine's contract (per-site cache at work level 2, reassembly at 1,
// transform of the stored signal at 0): work levels and reuse, the
// combination of sites, the shift search, scaling, residuals, the Jacobian,
// its dump, the iteration line, and whole fits with known answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cminpack.h>

#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/units.h"

namespace {

// ---- the model calculation
// position C20 (level 0: full), extra width HWID (level 1: reassembly),
// broadening GIB (level 2: transform only), shift SHFT; site t has the phase 0.4 t.
struct model_state {
    double center[MXSITE + 1] = {};
    int full = 0, assemble = 0, transform = 0;
    int fail_at = -1;  // fail the call with this number (0-based), -1 never
    int calls = 0;
    bool force_full = false;
    double last_shift[MXSITE + 1] = {};
};
model_state ms;

double lor(double f, double c, double w) { return 1.0 / (1.0 + ((f - c) / w) * ((f - c) / w)); }
cplx phase(int t) { return std::polar(1.0, 0.4 * t); }

void model(int icalc, cplx* tdsig, cplx* spcout, int na, int& nb, int s, int t, int& ierr) {
    ierr = 0;
    if (ms.calls++ == ms.fail_at) {
        ierr = -1;
        return;
    }
    if (ms.force_full) icalc = 2;
    const double shft = parms.prmval(pc::SHFT, s, t);
    if (icalc >= 2) {
        ms.center[t] = parms.prmval(pc::C20, s, t);
        ++ms.full;
    }
    if (parms.iprval(pc::IEXP, s, t) <= 0 && icalc >= 1) nb = 1;
    if (icalc >= 1) {
        tdsig[0] = cplx(ms.center[t] + shft, parms.prmval(pc::HWID, s, t));
        ms.last_shift[t] = shft;
        ++ms.assemble;
    }
    ++ms.transform;
    const double c = tdsig[0].real();
    const double w = 2.0 + tdsig[0].imag() + parms.prmval(pc::GIB, s, t);
    const double dt2 = parms.prmval(pc::STEPT2, s, t), dt1 = parms.prmval(pc::STEPT1, s, t);
    for (int i2 = 1; i2 <= nb; ++i2) {
        for (int i1 = 1; i1 <= na; ++i1) {
            double v;
            if (nb == 1) {
                v = lor(-500.0 / dt2 + (i1 - 1) * 1000.0 / (na * dt2), c, w);
            } else {
                const double f2 = -500.0 / dt2 + (i2 - 1) * 1000.0 / (nb * dt2);
                const double f1 = -500.0 / dt1 + (i1 - 1) * 1000.0 / (na * dt1);
                v = lor(f2, c, w) * lor(f1, 0.0, w);
            }
            spcout[(i1 - 1) + na * (i2 - 1)] = v * phase(t);
        }
    }
}

constexpr int N1 = 8, N2 = 32;
constexpr double DT = 10.0;  // ns: f from -50 MHz in steps of 12.5 (f1) and 3.125 (f2)

double f1of(int i) { return -500.0 / DT + (i - 1) * 1000.0 / (N1 * DT); }
double f2of(int i) { return -500.0 / DT + (i - 1) * 1000.0 / (N2 * DT); }

// Data of one site at position c, total width w, shift sh and amplitude a.
void make_data(int s, double c, double w, double a, double sh = 0.0) {
    const int p0 = expdat.ptstart(s);
    for (int i2 = 1; i2 <= N2; ++i2)
        for (int i1 = 1; i1 <= N1; ++i1)
            expdat.datbuf(p0 + (i1 - 1) + N1 * (i2 - 1)) = a * lor(f2of(i2), c + sh, w) * lor(f1of(i1), 0.0, w);
    // the cw-equivalent row is the f1 row at zero frequency (index 5)
    for (int i2 = 1; i2 <= N2; ++i2) expdat.cwdata(expdat.cwstrt(s) + i2 - 1) = a * lor(f2of(i2), c + sh, w);
}

class ObjectiveTest : public ::testing::Test {
protected:
    std::filesystem::path old, dir;

    void SetUp() override {
        old = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("korvex_pfun_") + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        kvxinit();
        ms = model_state{};
        pfcalc = model;
    }
    void TearDown() override {
        pfcalc = sim2d;
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    void series(int nspec, int ncomp, bool shift = false) {
        mulcomp.nspectra = nspec;
        mulcomp.ncomps = ncomp;
        parms.nser = nspec;
        parms.nsrset = 9;
        int p = 1, c = 1;
        for (int s = 1; s <= nspec; ++s) {
            expdat.iexp(s) = 2;
            expdat.icomb(s) = 1;
            expdat.npt1(s) = N1;
            expdat.npt2(s) = N2;
            expdat.init1(s) = expdat.init2(s) = expdat.tfix(s) = 0.0;
            expdat.stept1(s) = expdat.stept2(s) = DT;
            expdat.weight(s) = 1.0;
            expdat.npt(s) = N1 * N2;
            expdat.ptstart(s) = p;
            expdat.cwstrt(s) = c;
            p += N1 * N2;
            c += N2;
            expdat.ishift(s) = shift ? 1 : 0;
            expdat.idepnd(s) = 0;
            expdat.dscale(s) = 1.0;
            expdat.sptwgt(s) = 1.0;
            expdat.spshft(s) = 0.0;
            expdat.setname(s).set("synth" + std::to_string(s));
            for (int t = 1; t <= ncomp; ++t) {
                parms.prmval(pc::C20, s, t) = 1.0;
                parms.prmval(pc::GIB, s, t) = 0.5;
                parms.prmval(pc::HWID, s, t) = 0.5;
                mulcomp.bsindx(1, s, t) = 1;
            }
        }
        expdat.idepnd(nspec + 1) = 0;
        expdat.ndread = nspec;
        expdat.nptall = p - 1;
        expdat.nptot2 = c - 1;
    }

    // entry k varies code p in every spectrum of the given sites (0 all)
    void vary(int code, const char* name, double step, int site = 0, double lo = 0.0, double hi = 0.0) {
        const int k = ++parms.nvary;
        parms.vrprm(k) = code;
        parms.vrname(k).set(name);
        parms.vrstep(k) = step;
        parms.vrscl(k) = 1.0;
        parms.vrmin(k) = lo;
        parms.vrmax(k) = hi;
        for (int t = 1; t <= mulcomp.ncomps; ++t)
            if (site == 0 || site == t)
                for (int s = 1; s <= mulcomp.nspectra; ++s) parms.ivslot(code, s, t) = k;
    }

    int residual(std::vector<double> x) {
        int iflag = 1;
        pfun(expdat.nptall, parms.nvary, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
        return iflag;
    }
    void counts(int full, int assemble, int transform) {
        EXPECT_EQ(ms.full, full);
        EXPECT_EQ(ms.assemble, assemble);
        EXPECT_EQ(ms.transform, transform);
        ms.full = ms.assemble = ms.transform = 0;
    }
};

// Work levels from the recalculation state: the first evaluation solves once
// per site and reassembles the later data sets; an unchanged point costs
// nothing; a broadening change only transforms; a level-1 change reassembles.
TEST_F(ObjectiveTest, WorkLevelsReuseTheCaches) {
    series(2, 1);
    for (int s = 1; s <= 2; ++s) make_data(s, 1.0, 3.0, 1.0);
    parms.idata = -1;
    vary(pc::GIB, "GIB", 1e-4);
    vary(pc::HWID, "HWID", 1e-4);
    vary(pc::C20, "C20", 1e-4);

    EXPECT_EQ(residual({0.5, 0.5, 1.0}), 1);
    counts(1, 2, 2);
    EXPECT_EQ(parms.reclev(1), 4);
    EXPECT_EQ(residual({0.5, 0.5, 1.0}), 1);  // nothing changed
    counts(0, 0, 0);
    EXPECT_EQ(residual({0.7, 0.5, 1.0}), 1);  // GIB
    counts(0, 0, 2);
    EXPECT_EQ(residual({0.7, 0.6, 1.0}), 1);  // HWID
    counts(0, 2, 2);
    EXPECT_EQ(residual({0.7, 0.6, 1.3}), 1);  // C20
    counts(1, 2, 2);
    const std::vector<double> reused(lmcom.fvec.data(), lmcom.fvec.data() + expdat.nptall);

    // the same point calculated in full every time gives the same residuals
    ms.force_full = true;
    parms.reclev(1) = 0;
    EXPECT_EQ(residual({0.7, 0.6, 1.3}), 1);
    for (int j = 0; j < expdat.nptall; ++j) EXPECT_DOUBLE_EQ(lmcom.fvec(j + 1), reused[j]);
    // a change below the significance of the change test is not written
    ms.force_full = false;
    ms.full = ms.assemble = ms.transform = 0;
    EXPECT_EQ(residual({0.7 * (1 + 1e-7), 0.6, 1.3}), 1);
    counts(0, 0, 0);
    EXPECT_EQ(parms.prmval(pc::GIB, 1, 1), 0.7);
}

// Sites are combined as the modulus of the weighted complex sum over the sum
// of the absolute weights; one site gives the modulus whatever its weight.
TEST_F(ObjectiveTest, SiteCombination) {
    series(1, 2);
    for (int t = 1; t <= 2; ++t) parms.prmval(pc::C20, 1, t) = t == 1 ? -5.0 : 5.0;
    parms.prmval(pc::SITEWG, 1, 1) = 2.0;
    parms.prmval(pc::SITEWG, 1, 2) = -1.0;
    parms.idata = 0;
    EXPECT_EQ(residual({}), 1);
    for (int j = 1; j <= expdat.npt(1); j += 7) {
        const cplx want = 2.0 * tdspec.spcout(j, 1) + 1.0 * tdspec.spcout(j, 2);
        EXPECT_NEAR(tdspec.calctot(j), std::abs(want) / 3.0, 1e-15);
        EXPECT_NEAR(tdspec.spcmag(j, 2), std::abs(tdspec.spcout(j, 2)), 1e-15);
    }
    EXPECT_TRUE(std::filesystem::exists("simss11.tst"));
    EXPECT_TRUE(std::filesystem::exists("simss12.tst"));

    mulcomp.ncomps = 1;
    parms.prmval(pc::SITEWG, 1, 1) = 0.25;
    parms.reclev(1) = 0;
    EXPECT_EQ(residual({}), 1);
    for (int j = 1; j <= expdat.npt(1); j += 5)
        EXPECT_NEAR(tdspec.calctot(j), std::abs(tdspec.spcout(j, 1)), 1e-15);
}

// Residuals: scaled onto the data by least squares, weighted per data set.
TEST_F(ObjectiveTest, ScalingAndWeights) {
    series(2, 1);
    make_data(1, 1.0, 3.0, 4.0);  // the calculation times 4
    make_data(2, 1.0, 3.0, 4.0);
    for (int j = expdat.ptstart(2); j < expdat.ptstart(2) + expdat.npt(2); ++j) expdat.datbuf(j) += 0.01;
    expdat.weight(2) = 3.0;
    expdat.idepnd(2) = 1;  // one scale group
    parms.idata = -1;
    EXPECT_EQ(residual({}), 1);
    // one scale group of both sets: a = sum(c d)/sum(c c)
    double scd = 0, scc = 0;
    for (int j = 1; j <= expdat.nptall; ++j) {
        const double c = std::abs(tdspec.spcout(j, 1));
        scd += c * expdat.datbuf(j);
        scc += c * c;
    }
    const double a = scd / scc;
    EXPECT_NEAR(expdat.sptwgt(1), a, 1e-12);
    EXPECT_NEAR(expdat.sptwgt(2), a, 1e-12);
    for (int j = 1; j <= expdat.nptall; j += 11) {
        const double w = j < expdat.ptstart(2) ? 1.0 : 3.0;
        EXPECT_NEAR(lmcom.fvec(j), (a * std::abs(tdspec.spcout(j, 1)) - expdat.datbuf(j)) * w, 1e-12);
    }
}

// The shift of each data set is found from its cw-equivalent row and applied
// through SHFT; the cw arrays serve every data set of a full series.
TEST_F(ObjectiveTest, ShiftSearch) {
    series(1, 1, true);
    const double sh = 3.125 * 3;  // three points of the f2 grid
    make_data(1, 1.0, 3.0, 1.0, sh);
    parms.idata = -1;
    EXPECT_EQ(residual({}), 1);
    // the lag of 3 points is 3 x 1000/(npt2 x stept2) MHz: the grid spacing
    // (the transforms round their rotations to single precision)
    EXPECT_NEAR(expdat.spshft(1), sh, 1e-4);
    EXPECT_EQ(parms.prmval(pc::SHFT, 1, 1), expdat.spshft(1));
    EXPECT_EQ(parms.iprval(pc::IEXP, 1, 1), 2);
    EXPECT_EQ(ms.last_shift[1], expdat.spshft(1));
    // one solution, the unshifted spectrum of the set's own experiment, then
    // only the reassembly with the shift
    counts(1, 2, 2);
    // found again at a new point (a wider line whose tails the row cuts
    // unevenly: within a hundredth of a point)
    vary(pc::HWID, "HWID", 1e-4);
    EXPECT_EQ(residual({0.7}), 1);
    EXPECT_NEAR(expdat.spshft(1), sh, 0.03);
    counts(0, 2, 2);
}

// Ten data sets with their rows where rows of 256 points would lie: up to
// position 2560 of the cw arrays.
TEST_F(ObjectiveTest, ShiftSearchForTenSets) {
    series(10, 1, true);
    for (int s = 1; s <= 10; ++s) expdat.cwstrt(s) = 1 + 256 * (s - 1);  // rows of 256 apart
    for (int s = 1; s <= 10; ++s) make_data(s, 1.0, 3.0, 1.0, -3.125 * 2);
    parms.idata = -1;
    EXPECT_EQ(residual({}), 1);
    for (int s = 1; s <= 10; ++s) EXPECT_NEAR(expdat.spshft(s), -3.125 * 2, 1e-4);
    EXPECT_TRUE(std::filesystem::exists("simss01.tst"));  // data set 10 is '0'
}

// A change on site 1 alone while site 2 is up to date still finds a new
// shift, and site 2's spectrum is reassembled with it.
TEST_F(ObjectiveTest, NoStaleShiftBetweenSites) {
    series(1, 2, true);
    make_data(1, 1.0, 3.0, 1.0, 6.25);
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-4, 1);
    EXPECT_EQ(residual({1.0}), 1);
    const double first = expdat.spshft(1);
    EXPECT_EQ(residual({-4.0}), 1);  // site 1 moves: the combined cw row moves
    EXPECT_NE(expdat.spshft(1), first);
    EXPECT_EQ(ms.last_shift[1], expdat.spshft(1));
    EXPECT_EQ(ms.last_shift[2], expdat.spshft(1));
}

// The Jacobian: forward differences of the residual that the fit minimises,
// the scale factor fitted again at the perturbed point; the store, x and the
// scale factor of the base point are restored afterwards. Compared with the
// analytic derivative of a(p) c(p) - d, a = <c,d>/<c,c> (difference error of
// order h, here below 1e-3 relative).
TEST_F(ObjectiveTest, JacobianColumns) {
    series(1, 1);
    make_data(1, 1.5, 3.0, 2.0);
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-5);
    vary(pc::GIB, "GIB", 1e-5);
    std::vector<double> x{1.0, 0.5};
    ASSERT_EQ(residual(x), 1);
    const double a = expdat.sptwgt(1);
    int iflag = 2;
    pfun(expdat.nptall, 2, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    EXPECT_EQ(iflag, 2);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), 1.0);
    EXPECT_EQ(parms.prmval(pc::GIB, 1, 1), 0.5);
    EXPECT_EQ(expdat.sptwgt(1), a);
    EXPECT_LT(parms.reclev(1), 4);
    const double w = 3.0;
    const int np = N1 * N2;
    std::vector<double> c(np), dc(np), dw(np);
    double cc = 0, cdc = 0, cdw = 0, ddc = 0, ddw = 0;
    for (int i2 = 1; i2 <= N2; ++i2) {
        for (int i1 = 1; i1 <= N1; ++i1) {
            const int j = (i1 - 1) + N1 * (i2 - 1);
            const double u = (f2of(i2) - 1.0) / w, v = f1of(i1) / w;
            const double L2 = 1 / (1 + u * u), L1 = 1 / (1 + v * v);
            c[j] = L1 * L2;
            dc[j] = L1 * 2 * u / w * L2 * L2;                                    // d/dC20
            dw[j] = 2 * u * u / w * L2 * L2 * L1 + L2 * 2 * v * v / w * L1 * L1;  // d/dGIB
            const double d = expdat.datbuf(j + 1);
            cc += c[j] * c[j];
            cdc += c[j] * dc[j];
            cdw += c[j] * dw[j];
            ddc += d * dc[j];
            ddw += d * dw[j];
        }
    }
    const double ac = (ddc - 2 * a * cdc) / cc, aw = (ddw - 2 * a * cdw) / cc;  // da/dp
    double maxerr = 0, maxval = 0, scalepart = 0;
    for (int j = 0; j < np; ++j) {
        const double jc = a * dc[j] + ac * c[j], jw = a * dw[j] + aw * c[j];
        maxerr = std::max({maxerr, std::fabs(lmcom.fjac(j + 1, 1) - jc), std::fabs(lmcom.fjac(j + 1, 2) - jw)});
        maxval = std::max({maxval, std::fabs(jc), std::fabs(jw)});
        scalepart = std::max({scalepart, std::fabs(ac * c[j]), std::fabs(aw * c[j])});
    }
    // the fixture is one where the scale matters: its part is far above the tolerance
    EXPECT_GT(scalepart, 0.05 * maxval);
    EXPECT_LT(maxerr, 1e-3 * maxval);
    // the next residual evaluation recalculates what the restore touched and
    // gives the residuals of the base point again
    const std::vector<double> base(lmcom.fvec.data(), lmcom.fvec.data() + expdat.nptall);
    ms.transform = 0;
    ASSERT_EQ(residual(x), 1);
    EXPECT_EQ(ms.transform, 1);
    for (int j = 0; j < expdat.nptall; ++j) EXPECT_NEAR(lmcom.fvec(j + 1), base[j], 1e-15);
}

// The difference is taken from the stored value, which the base spectra
// were calculated with, also when x differs from it by a change too small to
// be written: the column is then the one at the stored point.
TEST_F(ObjectiveTest, JacobianFromTheStoredPoint) {
    series(1, 1);
    make_data(1, 1.5, 3.0, 2.0);
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-6);
    std::vector<double> x{1.0};
    ASSERT_EQ(residual(x), 1);
    int iflag = 2;
    pfun(expdat.nptall, 1, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    const std::vector<double> at(lmcom.fjac.col(1), lmcom.fjac.col(1) + expdat.nptall);
    std::vector<double> near{1.0 * (1 + 5e-7)};
    ASSERT_EQ(residual(near), 1);
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), 1.0);  // not written
    iflag = 2;
    pfun(expdat.nptall, 1, near.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    for (int j = 0; j < expdat.nptall; ++j) EXPECT_NEAR(lmcom.fjac(j + 1, 1), at[j], 1e-9);
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), 1.0);
    EXPECT_EQ(near[0], 1.0 * (1 + 5e-7));
}

// Dump mode writes datbuf, fvec and the Jacobian row by row, ten fields to a
// line, into a file named after the iteration.
TEST_F(ObjectiveTest, JacobianDump) {
    series(1, 1);
    make_data(1, 1.5, 3.0, 2.0);
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-5);
    vary(pc::C22, "C22", 1e-5);
    vary(pc::C40, "C40", 1e-5);
    std::vector<double> x{1.0, 0.0, 0.0};
    ASSERT_EQ(residual(x), 1);
    parms.iter = 7;
    int iflag = 3;
    pfun(expdat.nptall, 3, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    std::ifstream in("kvxjac.007");
    ASSERT_TRUE(in.good());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        EXPECT_EQ(line.size(), 5u * 13 - 1);
    }
    EXPECT_EQ(n, expdat.nptall);
    parms.iter = 1000;
    iflag = 3;
    pfun(expdat.nptall, 3, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    EXPECT_TRUE(std::filesystem::exists("kvxjac.***"));
}

// The iteration line: header at iteration 1, names after six blanks, values
// as g12.6, a varied SITEWG shown over the signed sum of the site weights.
TEST_F(ObjectiveTest, PrintMode) {
    series(1, 2);
    parms.prmval(pc::SITEWG, 1, 1) = 3.0;
    parms.prmval(pc::SITEWG, 1, 2) = -1.0;
    vary(pc::GIB, "GIB", 1e-5);
    vary(pc::SITEWG, "SITEWG", 1e-5, 1);
    parms.iter = 1;
    parms.resnrm = 2.0 * std::sqrt(double(expdat.nptall));
    double x[2] = {0.5, 3.0};
    int iflag = 0;
    ::testing::internal::CaptureStdout();
    pfun(expdat.nptall, 2, x, lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string dashes(40, '-');
    EXPECT_EQ(out, "\n" + dashes + "\nIter     RmsDv      GIB         SITEWG\n" + dashes +
                       "\n   1     2.000      0.500000     1.50000    \n");
    EXPECT_EQ(iflag, 0);
}

// A failing calculation: the message, iflag -1, and in the Jacobian mode x
// and the store back at the base point.
TEST_F(ObjectiveTest, FailedCalculation) {
    series(1, 1);
    make_data(1, 1.5, 3.0, 2.0);
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-5);
    ms.fail_at = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(residual({1.0}), -1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n                    *** Error: fit or search procedure terminating ***\n\n");

    ms = model_state{};
    parms.reclev(1) = 0;
    ASSERT_EQ(residual({1.0}), 1);
    ms.fail_at = ms.calls;
    std::vector<double> x{1.0};
    int iflag = 2;
    ::testing::internal::CaptureStdout();
    pfun(expdat.nptall, 1, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(iflag, -1);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), 1.0);

    // a negative mode does nothing
    iflag = -3;
    ms.calls = 0;
    pfun(expdat.nptall, 1, x.data(), lmcom.fvec.data(), lmcom.fjac.data(), MXPT, iflag);
    EXPECT_EQ(ms.calls, 0);
    EXPECT_EQ(iflag, -3);
}

// A calculation that gives NaN ends the evaluation instead of feeding the fit.
TEST_F(ObjectiveTest, NaNEndsTheEvaluation) {
    series(1, 1);
    make_data(1, 1.5, 3.0, 2.0);
    parms.idata = -1;
    parms.prmval(pc::GIB, 1, 1) = std::nan("");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(residual({}), -1);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(ObjectiveTest, SpectraDrivenByDifferentEntriesEndTheProgram) {
    series(2, 1);
    parms.idata = 0;
    vary(pc::C20, "C20", 1e-5);
    parms.ivslot(pc::C20, 2, 1) = 0;
    EXPECT_EXIT(residual({1.0}), ::testing::ExitedWithCode(1),
                "");
}

TEST_F(ObjectiveTest, SetspcCopiesTheSeries) {
    series(2, 1);
    expdat.init1(2) = 40.0;
    expdat.spshft(2) = 1.5;
    parms.reclev(1) = 4;
    int na = -7, nb = -7;
    setspc(3, 1, na, nb);
    EXPECT_EQ(na, -7);
    setspc(2, 1, na, nb);
    EXPECT_EQ(na, N1);
    EXPECT_EQ(nb, N2);
    EXPECT_EQ(parms.prmval(pc::INIT1, 2, 1), 40.0);
    EXPECT_EQ(parms.prmval(pc::SHFT, 2, 1), 1.5);
    EXPECT_EQ(parms.iprval(pc::IEXP, 2, 1), 2);
    EXPECT_EQ(parms.reclev(1), 1);
    parms.reclev(1) = 4;
    setspc(2, 1, na, nb);  // nothing differs now
    EXPECT_EQ(parms.reclev(1), 4);
}

}  // namespace

namespace {

std::string slurp(const std::string& name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) v.push_back(l);
    return v;
}

class FitDriverTest : public ObjectiveTest {
protected:
    // one data set at C20 = 1.5 and GIB = 1.0 (total width 3.5), amplitude 2
    void truth(double noise = 0.0) {
        series(1, 1);
        make_data(1, 1.5, 3.5, 2.0);
        for (int j = 1; j <= expdat.nptall; ++j)
            expdat.datbuf(j) += noise * std::sin(12.9898 * j) * std::cos(78.233 * j * j);
        parms.idata = -1;
        vary(pc::C20, "C20", 1e-5);
        vary(pc::GIB, "GIB", 1e-5);
        parms.prmval(pc::C20, 1, 1) = 0.8;  // perturbed start
        parms.prmval(pc::GIB, 1, 1) = 0.6;
        mulcomp.nbasis = 1;
        mulcomp.ndimoss(1) = 10;
        mulcomp.ndimdss(1) = 20;
    }
    std::string run() {
        ::testing::internal::CaptureStdout();
        fitp();
        return ::testing::internal::GetCapturedStdout();
    }
};

// Noiseless data: the fit returns to the generating values, reports in the
// fixed layout and writes the fitted spectrum; the store holds the result.
TEST_F(FitDriverTest, RecoversTheTruth) {
    truth();
    // the width trades against the amplitude, which every residual fits
    // again: with the Jacobian of that residual the fit converges quadratically
    lmcom.ftol = lmcom.xtol = 1e-10;
    lmcom.maxitr = 60;
    lmcom.maxfun = 300;
    const std::string out = run();
    ASSERT_GE(lmcom.info, 1) << out;
    ASSERT_LE(lmcom.info, 3) << out;
    EXPECT_LE(parms.iter, 8);
    // to the resolution of the change test (a relative change below 1e-6 is
    // not written, so not calculated)
    EXPECT_NEAR(lmcom.xvary(1), 1.5, 2e-6);
    EXPECT_NEAR(lmcom.xvary(2), 1.0, 2e-6);
    // the store holds the reported point exactly, and a calculation there
    // gives the reported deviation
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), lmcom.xvary(1));
    EXPECT_EQ(parms.prmval(pc::GIB, 1, 1), lmcom.xvary(2));
    const double reported = parms.resnrm;
    {
        std::vector<double> x{lmcom.xvary(1), lmcom.xvary(2)};
        std::vector<double> fv(static_cast<std::size_t>(expdat.nptall));
        int iflag = 1;
        pfun(expdat.nptall, 2, x.data(), fv.data(), lmcom.fjac.data(), MXPT, iflag);
        ASSERT_EQ(iflag, 1);
        EXPECT_NEAR(enorm(expdat.nptall, fv.data()), reported, 1e-12 * (1.0 + reported));
    }

    const std::vector<std::string> l = lines_of(out);
    // iteration table, then the report
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], std::string(40, '-'));
    EXPECT_EQ(l[2], "Iter     RmsDv      C20         GIB   ");
    std::size_t r = 0;
    while (r < l.size() && l[r] != "  " + std::string(70, '-')) ++r;
    ASSERT_LT(r + 8, l.size());
    EXPECT_EQ(l[r - 1], "");
    EXPECT_EQ(l[r + 1], "");
    EXPECT_EQ(l[r + 2], "");
    EXPECT_EQ(l[r + 3].substr(0, 28), "         MINPACK completed: ");
    EXPECT_EQ(l[r + 4].substr(0, 34), "            Function evaluations: ");
    EXPECT_EQ(l[r + 5], "            There were  2 parameters and    256 data points");
    EXPECT_EQ(l[r + 6].substr(0, 28), "            Rms Deviation = ");
    EXPECT_EQ(l[r + 7].substr(0, 26), "            chi-squared = ");
    EXPECT_EQ(l[r + 8], "");
    EXPECT_EQ(l[r + 9], "");
    EXPECT_EQ(l[r + 10], "  " + std::string(70, '-'));
    EXPECT_EQ(l[r + 13], "                        *** Correlation Matrix ***");
    EXPECT_EQ(l[r + 15], std::string(27, ' ') + " C20     GIB    " + std::string(9, ' '));
    EXPECT_EQ(l[r + 16].size(), 52u);
    EXPECT_EQ(l[r + 16].substr(27, 8), "  1.0000");
    EXPECT_EQ(l[r + 16].substr(35, 8), fmt::fwd(lmcom.corrmat(1, 2), 8, 4));
    EXPECT_EQ(l[r + 17], std::string(35, ' ') + "  1.0000" + std::string(9, ' '));
    EXPECT_EQ(l[r + 19], "  " + std::string(70, '-'));
    EXPECT_EQ(l[r + 22], "         *** Final Parameters ***");
    EXPECT_EQ(l[r + 23], "        Parameter      Value");
    EXPECT_EQ(l[r + 24], "       " + std::string(26, '-'));
    EXPECT_EQ(l[r + 25], "");
    EXPECT_EQ(l[r + 26], "          C20    = " + fmt::gwd(lmcom.xvary(1), 13, 7) + " +/- " +
                             fmt::gwd(parms.vrerr(1), 13, 7));
    EXPECT_EQ(l[r + 27].substr(0, 19), "          GIB    = ");
    ASSERT_EQ(l.size(), r + 29);
    EXPECT_EQ(l.back(), "");

    // the ".fit" file: the calculated spectrum behind the residuals
    const std::vector<std::string> f = lines_of(slurp("synth1.fit"));
    ASSERT_EQ(f.size(), 4u + 32u);
    EXPECT_EQ(f[1].substr(0, 30), "        32         1        32");
    EXPECT_EQ(f[2].substr(0, 30), "         8         1         8");
}

// A width bounded to 0.5..3 and started on the upper limit, far from the
// truth 1.0: the fit leaves the limit and reaches the minimum with the
// default tolerances, as the unbounded fit does, instead of stopping on the
// limit with a vanishing step; its uncertainty is that of the width itself,
// not of the free variable behind it (whose slope is 0.64 there).
TEST_F(FitDriverTest, BoundedWidthLeavesTheLimit) {
    double x[2] = {}, err[2] = {};
    for (bool bounded : {true, false}) {
        SCOPED_TRACE(bounded ? "bounded" : "unbounded");
        kvxinit();
        truth(0.02);
        parms.nvary = 0;
        parms.ivslot(pc::C20, 1, 1) = 0;
        parms.prmval(pc::C20, 1, 1) = 1.5;
        vary(pc::GIB, "GIB", 1e-5, 0, bounded ? 0.5 : 0.0, bounded ? 3.0 : 0.0);
        parms.prmval(pc::GIB, 1, 1) = 3.0;
        lmcom.maxitr = 40;
        lmcom.maxfun = 200;
        const std::string out = run();
        ASSERT_GE(lmcom.info, 1) << out;
        ASSERT_LE(lmcom.info, 3) << out;
        x[bounded] = lmcom.xvary(1);
        err[bounded] = parms.vrerr(1);
    }
    EXPECT_NEAR(x[0], 1.0, 4 * err[0]);
    EXPECT_NEAR(x[1], x[0], 1e-3 * err[0]);
    EXPECT_GT(err[0], 0.0);
    EXPECT_NEAR(err[1], err[0], 0.01 * err[0]);
}

// Noisy data: the truth lies within the reported uncertainties (four sigma).
TEST_F(FitDriverTest, UncertaintiesCoverTheTruth) {
    truth(0.02);
    lmcom.maxitr = 60;
    lmcom.maxfun = 300;
    run();
    ASSERT_GE(lmcom.info, 1);
    ASSERT_LE(lmcom.info, 3);
    EXPECT_GT(parms.vrerr(1), 0.0);
    EXPECT_GT(parms.vrerr(2), 0.0);
    EXPECT_LT(std::fabs(lmcom.xvary(1) - 1.5), 4 * parms.vrerr(1));
    EXPECT_LT(std::fabs(lmcom.xvary(2) - 1.0), 4 * parms.vrerr(2));
    EXPECT_NEAR(lmcom.corrmat(1, 1), 1.0, 1e-12);
    EXPECT_LE(std::fabs(lmcom.corrmat(1, 2)), 1.0);
}

// Nothing varied, limits below 2, or no data: one calculation and the
// ".fit" files; the RMS line only with data.
TEST_F(FitDriverTest, SingleCalculation) {
    truth();
    lmcom.info = 7;
    lmcom.maxitr = 1;
    std::string out = run();
    EXPECT_EQ(out.substr(0, 46), "          Single calculation : RMS deviation =");
    EXPECT_EQ(lines_of(out).size(), 1u);
    EXPECT_EQ(lmcom.info, 7);
    EXPECT_TRUE(std::filesystem::exists("synth1.fit"));
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), 0.8);

    std::filesystem::remove("synth1.fit");
    lmcom.maxitr = 10;
    parms.idata = 0;
    expdat.ndread = 0;
    const int kept = expdat.nptall = 17;
    out = run();
    EXPECT_EQ(out, "\n          *** Some datafiles are not read yet. ***\n"
                   "          *** Fit is independent of the data. ***\n");
    EXPECT_EQ(expdat.nptall, kept);
    // without data the file holds the combined spectrum as calculated
    const std::vector<std::string> f = lines_of(slurp("synth1.fit"));
    ASSERT_EQ(f.size(), 36u);
    double smax = 0.0;
    for (int j = 1; j <= 256; ++j) smax = std::max(smax, tdspec.calctot(j));
    EXPECT_EQ(f[3].substr(40), fmt::ewd(0.0, 10, 4) + fmt::ewd(smax, 10, 4));
    EXPECT_EQ(f[4].substr(0, 10), fmt::ewd(tdspec.calctot(1), 10, 4));
}

// A fit that ends on a limit reports only the result text and writes no file.
TEST_F(FitDriverTest, NoSolution) {
    truth(0.02);
    lmcom.maxitr = 2;
    const std::string out = run();
    EXPECT_EQ(lmcom.info, 6);
    EXPECT_NE(out.find("\n  MINPACK could not find a solution: Max iterations reached          \n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("synth1.fit"));
    // the store holds the best point, from which a further run goes on
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), lmcom.xvary(1));
}

// A calculation that fails inside the fit: result 10, the store at the best
// point so far, nothing written.
TEST_F(FitDriverTest, FailureEndsWithCode10) {
    truth();
    ms.fail_at = 5;
    const std::string out = run();
    EXPECT_EQ(lmcom.info, 10);
    EXPECT_NE(out.find("*** Error: fit or search procedure terminating ***"), std::string::npos);
    EXPECT_NE(out.find("MINPACK could not find a solution: Terminated internally"), std::string::npos);
    EXPECT_EQ(parms.prmval(pc::C20, 1, 1), lmcom.xvary(1));
    EXPECT_FALSE(std::filesystem::exists("synth1.fit"));
}

TEST_F(FitDriverTest, MissingBasisSet) {
    truth();
    mulcomp.bsindx(1, 1, 1) = 0;
    lmcom.info = 4;
    EXPECT_EQ(run(), "\n** Basis Index set is not properly set **\n");
    EXPECT_EQ(lmcom.info, 4);
}

// As many points as parameters: no spread to estimate, the uncertainties
// are reported as undefined rather than infinite.
TEST_F(FitDriverTest, AsManyPointsAsParameters) {
    truth();
    expdat.npt1(1) = 2;
    expdat.npt2(1) = 1;
    expdat.npt(1) = 2;
    expdat.nptall = 2;
    expdat.datbuf(1) = 0.3;
    expdat.datbuf(2) = 0.4;
    const std::string out = run();
    if (lmcom.info >= 1 && lmcom.info <= 3) {
        EXPECT_NE(out.find(" +/-     undefined"), std::string::npos);
        EXPECT_EQ(out.find("Infinity"), std::string::npos);
        EXPECT_EQ(out.find("NaN"), std::string::npos);
    }
    for (int k = 1; k <= 2; ++k) EXPECT_TRUE(std::isfinite(parms.vrerr(k)));
}

// A trace file is created, and appended to by the next traced fit.
TEST_F(FitDriverTest, TraceFileIsAppended) {
    truth();
    kvxnam.trcfil.set("run.trc");
    kvxnam.lroot = 7;
    lmcom.itrace = 1;
    lmcom.maxitr = 60;
    lmcom.maxfun = 300;
    run();
    EXPECT_EQ(lmcom.itrace, 7);
    const std::string first = slurp("run.trc");
    EXPECT_EQ(first.substr(0, 66), std::string(65, '#') + "\n");
    EXPECT_NE(first.find("MINPACK completed: "), std::string::npos);
    parms.prmval(pc::C20, 1, 1) = 0.8;
    run();
    const std::string both = slurp("run.trc");
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_GT(both.size(), first.size() + 100);
}

// prmsok: each failed check with its message, in the fixed order.
TEST_F(FitDriverTest, ParameterChecks) {
    struct check {
        void (*spoil)();
        const char* message;
    };
    const check checks[] = {
        {[] {}, ""},
        {[] { parms.prmval(pc::B0, 1, 1) = 0.0; }, "*** B0 is zero for spectrum ***\n"},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 1; parms.prmval(pc::GYY, 1, 1) = 0.0; },
         "*** Zero g-tensor value set ***\n"},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 3; parms.prmval(pc::GYY, 1, 1) = 0.0; }, ""},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 2; parms.prmval(pc::GXX, 1, 1) = 0.0;
              parms.prmval(pc::GZZ, 1, 1) = 0.0; }, ""},
        // spherical and axial values count only when positive, Cartesian ones by size
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 1; parms.prmval(pc::GXX, 1, 1) = -2.0; }, ""},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 2; parms.prmval(pc::GXX, 1, 1) = -2.0;
              parms.prmval(pc::GYY, 1, 1) = -0.5; parms.prmval(pc::GZZ, 1, 1) = 0.0; },
         "*** Zero g-tensor value set ***\n"},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 2; parms.prmval(pc::GXX, 1, 1) = -2.0;
              parms.prmval(pc::GYY, 1, 1) = 0.0; parms.prmval(pc::GZZ, 1, 1) = 0.01; }, ""},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 3; parms.prmval(pc::GXX, 1, 1) = -2.0; },
         "*** Zero g-tensor value set ***\n"},
        {[] { parms.iprval(pc::IGSPH, 1, 1) = 3; parms.prmval(pc::GZZ, 1, 1) = -2.0; },
         "*** Zero g-tensor value set ***\n"},
        {[] { mulcomp.ndimoss(1) = 2051; }, "*** Dimension of the matrix is not valid ***\n"},
        {[] { mulcomp.nbasis = 0; }, "*** Dimension of the matrix is not valid ***\n"},
        {[] { mulcomp.ndimdss(1) = 0; }, "*** Dimension of the matrix is not valid ***\n"},
        // the diagonal space counts against the working tables only when in use
        {[] { mulcomp.ndimdss(1) = 2051; }, ""},
        {[] { mulcomp.ndimdss(1) = 2050; eprprm.iexpok = -1; }, ""},
        {[] { mulcomp.ndimdss(1) = 2051; eprprm.iexpok = -1; },
         "*** Dimension of the matrix is not valid ***\n*** The diagonal space has 2051 rows, above the limit of 2050 ***\n"},
        {[] { mulcomp.ndimdss(1) = 2643; expdat.iexp(1) = 3; },
         "*** Dimension of the matrix is not valid ***\n*** The diagonal space has 2643 rows, above the limit of 2050 ***\n"},
        {[] { mulcomp.ndimdss(1) = 2643; expdat.iexp(1) = 3; parms.prmval(pc::B0, 1, 1) = 0.0; },
         "*** B0 is zero for spectrum ***\n*** Dimension of the matrix is not valid ***\n"
         "*** The diagonal space has 2643 rows, above the limit of 2050 ***\n"},
        {[] { parms.iprval(pc::NORT, 1, 1) = 17; }, "*** Number of orientations for MOMD is not valid ***\n"},
        {[] { parms.prmval(pc::SITEWG, 1, 1) = 0.0; }, "*** All site weights of a spectrum are zero ***\n"},
        {[] { parms.nsrset = 8; }, "*** Series parameters not properly set ***  8\n"},
        {[] { parms.nser = 0; }, "*** Series parameters not properly set ***  9\n"},
        {[] { parms.prmval(pc::B0, 1, 1) = 0.0; parms.iprval(pc::NORT, 1, 1) = 0; },
         "*** B0 is zero for spectrum ***\n*** Number of orientations for MOMD is not valid ***\n"},
    };
    for (const check& c : checks) {
        kvxinit();
        truth();
        parms.prmval(pc::B0, 1, 1) = 3400.0;
        for (int code : {pc::GXX, pc::GYY, pc::GZZ}) parms.prmval(code, 1, 1) = 2.0;
        mindexo.mptro(1) = 1;
        mindexd.mptrd(1) = 1;
        c.spoil();
        ::testing::internal::CaptureStdout();
        bool sizeonly = true;
        const bool ok = prmsok(6, &sizeonly);
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(said, c.message);
        EXPECT_EQ(ok, std::string(c.message).empty()) << c.message;
        // the space beyond the tables alone, with its limit named
        const bool limit = said.find("above the limit") != std::string::npos;
        EXPECT_EQ(sizeonly, limit && said.find("B0") == std::string::npos) << c.message;
        parms.nvary = 0;
        for (int k = 1; k <= MXFPRM; ++k) parms.ivslot(k, 1, 1) = 0;
    }
}

}  // namespace

namespace {

// FIT keywords: prefixes in table order, truncated counts, messages; the
// runs repeat until a run converges or MAXFIT runs are done.
TEST_F(FitDriverTest, FitKeywords) {
    truth();
    parms.prmval(pc::B0, 1, 1) = 3400.0;
    mindexo.mptro(1) = 1;
    mindexd.mptrd(1) = 1;
    const struct {
        const char* line;
        int maxfun, maxitr, maxfit;
        const char* message;  // first line printed
    } cases[] = {
        {"M 50", 50, 10, 1, ""},
        {"MAXF 3", 3, 10, 1, ""},
        {"maxfi 2 maxitr 2.9", 100, 2, 2, ""},
        {"MAXITR -1.5", 100, -1, 1, ""},
        {"FTOLX 1", 100, 10, 1, "*** Unrecognized FIT keyword: 'FTOLX' ***"},
        {"MAXFUN 7 FTOL", 7, 10, 1, "*** No value given for 'FTOL    ' ***"},
        {"FTOL abc MAXITR 1", 100, 1, 1, "*** Numeric value expected: 'abc' ***"},
        {"TRACE maxitr 1", 100, 1, 1, "*** A log file must be opened before using TRACE ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        lmcom.maxfun = 100;
        lmcom.maxitr = 10;
        lmcom.maxfit = 1;
        line80 line;
        line.set(c.line);
        ::testing::internal::CaptureStdout();
        fitc(line);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(lmcom.maxfun, c.maxfun);
        EXPECT_EQ(lmcom.maxitr, c.maxitr);
        EXPECT_EQ(lmcom.maxfit, c.maxfit);
        if (*c.message) {
            EXPECT_EQ(lines_of(out)[0], c.message);
        }
        parms.prmval(pc::C20, 1, 1) = 0.8;
        parms.prmval(pc::GIB, 1, 1) = 0.6;
    }
    line80 line;
    line.set("JACOBI maxitr 1");
    ::testing::internal::CaptureStdout();
    fitc(line);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lmcom.ijacob, 1);
    lmcom.ijacob = 0;
}

TEST_F(FitDriverTest, FitRunsUntilConverged) {
    truth();
    parms.prmval(pc::B0, 1, 1) = 3400.0;
    mindexo.mptro(1) = 1;
    mindexd.mptrd(1) = 1;
    auto runs = [](const char* text) {
        line80 line;
        line.set(text);
        ::testing::internal::CaptureStdout();
        fitc(line);
        const std::string out = ::testing::internal::GetCapturedStdout();
        int n = 0;
        // every fit run ends with one result line
        for (std::size_t p = out.find("MINPACK "); p != std::string::npos; p = out.find("MINPACK ", p + 1)) ++n;
        return n;
    };
    // code 5 every run: all three runs, each from where the last one ended
    EXPECT_EQ(runs("maxfun 4 maxfit 3"), 3);
    EXPECT_EQ(lmcom.info, 5);
    // a converging fit stops after its first run
    EXPECT_EQ(runs("maxfun 300 maxitr 60 maxfit 3"), 1);
    EXPECT_GE(lmcom.info, 1);
    EXPECT_LE(lmcom.info, 3);
    // MAXFIT 0 still runs once
    EXPECT_EQ(runs("maxfit 0"), 1);
}

}  // namespace

namespace {

// After DATA alone has emptied the buffer the data flag of the last full
// pass stays set, but the fit is independent of the data: one calculation,
// no RMS line, no residuals against the emptied buffer.
TEST_F(FitDriverTest, EmptiedDataBufferCountsAsNoData) {
    truth();
    expdat.ndread = 0;
    expdat.nptall = 0;
    lmcom.fvec(1) = 12345.0;
    const std::string out = run();
    EXPECT_EQ(out, "\n          *** Some datafiles are not read yet. ***\n"
                   "          *** Fit is independent of the data. ***\n");
    EXPECT_EQ(lmcom.fvec(1), 12345.0);
    EXPECT_EQ(expdat.nptall, 0);
    EXPECT_TRUE(std::filesystem::exists("synth1.fit"));
}

}  // namespace

namespace {

// A varied parameter that does not change the spectrum: the Jacobian column
// is zero, the fit ends on the other parameter, and the report shows an
// uncertainty and correlations of 0 for it, never a NaN.
TEST_F(FitDriverTest, ParameterWithoutEffect) {
    truth();
    vary(pc::C22, "C22", 1e-5);
    lmcom.maxitr = 60;
    lmcom.maxfun = 300;
    lmcom.corrmat(1, 3) = 0.5;  // left by an earlier fit
    const std::string out = run();
    ASSERT_GE(lmcom.info, 1) << out;
    ASSERT_LE(lmcom.info, 3) << out;
    EXPECT_EQ(parms.vrerr(3), 0.0);
    EXPECT_EQ(lmcom.corrmat(1, 3), 0.0);
    EXPECT_EQ(lmcom.corrmat(3, 3), 0.0);
    EXPECT_GT(parms.vrerr(1), 0.0);
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    EXPECT_NE(out.find("          C22    =  0.000000     +/-  0.000000    "), std::string::npos);
    EXPECT_NEAR(lmcom.xvary(1), 1.5, 1e-4);
}

}  // namespace

namespace {

// A data set of weight 0 takes no part in the fit; its ".fit" file holds the
// calculated spectrum in the units of its data, not 0/0.
TEST_F(FitDriverTest, DataSetOfWeightZero) {
    series(2, 1);  // total width 2 + HWID 0.5 + GIB 0.5
    make_data(1, 1.5, 3.0, 2.0);
    make_data(2, 1.5, 3.0, 2.0);
    expdat.weight(2) = 0.0;
    expdat.dscale(2) = 0.5;
    parms.idata = -1;
    vary(pc::C20, "C20", 1e-5);
    lmcom.maxitr = 60;
    lmcom.maxfun = 300;
    run();
    ASSERT_GE(lmcom.info, 1);
    ASSERT_LE(lmcom.info, 3);
    for (int j = expdat.ptstart(2); j < expdat.ptstart(2) + expdat.npt(2); ++j)
        EXPECT_EQ(lmcom.fvec(j), 0.0);
    const std::string f = slurp("synth2.fit");
    EXPECT_EQ(f.find("NaN"), std::string::npos);
    // the scaled calculation at the accepted point over the factor of the set:
    // twice the data (the fit ends within 1e-4 of the generating values)
    for (int j = expdat.ptstart(2); j < expdat.ptstart(2) + expdat.npt(2); j += 9)
        EXPECT_NEAR(tdspec.calctot(j), 2.0 * expdat.datbuf(j), 1e-3);
}

}  // namespace
