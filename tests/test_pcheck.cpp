// The parameter check: a table of parameter sets with the notices, result
// codes and derived quantities each must give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sim/sim.h"

using namespace pc;

namespace {

// A rhombic nitroxide at X band, untilted, default truncation limits.
void baseset() {
    // Start from a cleared store each time: pcheck writes its corrections and converted rates back
    // into eprprm, so without this a case would inherit the results of the one before.
    eprprm = eprprm_store{};
    auto& f = eprprm.cfval;
    auto& iv = eprprm.cival;
    f(GXX) = 2.0089; f(GYY) = 2.0061; f(GZZ) = 2.0027;
    f(AXX) = 5.6; f(AYY) = 5.3; f(AZZ) = 33.8;
    // Diffusion rates are given as base-ten logarithms; pcheck replaces 8.0 by 1e8 in the same
    // field.
    f(RX) = 8.0; f(RY) = 8.0; f(RZ) = 8.5;
    f(B0) = 3400.0;
    f(SITEWG) = 1.0; f(CGTOL) = 1e-4; f(SHIFTR) = 0.1; f(WEIGHT) = 1.0;
    iv(IN2) = 2; iv(ITYPE) = 1; iv(NORT) = 1;
    iv(LEMX) = 8; iv(LOMX) = 5; iv(KMX) = 4; iv(MMX) = 2; iv(IPNMX) = 2;
    // With 0 here pcheck adjusts the truncation limits and steps itself; the value -1 makes it
    // keep them.
    eprprm.ibasok = 0;
}

// One row of the table. setup changes the base set before pcheck runs and check inspects the store
// afterwards; both work on the global eprprm, so the lambdas need no captures.
struct pcase {
    const char* name;
    std::function<void()> setup;
    int ierr;
    // Compared as a whole with the captured output, so an extra notice or a changed order fails
    // just as a missing one does.
    std::string out;  // the terminal text, notices on unit 6
    std::function<void()> check;
};

// Factor of the third tensor component, about 0.8165, which multiplies the z value less the mean
// of x and y.
const double s23 = std::sqrt(2.0 / 3.0);

const pcase cases[] = {
    {"untilted rhombic: no notice", [] {}, 0, "",
     [] {
         auto& e = eprprm;
         // The isotropic parts are plain means: g0 = 6.0177 / 3 = 2.0059 and a0 = 44.7 / 3 = 14.9.
         EXPECT_DOUBLE_EQ(e.g0, (2.0089 + 2.0061 + 2.0027) / 3);
         EXPECT_DOUBLE_EQ(e.a0, (5.6 + 5.3 + 33.8) / 3);
         // Components 1 and 5 both hold half the x-y difference, (5.6 - 5.3) / 2 = 0.15, and would
         // vanish for an axial tensor.
         EXPECT_DOUBLE_EQ(e.fap(1), 0.15);
         EXPECT_DOUBLE_EQ(e.fap(5), 0.15);
         EXPECT_EQ(e.fap(2), 0.0);
         EXPECT_EQ(e.fap(4), 0.0);
         EXPECT_DOUBLE_EQ(e.fap(3), s23 * (33.8 - 5.45));
         // The g components are also scaled by B0 / g0, here 3400 / 2.0059 or about 1695, which
         // puts them in field units like the hyperfine values.
         EXPECT_DOUBLE_EQ(e.fgp(3), s23 * (2.0027 - (2.0089 + 2.0061) / 2) * 3400 / e.g0);
         EXPECT_DOUBLE_EQ(e.fgp(5), (2.0089 - 2.0061) / 2 * 3400 / e.g0);
         // Without any tilt the components in the other frames equal the principal ones exactly,
         // with a zero imaginary part, so no rounding from a rotation may appear.
         for (int m = 1; m <= 5; ++m) {
             EXPECT_EQ(e.fgd(m), cplx(e.fgp(m), 0.0));
             EXPECT_EQ(e.fad(m), cplx(e.fap(m), 0.0));
             EXPECT_EQ(e.fam(m), cplx(e.fap(m), 0.0));
         }
         EXPECT_DOUBLE_EQ(e.cfval(RX), 1e8);
         EXPECT_DOUBLE_EQ(e.cfval(RZ), std::pow(10.0, 8.5));
         EXPECT_EQ(e.wtol, 1e-9);
         EXPECT_EQ(e.potfl, 0);
         EXPECT_EQ(e.lpot, 0);
         EXPECT_EQ(e.kpot, 0);
         EXPECT_EQ(e.lcoup, 2);
         EXPECT_EQ(e.kcoup, 0);
         EXPECT_EQ(e.tiltfl, 0);
         EXPECT_EQ(e.dtiltfl, 0);
         EXPECT_EQ(e.mtiltfl, 0);
         EXPECT_EQ(e.kstep, 2);
         EXPECT_EQ(e.lstep, 1);
         EXPECT_EQ(e.cival(JKMN), 1);
         EXPECT_EQ(e.cival(JMMN), 1);
         EXPECT_EQ(e.cival(LEMX), 8);
         EXPECT_EQ(e.cival(LOMX), 5);
         EXPECT_EQ(e.cival(KMX), 4);
         EXPECT_EQ(e.cival(MMX), 2);
         EXPECT_EQ(e.cival(IPNMX), 2);
         EXPECT_EQ(e.expl, 1.0);
         EXPECT_EQ(e.expkxy, 1.0);
         EXPECT_EQ(e.expkzz, 1.0);
     }},
    {"negative field", [] { eprprm.cfval(B0) = -3400; }, 0, " Positive B0 value assumed\n",
     [] { EXPECT_EQ(eprprm.cfval(B0), 3400.0); }},
    {"tiny negative field skips the zero test", [] { eprprm.cfval(B0) = -1e-16; }, 0,
     " Positive B0 value assumed\n Warning: high-field approximation may not apply for given parameters\n",
     [] { EXPECT_EQ(eprprm.cfval(B0), 1e-16); }},
    {"zero field refused before anything is derived",
     [] { eprprm.cfval(B0) = 0; eprprm.g0 = -7; }, -1, " Fatal parameter error: zero B0\n",
     [] {
         // RX is still the logarithm 8.0 and the marker in g0 survives, which fixes the order: the
         // field is tested before the rates are converted and before g0 is computed.
         EXPECT_EQ(eprprm.cfval(RX), 8.0);
         EXPECT_EQ(eprprm.g0, -7.0);
     }},
    {"zero g value refused after the rate conversion",
     [] { eprprm.cfval(GXX) = 0; eprprm.a0 = -7; }, -2,
     " Fatal parameter error: zero values in g-tensor\n",
     [] {
         // Here the rates are already converted, but the marker in a0 is untouched, so the g test
         // comes after the conversion and before the hyperfine average. A caller that gets -2 is
         // left with changed rates.
         EXPECT_DOUBLE_EQ(eprprm.cfval(RX), 1e8);
         EXPECT_EQ(eprprm.a0, -7.0);
         EXPECT_EQ(eprprm.cival(IN2), 2);
     }},
    {"zero hyperfine tensor: in2=0 and the pI limit follows",
     [] {
         eprprm.cival(IN2) = 1;
         eprprm.cfval(AXX) = eprprm.cfval(AYY) = eprprm.cfval(AZZ) = 0;
     },
     0, " Nuclear spin in2=0 assumed\n Basis set parameters adjusted to   8,  5,  4,  0,  0\n",
     [] {
         // The correction runs in a chain: no hyperfine tensor gives spin 0, spin 0 gives IPNMX 0,
         // and in the untilted case IPNMX bounds MMX, which drops from 2 to 0 as well.
         EXPECT_EQ(eprprm.cival(IN2), 0);
         EXPECT_EQ(eprprm.a0, 0.0);
         EXPECT_EQ(eprprm.cival(IPNMX), 0);
         EXPECT_EQ(eprprm.cival(MMX), 0);
     }},
    {"in2=0 clears the hyperfine values",
     [] { eprprm.cival(IN2) = 0; }, 0,
     " Nuclear spin in2=0 assumed\n Basis set parameters adjusted to   8,  5,  4,  0,  0\n",
     [] {
         // The dependency also works the other way: a spin of 0 wipes the hyperfine values, so the
         // anisotropic part derived from them is zero too.
         EXPECT_EQ(eprprm.cfval(AZZ), 0.0);
         EXPECT_EQ(eprprm.fap(3), 0.0);
     }},
    {"hyperfine above a tenth of the field", [] { eprprm.cfval(AZZ) = 341; }, 0,
     " Warning: high-field approximation may not apply for given parameters\n", [] {}},
    {"g spread above a tenth of the field",
     [] { eprprm.cfval(GXX) = 2.0; eprprm.cfval(GYY) = 2.0; eprprm.cfval(GZZ) = 2.3; }, 0,
     " Warning: high-field approximation may not apply for given parameters\n", [] {}},
    {"C20 only",
     [] { eprprm.cfval(C20) = 1.5; }, 0, "",
     [] {
         auto& e = eprprm;
         // potfl counts the coefficients above the zero tolerance rather than acting as a plain
         // yes or no; DUM1 carries the same 1 here.
         EXPECT_EQ(e.potfl, 1);
         EXPECT_EQ(e.cival(DUM1), 1);
         EXPECT_EQ(e.lpot, 2);
         EXPECT_EQ(e.kpot, 0);
         // The coupling range in L is twice the potential's L, with a floor of 2 from the tensors:
         // lpot 0 gives 2, lpot 2 gives 4, and lpot 4 gives 8.
         EXPECT_EQ(e.lcoup, 4);
         EXPECT_EQ(e.kcoup, 0);
         // Coefficient C(L,K) is stored at (1 + L/2, 1 + K/2), so C20 lands at (2,1) and C44 at
         // (3,3).
         EXPECT_EQ(e.cpot(2, 1), 1.5);
         EXPECT_EQ(e.cpot(1, 1), 0.0);
     }},
    {"C20 with a rhombic diffusion tensor",
     [] { eprprm.cfval(C20) = 1.5; eprprm.cfval(RY) = 8.3; }, 0, "",
     [] { EXPECT_EQ(eprprm.kcoup, 2); }},
    {"C44 only",
     [] { eprprm.cfval(C44) = -0.5; }, 0, "",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.potfl, 1);
         EXPECT_EQ(e.lpot, 4);
         EXPECT_EQ(e.kpot, 4);
         EXPECT_EQ(e.lcoup, 8);
         // kcoup is likewise twice kpot. With kpot 0 it is 0 for RX equal to RY and 2 when they
         // differ.
         EXPECT_EQ(e.kcoup, 8);
         EXPECT_EQ(e.cpot(3, 3), -0.5);
     }},
    {"all five coefficients; one at the zero tolerance does not count",
     [] {
         auto& f = eprprm.cfval;
         // C42 lies within the zero tolerance: it is left out of the count, giving 4 instead of 5,
         // and its slot in cpot becomes exactly 0 instead of 3e-15.
         f(C20) = 1; f(C22) = 2; f(C40) = 3; f(C42) = 3e-15; f(C44) = 5;
     },
     0, "",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.potfl, 4);
         EXPECT_EQ(e.cpot(2, 2), 2.0);
         EXPECT_EQ(e.cpot(3, 1), 3.0);
         EXPECT_EQ(e.cpot(3, 2), 0.0);
         EXPECT_EQ(e.cpot(3, 3), 5.0);
     }},
    {"anisotropic viscosity without potential and with jumps: both notices",
     [] { eprprm.cival(IPDF) = 2; eprprm.cival(IST) = 1; eprprm.cival(ML) = 1; }, 0,
     " Zero potential with anisotropic viscosity: ipdf=0 assumed\n"
     " Discrete jumps with anisotropic viscosity: ipdf=0 assumed\n",
     [] { EXPECT_EQ(eprprm.cival(IPDF), 0); }},
    {"anisotropic viscosity with a potential stays",
     [] {
         eprprm.cival(IPDF) = 2; eprprm.cival(ML) = 1; eprprm.cfval(C20) = 1;
         eprprm.cfval(PML) = 9; eprprm.cfval(DJF) = 7;
     },
     0, "",
     [] {
         EXPECT_EQ(eprprm.cival(IPDF), 2);
         EXPECT_DOUBLE_EQ(eprprm.cfval(PML), 1e9);
         // PMXY was never set, so its 0 is read as a logarithm and becomes 10^0 = 1. An unset rate
         // is therefore not a zero rate in this model.
         EXPECT_DOUBLE_EQ(eprprm.cfval(PMXY), 1.0);
         EXPECT_DOUBLE_EQ(eprprm.cfval(DJF), 1e7);
         // ML = 1 halves the exponent for l, while the xy exponent, whose switch is off, stays at
         // 1.
         EXPECT_EQ(eprprm.expl, 0.5);
         EXPECT_EQ(eprprm.expkxy, 1.0);
     }},
    {"IPDF 7 is taken as 2",
     [] { eprprm.cival(IPDF) = 7; eprprm.cival(MZZ) = 1; eprprm.cfval(C40) = 1; }, 0, "",
     [] {
         // The value is clamped to the upper end of the range and then handled as the anisotropic
         // viscosity model; the C40 term is what keeps it from falling back to 0.
         EXPECT_EQ(eprprm.cival(IPDF), 2);
         EXPECT_EQ(eprprm.expkzz, 0.5);
     }},
    {"IPDF -1 is taken as 0 and nothing is converted",
     [] { eprprm.cival(IPDF) = -1; eprprm.cfval(PML) = 9; eprprm.cfval(DJF) = 7; eprprm.cival(IST) = -3; }, 0, "",
     [] {
         // Clamping happens before the conversion of the motional rates. With IPDF already 0 they
         // stay logarithms, so PML is still 9 rather than 1e9.
         EXPECT_EQ(eprprm.cival(IPDF), 0);
         EXPECT_EQ(eprprm.cfval(PML), 9.0);
         EXPECT_EQ(eprprm.cfval(DJF), 7.0);
         EXPECT_EQ(eprprm.cival(IST), 0);
     }},
    {"non-Brownian model without exponent switches",
     [] { eprprm.cival(IPDF) = 1; eprprm.cfval(DJF) = 7; }, 0,
     " No non-Brownian motion specified for l, xy, zz: ipdf=0 assumed\n",
     [] {
         // Here IPDF also ends at 0, but only after the rates were converted under the model first
         // asked for: DJF went from 7 to 1e7 and the unset PML from 0 to 1.
         EXPECT_EQ(eprprm.cival(IPDF), 0);
         EXPECT_DOUBLE_EQ(eprprm.cfval(DJF), 1e7);
         EXPECT_DOUBLE_EQ(eprprm.cfval(PML), 1.0);
     }},
    {"jump model with a potential",
     [] { eprprm.cival(IPDF) = 1; eprprm.cival(ML) = 1; eprprm.cfval(C22) = 1; }, 0,
     " Nonzero potential with jump/free model: ipdf=0 assumed\n",
     [] { EXPECT_EQ(eprprm.cival(IPDF), 0); }},
    {"jump model keeps only the switched rates",
     [] {
         eprprm.cival(IPDF) = 1; eprprm.cival(ML) = 1;
         eprprm.cfval(PML) = 9; eprprm.cfval(PMXY) = 8; eprprm.cfval(PMZZ) = 7;
     },
     0, "",
     [] {
         EXPECT_EQ(eprprm.cival(IPDF), 1);
         EXPECT_DOUBLE_EQ(eprprm.cfval(PML), 1e9);
         // In the jump model a rate whose switch is off is forced to 0. Without that the 8 given
         // for PMXY would enter as 1e8.
         EXPECT_EQ(eprprm.cfval(PMXY), 0.0);
         EXPECT_EQ(eprprm.cfval(PMZZ), 0.0);
     }},
    {"too many orientations",
     [] { eprprm.cival(NORT) = 20; }, 0,
     " nort too big, reset to           16\n Zero potential with nort > 1 attempted\n",
     [] {
         EXPECT_EQ(eprprm.cival(NORT), 16);
         // The capped count of 16 is still more than one orientation, so the director counts as
         // tilted and the second notice follows the first.
         EXPECT_EQ(eprprm.tiltfl, 1);
     }},
    {"several orientations without potential: tilted, M limit kept",
     [] { eprprm.cival(NORT) = 5; eprprm.cival(MMX) = 4; }, 0,
     " Zero potential with nort > 1 attempted\n",
     [] {
         EXPECT_EQ(eprprm.tiltfl, 1);
         // A tilted director lifts the bound of MMX by IPNMX, so 4 stays above an IPNMX of 2.
         EXPECT_EQ(eprprm.cival(MMX), 4);
     }},
    {"director tilt", [] { eprprm.cfval(PSI) = 30; }, 0, "", [] { EXPECT_EQ(eprprm.tiltfl, 1); }},
    {"director at 180 is tilted", [] { eprprm.cfval(PSI) = 180; }, 0, "", [] { EXPECT_EQ(eprprm.tiltfl, 1); }},
    {"limits made even, odd and consistent",
     [] {
         auto& iv = eprprm.cival;
         // Each limit is lowered to the nearest allowed one: the even L limit 9 to 8, the odd L
         // limit 6 to 5, K 5 to 4. M then falls from 4 to 2 because the director is untilted and
         // IPNMX is 2.
         iv(LEMX) = 9; iv(LOMX) = 6; iv(KMX) = 5; iv(MMX) = 4; iv(IPNMX) = 2;
     },
     0, " Basis set parameters adjusted to   8,  5,  4,  2,  2\n",
     [] {
         auto& iv = eprprm.cival;
         EXPECT_EQ(iv(LEMX), 8);
         EXPECT_EQ(iv(LOMX), 5);
         EXPECT_EQ(iv(KMX), 4);
         EXPECT_EQ(iv(MMX), 2);
         EXPECT_EQ(iv(IPNMX), 2);
     }},
    {"limits capped at 150, odd limit above the even one",
     [] {
         auto& iv = eprprm.cival;
         iv(LEMX) = 200; iv(LOMX) = 301; iv(KMX) = 200; iv(MMX) = 3; iv(IPNMX) = 5;
         // The tilt keeps MMX at 3. IPNMX still drops from 5 to 2, since it may not exceed the
         // nuclear spin value IN2.
         eprprm.cfval(PSI) = 10;
     },
     0, " Basis set parameters adjusted to 150,149,150,  3,  2\n",
     [] {}},
    {"negative limits become 0",
     [] {
         auto& iv = eprprm.cival;
         // KMX starts at a valid 4 and ends at 0 because K cannot exceed the largest L left in the
         // basis, which is now 0.
         iv(LEMX) = -3; iv(LOMX) = -2; iv(KMX) = 4; iv(MMX) = -1; iv(IPNMX) = -5;
     },
     0, " Basis set parameters adjusted to   0,  0,  0,  0,  0\n", [] {}},
    {"axial tensors, untilted, no K potential: L in steps of 2",
     [] {
         eprprm.cfval(GXX) = eprprm.cfval(GYY) = 2.0075;
         eprprm.cfval(AXX) = eprprm.cfval(AYY) = 5.0;
         eprprm.cfval(C20) = 1;
     },
     0, "",
     [] {
         EXPECT_EQ(eprprm.kstep, 2);
         // With nothing to couple odd L or nonzero K, the basis shrinks: only even L are kept and
         // the odd L and K limits become 0.
         EXPECT_EQ(eprprm.lstep, 2);
         EXPECT_EQ(eprprm.cival(LOMX), 0);
         EXPECT_EQ(eprprm.cival(KMX), 0);
         EXPECT_EQ(eprprm.cival(LEMX), 8);
     }},
    {"axial tensors with a K potential: every L",
     [] {
         eprprm.cfval(GXX) = eprprm.cfval(GYY) = 2.0075;
         eprprm.cfval(AXX) = eprprm.cfval(AYY) = 5.0;
         eprprm.cfval(C22) = 1;
     },
     0, "",
     [] {
         // C22 alone breaks that reduction, since a potential with K = 2 couples different K. L
         // runs in steps of 1 again and the K limit survives.
         EXPECT_EQ(eprprm.lstep, 1);
         EXPECT_EQ(eprprm.cival(KMX), 4);
     }},
    {"axial g: alm reset",
     [] { eprprm.cfval(GXX) = eprprm.cfval(GYY) = 2.0075; eprprm.cfval(ALM) = 10; }, 0,
     " Axial g-tensor: alm=0 assumed\n",
     [] {
         EXPECT_EQ(eprprm.cfval(ALM), 0.0);
         // With alm gone no tilt of the magnetic frame remains, so K can keep its step of 2.
         EXPECT_EQ(eprprm.mtiltfl, 0);
         EXPECT_EQ(eprprm.kstep, 2);
     }},
    {"axial g and A: gam and gad reset, diffusion tilt already decided",
     [] {
         eprprm.cfval(GXX) = eprprm.cfval(GYY) = 2.0075;
         eprprm.cfval(AXX) = eprprm.cfval(AYY) = 5.0;
         eprprm.cfval(GAM) = 20; eprprm.cfval(GAD) = 30; eprprm.cfval(BEM) = -40;
     },
     0, " Axial g, hf-tensors: alm=gam=gad=0 assumed\n",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.cfval(GAM), 0.0);
         EXPECT_EQ(e.cfval(GAD), 0.0);
         // Only the size of the tilt angle is kept: -40 becomes 40.
         EXPECT_EQ(e.cfval(BEM), 40.0);
         // The flag was decided while GAD was still 30, so it stays 1 although GAD itself ends at
         // 0. Moving the reset ahead of that decision would change this result.
         EXPECT_EQ(e.dtiltfl, 1);
         EXPECT_EQ(e.cival(DUM2), 1);
         EXPECT_EQ(e.mtiltfl, 1);
         EXPECT_EQ(e.kstep, 1);
     }},
    // A tilt of 90 degrees about y swaps the x and z principal axes: the
    // components in the new frame are those of the tensor (z, y, x).
    {"diffusion frame tilted by 90 degrees",
     [] { eprprm.cfval(BED) = -90; }, 0, "",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.cfval(BED), 90.0);
         EXPECT_EQ(e.dtiltfl, 1);
         EXPECT_EQ(e.cival(DUM2), 1);
         EXPECT_EQ(e.kstep, 1);
         EXPECT_EQ(e.cival(JKMN), 1);
         // With x and z swapped, the third g component uses gxx as its z value: 0.8165 * (2.0089 -
         // 2.0044) * 1695 is about 6.23. The results come from a rotation, hence the comparisons
         // with a small tolerance.
         const double sc = 3400 / e.g0;
         EXPECT_NEAR(e.fgd(3).real(), s23 * (2.0089 - (2.0027 + 2.0061) / 2) * sc, 1e-12);
         EXPECT_NEAR(e.fgd(5).real(), (2.0027 - 2.0061) / 2 * sc, 1e-12);
         EXPECT_NEAR(std::abs(e.fgd(4)), 0.0, 1e-12);
         EXPECT_NEAR(e.fad(3).real(), s23 * (5.6 - (33.8 + 5.3) / 2), 1e-12);
         EXPECT_NEAR(e.fad(1).real(), (33.8 - 5.3) / 2, 1e-12);
         // The magnetic frame was not tilted, so its hyperfine components are still exact copies
         // of the principal ones.
         for (int m = 1; m <= 5; ++m) EXPECT_EQ(e.fam(m), cplx(e.fap(m), 0.0));
     }},
    {"magnetic frame tilted by 90 degrees",
     [] { eprprm.cfval(BEM) = 90; }, 0, "",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.mtiltfl, 1);
         EXPECT_EQ(e.dtiltfl, 0);
         EXPECT_NEAR(e.fam(3).real(), s23 * (5.6 - (33.8 + 5.3) / 2), 1e-12);
         EXPECT_NEAR(e.fam(5).real(), (33.8 - 5.3) / 2, 1e-12);
         // Tilts act in sequence: the hyperfine tensor goes first to the magnetic frame and from
         // there to the diffusion frame. With the second step untilted, fad must copy the rotated
         // fam, not the principal values.
         for (int m = 1; m <= 5; ++m) EXPECT_EQ(e.fad(m), e.fam(m));
     }},
    {"diffusion frame turned by 45 degrees about z: complex components",
     [] { eprprm.cfval(ALD) = 45; }, 0, "",
     [] {
         auto& e = eprprm;
         EXPECT_EQ(e.cival(JKMN), -1);
         EXPECT_EQ(e.cival(JMMN), 1);
         // A turn by 45 degrees multiplies the second-order component by a phase of twice that
         // angle, exp(-i 90°) = -i. The real fgp(5) therefore becomes purely imaginary, which is
         // what sets JKMN to -1.
         EXPECT_NEAR(e.fgd(5).imag(), -e.fgp(5), 1e-15);
     }},
    {"relaxation rates converted above the zero tolerance only",
     [] {
         auto& f = eprprm.cfval;
         // The zero tolerance lies between 3e-15 and 4e-15, and values on either side of it are
         // tried. Anything at or below it, negative numbers included, is kept as it stands.
         f(T2EDI) = 6; f(T2NDI) = -1; f(T2EFI) = 3e-15; f(T1EDI) = 4e-15; f(OSS) = 5;
     },
     0, "",
     [] {
         auto& f = eprprm.cfval;
         EXPECT_DOUBLE_EQ(f(T2EDI), 1e6);
         EXPECT_EQ(f(T2NDI), -1.0);
         EXPECT_EQ(f(T2EFI), 3e-15);
         EXPECT_DOUBLE_EQ(f(T1EDI), std::pow(10.0, 4e-15));
         // Unlike an unset motional rate, an unset relaxation rate stays 0 and does not turn into
         // 10^0 = 1.
         EXPECT_EQ(f(T1NDI), 0.0);
         EXPECT_DOUBLE_EQ(f(OSS), 1e5);
     }},
    {"a loaded basis keeps its limits and steps",
     [] {
         auto& iv = eprprm.cival;
         eprprm.ibasok = -1;
         // These values would be changed for a fresh basis, where 9 and 6 become 8 and 5. For a
         // loaded one they describe the basis already in store, so they must come through
         // unaltered.
         iv(LEMX) = 9; iv(LOMX) = 6; iv(JKMN) = -1; iv(JMMN) = -1;
         eprprm.lstep = 7; eprprm.kstep = 7;
     },
     0, "",
     [] {
         auto& iv = eprprm.cival;
         EXPECT_EQ(iv(LEMX), 9);
         EXPECT_EQ(iv(LOMX), 6);
         EXPECT_EQ(iv(JKMN), -1);
         EXPECT_EQ(iv(JMMN), -1);
         EXPECT_EQ(eprprm.lstep, 7);
         EXPECT_EQ(eprprm.kstep, 7);
     }},
    {"solver steps capped, announced twice", [] { eprprm.cival(NSTEP) = 2000; }, 0,
     " adjusting nstep to         1022\n adjusting nstep to         1022\n",
     [] { EXPECT_EQ(eprprm.cival(NSTEP), 1022); }},
    {"calculation type", [] { eprprm.cival(ITYPE) = 2; }, 0, " Calculation type: Rutishauser assumed\n",
     [] { EXPECT_EQ(eprprm.cival(ITYPE), 4); }},
    {"spherical g and R, axial A: converted to Cartesian values first",
     [] {
         auto& f = eprprm.cfval;
         auto& iv = eprprm.cival;
         // In this form the three fields hold the mean, the axial part and the rhombic part. x and
         // y get the mean less a third of the axial part, plus or minus half the rhombic part,
         // giving 2.008 and 2.006; z gets the mean plus two thirds of the axial part, 2.001.
         iv(IGSPH) = 2; f(GXX) = 2.005; f(GYY) = -0.006; f(GZZ) = 0.002;
         // The axial form reads only the first and third fields. The 99 is a marker that must be
         // overwritten by the perpendicular value 6, so a0 = (6 + 6 + 33) / 3 = 15.
         iv(IASPH) = 3; f(AXX) = 6.0; f(AYY) = 99.0; f(AZZ) = 33.0;
         iv(IRSPH) = 2; f(RX) = 8.0; f(RY) = 0.0; f(RZ) = 0.0;
     },
     0, "",
     [] {
         auto& e = eprprm;
         EXPECT_DOUBLE_EQ(e.cfval(GXX), 2.005 + 0.002 + 0.001);
         EXPECT_DOUBLE_EQ(e.cfval(GYY), 2.005 + 0.002 - 0.001);
         EXPECT_DOUBLE_EQ(e.cfval(GZZ), 2.005 - 0.004);
         EXPECT_NEAR(e.g0, 2.005, 1e-15);
         EXPECT_EQ(e.cfval(AYY), 6.0);
         EXPECT_DOUBLE_EQ(e.a0, 15.0);
         EXPECT_EQ(e.fap(5), 0.0);
         // Shows that the form is converted while the rates are still logarithms: the mean of 8
         // spreads to all three axes and then becomes 1e8. In the other order RY would have been
         // 10^0 = 1.
         EXPECT_DOUBLE_EQ(e.cfval(RY), 1e8);
         EXPECT_EQ(e.kcoup, 0);
         EXPECT_EQ(e.cival(IGSPH), 2);  // the form codes stay
     }},
    {"GAMMAN cleared", [] { eprprm.cfval(GAMMAN) = 3.5; }, 0, "",
     [] { EXPECT_EQ(eprprm.cfval(GAMMAN), 0.0); }},
};

}  // namespace

TEST(Pcheck, TableOfParameterSets) {
    for (const pcase& c : cases) {
        SCOPED_TRACE(c.name);
        baseset();
        c.setup();
        // No row expects 99, so pcheck has to set the result code on success too.
        int ierr = 99;
        testing::internal::CaptureStdout();
        pcheck(6, ierr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ierr, c.ierr);
        EXPECT_EQ(out, c.out);
        // Must run before the next baseset, which clears the store that the checks read.
        c.check();
    }
}

// With notice unit 0 the corrections are silent, except the terminal copy of
// the solver-step notice.
TEST(Pcheck, SilentUnit) {
    baseset();
    eprprm.cfval(B0) = -3400;
    eprprm.cival(LEMX) = 9;
    eprprm.cival(NSTEP) = 5000;
    eprprm.cival(NORT) = 30;
    int ierr = 99;
    testing::internal::CaptureStdout();
    pcheck(0, ierr);
    // On unit 6 this notice appears twice, once as the unit's copy and once as the terminal's.
    // Unit 0 drops the first, and the field, limit and orientation notices with it, but the values
    // are still corrected.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " adjusting nstep to         1022\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(eprprm.cfval(B0), 3400.0);
    EXPECT_EQ(eprprm.cival(LEMX), 8);
    EXPECT_EQ(eprprm.cival(NORT), 16);
}

// The potential's extent is derived afresh by every call.
TEST(Pcheck, PotentialClearedOnNextCall) {
    baseset();
    eprprm.cfval(C44) = 1;
    int ierr;
    pcheck(0, ierr);
    EXPECT_EQ(eprprm.lpot, 4);
    eprprm.cfval(C44) = 0;
    // The first call left 1e8 in both fields. They are put back to logarithms, or the second call
    // would raise 10 to that power.
    eprprm.cfval(RX) = 8;
    eprprm.cfval(RY) = 8;
    pcheck(0, ierr);
    EXPECT_EQ(eprprm.lpot, 0);
    EXPECT_EQ(eprprm.kpot, 0);
    EXPECT_EQ(eprprm.potfl, 0);
    // The coefficient table has to be cleared as well as the extents; a leftover 1 from C44 would
    // otherwise remain in the potential.
    EXPECT_EQ(eprprm.cpot(3, 3), 0.0);
    EXPECT_EQ(eprprm.lcoup, 2);
}
