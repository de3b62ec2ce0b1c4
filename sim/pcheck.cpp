// The parameter check: validates the working set of one spectrum and site,
// corrects what it can with a notice, and derives the quantities that the
// matrix, starting-vector and signal code read.
#include <algorithm>
#include <cmath>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/tensor.h"

namespace {

// Unit 0 makes the check silent; the corrections themselves are still applied.
void notice(int unit, const char* layout) {
    if (unit != 0) fmt::write(unit, layout);
}

// Comparing with 0 rather than 1 also catches negative odd numbers, where the remainder is -1.
bool odd(int n) { return n % 2 != 0; }

// rank-2 components m = -2..2 of a Cartesian tensor in its principal frame
void rank2(farr1<double, 5>& f, double x, double y, double z, double scale) {
    // Component m sits at index m + 3. Entries 1 and 5 vanish when x equals y, which is what the
    // axial tests in pcheck rely on.
    f(1) = f(5) = scale * (x - y) / 2.0;
    f(2) = f(4) = 0.0;
    f(3) = scale * std::sqrt(2.0 / 3.0) * (z - (x + y) / 2.0);
}

// out(m) = sum over m' of D(m,m') in(m')
void rotate(farr1<cplx, 5>& out, const farr2<cplx, 5, 5>& d, const farr1<cplx, 5>& in) {
    // out is cleared and then summed while in is still being read, so the two must be different
    // arrays.
    for (int i = 1; i <= 5; ++i) {
        out(i) = cplx(0.0, 0.0);
        for (int j = 1; j <= 5; ++j) out(i) += d(i, j) * in(j);
    }
}

}  // namespace

int jkneed() {
    const auto& e = eprprm;
    for (int m = 1; m <= 5; ++m)
        if (std::abs(e.fgd(m).imag()) >= RNDOFF || std::abs(e.fad(m).imag()) >= RNDOFF) return -1;
    return 1;
}

void pcheck(int unit, int& ierr) {
    using namespace pc;
    auto& e = eprprm;
    auto& f = e.cfval;
    auto& iv = e.cival;

    for (int m = 1; m <= 5; ++m) {
        e.fap(m) = e.fgp(m) = 0.0;
        e.fam(m) = e.fgd(m) = e.fad(m) = cplx(0.0, 0.0);
    }

    // field
    if (f(B0) < 0.0) {
        notice(unit, "(\" Positive B0 value assumed\")");
        f(B0) = std::abs(f(B0));
    } else if (f(B0) <= RNDOFF) {
        notice(unit, "(\" Fatal parameter error: zero B0\")");
        ierr = -1;
        return;
    }

    // tensors to Cartesian values (an unset form is read as Cartesian)
    tocart(&f(GXX), iv(IGSPH));
    tocart(&f(AXX), iv(IASPH));
    tocart(&f(RX), iv(IRSPH));

    e.wtol = 1.0e-9;
    f(RX) = std::pow(10.0, f(RX));
    f(RY) = std::pow(10.0, f(RY));
    f(RZ) = std::pow(10.0, f(RZ));

    if (std::abs(f(GXX)) < RNDOFF || std::abs(f(GYY)) < RNDOFF || std::abs(f(GZZ)) < RNDOFF) {
        notice(unit, "(\" Fatal parameter error: zero values in g-tensor\")");
        ierr = -2;
        return;
    }

    if (iv(IN2) < 1 ||
        (std::abs(f(AXX)) < RNDOFF && std::abs(f(AYY)) < RNDOFF && std::abs(f(AZZ)) < RNDOFF)) {
        iv(IN2) = 0;
        f(AXX) = f(AYY) = f(AZZ) = 0.0;
        notice(unit, "(\" Nuclear spin in2=0 assumed\")");
    }

    // magnetic quantities; the nuclear Zeeman term is not part of the model
    f(GAMMAN) = 0.0;
    e.g0 = (f(GXX) + f(GYY) + f(GZZ)) / 3.0;
    e.a0 = (f(AXX) + f(AYY) + f(AZZ)) / 3.0;
    rank2(e.fap, f(AXX), f(AYY), f(AZZ), 1.0);
    rank2(e.fgp, f(GXX), f(GYY), f(GZZ), f(B0) / e.g0);
    const bool gaxial = std::abs(e.fgp(5)) < RNDOFF;
    const bool aaxial = std::abs(e.fap(5)) < RNDOFF;
    {
        const double amax = std::max({std::abs(f(AXX)), std::abs(f(AYY)), std::abs(f(AZZ))});
        const double gspread = (std::max({f(GXX), f(GYY), f(GZZ)}) - std::min({f(GXX), f(GYY), f(GZZ)})) *
                               f(B0) / e.g0;
        if (10.0 * std::max(amax, gspread) > f(B0))
            notice(unit, "(\" Warning: high-field approximation may not apply for\",\" given parameters\")");
    }

    // orienting potential
    for (int l = 1; l <= 5; ++l)
        for (int k = 1; k <= 5; ++k) e.cpot(l, k) = 0.0;
    e.potfl = e.lpot = e.kpot = 0;
    {
        struct term { int code, l, k; };
        const term terms[] = {{C20, 2, 0}, {C22, 2, 2}, {C40, 4, 0}, {C42, 4, 2}, {C44, 4, 4}};
        for (const term& t : terms) {
            if (std::abs(f(t.code)) > RNDOFF) {
                e.cpot(t.l / 2 + 1, t.k / 2 + 1) = f(t.code);
                ++e.potfl;
                e.lpot = std::max(e.lpot, t.l);
                e.kpot = std::max(e.kpot, t.k);
            }
        }
    }
    iv(DUM1) = e.potfl;
    e.lcoup = e.lpot >= 2 ? 2 * e.lpot : 2;
    e.kcoup = 2 * e.kpot + (std::abs(f(RX) - f(RY)) > RNDOFF ? 2 : 0);

    // diffusion model
    int ipdf = std::clamp(iv(IPDF), 0, 2);
    const int ipdf0 = ipdf;
    iv(IST) = std::max(iv(IST), 0);
    e.expl = iv(ML) == 1 ? 0.5 : 1.0;
    e.expkxy = iv(MXY) == 1 ? 0.5 : 1.0;
    e.expkzz = iv(MZZ) == 1 ? 0.5 : 1.0;
    if (ipdf != 0) {
        f(PML) = std::pow(10.0, f(PML));
        f(PMXY) = std::pow(10.0, f(PMXY));
        f(PMZZ) = std::pow(10.0, f(PMZZ));
        if (iv(ML) == 0 && iv(MXY) == 0 && iv(MZZ) == 0) {
            notice(unit, "(\" No non-Brownian motion specified for l, xy, zz:\",\" ipdf=0 assumed\")");
            ipdf = 0;
        }
        f(DJF) = std::pow(10.0, f(DJF));
        f(DJFPRP) = std::pow(10.0, f(DJFPRP));
    }
    if (ipdf0 == 1 && e.potfl > 0) {
        notice(unit, "(\" Nonzero potential with jump/free model:\",\" ipdf=0 assumed\")");
        iv(IPDF) = 0;
    } else {
        if (ipdf == 2) {
            if (e.potfl == 0) {
                notice(unit, "(\" Zero potential with anisotropic viscosity:\",\" ipdf=0 assumed\")");
                ipdf = 0;
            }
            if (iv(IST) > 0) {
                notice(unit, "(\" Discrete jumps with anisotropic viscosity:\",\" ipdf=0 assumed\")");
                ipdf = 0;
            }
        } else if (ipdf == 1) {
            if (iv(ML) == 0) f(PML) = 0.0;
            if (iv(MXY) == 0) f(PMXY) = 0.0;
            if (iv(MZZ) == 0) f(PMZZ) = 0.0;
        }
        iv(IPDF) = ipdf;
    }

    // orientations
    if (iv(NORT) > 1) {
        if (iv(NORT) > MXORIENT) {
            if (unit != 0) fmt::listw(unit, {"nort too big, reset to ", MXORIENT});
            iv(NORT) = MXORIENT;
        }
        if (e.potfl == 0) notice(unit, "(\" Zero potential with nort > 1 attempted\")");
    }
    // a director antiparallel to the field still couples pI to -M, so only
    // a zero tilt keeps the basis to pI = M
    e.tiltfl = std::abs(f(PSI)) > RNDOFF || iv(NORT) > 1 ? 1 : 0;

    // diffusion tilt, decided before the resets of the magnetic tilt
    f(BED) = std::abs(f(BED));
    e.dtiltfl = (std::abs(f(ALD)) > RNDOFF || std::abs(f(GAD)) > RNDOFF || f(BED) > RNDOFF) ? 1 : 0;
    iv(DUM2) = e.dtiltfl;

    // magnetic tilt
    f(BEM) = std::abs(f(BEM));
    if (gaxial) {
        if (std::abs(f(ALM)) > RNDOFF) {
            notice(unit, "(\" Axial g-tensor: alm=0 assumed\")");
            f(ALM) = 0.0;
        }
        if (aaxial && (std::abs(f(ALM)) > RNDOFF || std::abs(f(GAM)) > RNDOFF || std::abs(f(GAD)) > RNDOFF)) {
            notice(unit, "(\" Axial g, hf-tensors: alm=gam=gad=0 assumed\")");
            f(ALM) = f(GAM) = f(GAD) = 0.0;
        }
    }
    e.mtiltfl = (std::abs(f(ALM)) > RNDOFF || f(BEM) > RNDOFF || std::abs(f(GAM)) > RNDOFF) ? 1 : 0;

    // tensor components in the g frame and in the diffusion frame
    farr1<cplx, 5> fapc, fgpc;
    for (int m = 1; m <= 5; ++m) {
        fapc(m) = cplx(e.fap(m), 0.0);
        fgpc(m) = cplx(e.fgp(m), 0.0);
    }
    farr2<cplx, 5, 5> d2;
    if (e.mtiltfl == 1) {
        cd2km(d2, f(ALM), f(BEM), f(GAM));
        rotate(e.fam, d2, fapc);
    } else {
        e.fam = fapc;
    }
    if (e.dtiltfl == 1) {
        cd2km(d2, f(ALD), f(BED), f(GAD));
        rotate(e.fgd, d2, fgpc);
        rotate(e.fad, d2, e.fam);
    } else {
        e.fgd = fgpc;
        e.fad = e.fam;
    }

    // relaxation and exchange rates; a value at or below zero tolerance is kept
    for (int code : {T2EDI, T2NDI, T2EFI, T1EDI, T1NDI, OSS})
        if (f(code) > RNDOFF) f(code) = std::pow(10.0, f(code));

    // truncation limits and symmetry indices, only for a basis being built
    if ((e.ibasok & 1) == 0) {
        const int entry[5] = {iv(LEMX), iv(LOMX), iv(KMX), iv(MMX), iv(IPNMX)};
        // a negative limit ends as 0 whatever its size; bounding it first
        // keeps the steps below in integer range
        iv(LEMX) = std::clamp(iv(LEMX), -2, 150);
        iv(LOMX) = std::max(iv(LOMX), -3);
        if (odd(iv(LEMX))) iv(LEMX) -= 1;
        if (!odd(iv(LOMX))) iv(LOMX) -= 1;
        if (iv(LOMX) > iv(LEMX)) iv(LOMX) = iv(LEMX) - 1;
        iv(KMX) = std::min(iv(KMX), iv(LEMX));
        if (odd(iv(KMX))) iv(KMX) -= 1;
        iv(MMX) = std::min(iv(MMX), iv(LEMX));
        iv(IPNMX) = std::min(iv(IPNMX), iv(IN2));
        if (e.tiltfl == 0 && iv(MMX) > static_cast<long long>(iv(IPNMX)) + 1) iv(MMX) = iv(IPNMX);
        bool changed = false;
        int k = 0;
        for (int code : {LEMX, LOMX, KMX, MMX, IPNMX}) {
            if (iv(code) < 0) iv(code) = 0;
            if (iv(code) != entry[k++]) changed = true;
        }
        if (changed && unit != 0)
            fmt::write(unit, "(\" Basis set parameters adjusted to \",4(i3,\",\"),i3)",
                       {iv(LEMX), iv(LOMX), iv(KMX), iv(MMX), iv(IPNMX)});

        iv(JMMN) = 1;
        iv(JKMN) = jkneed();
        e.kstep = (e.mtiltfl == 0 && e.dtiltfl == 0) ? 2 : 1;
        e.lstep = 1;
        if (gaxial && aaxial && e.kstep == 2 && e.kpot == 0) {
            e.lstep = 2;
            iv(LOMX) = 0;
            iv(KMX) = 0;
        }
    }

    if (iv(NSTEP) > 1022) {
        iv(NSTEP) = 1022;
        if (unit != 0) fmt::listw(unit, {"adjusting nstep to ", 1022});
        fmt::listw(6, {"adjusting nstep to ", 1022});
    }

    if (iv(ITYPE) != 1 && iv(ITYPE) != 4) {
        notice(unit, "(\" Calculation type: Rutishauser assumed\")");
        iv(ITYPE) = 4;
    }
    ierr = 0;
}
