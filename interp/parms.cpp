// PARMS: the parameter set spectrum by spectrum and site by site, one line
// per group of parameters. PARMS alone lists it on the terminal; PARMS name
// writes it to name.run as a command file that READ can replay. Beside the
// listing, the groups of rates and times go into the log converted from
// their logarithmic form.
//
// The command file differs from the terminal listing in two lines, so that
// a replay restores the set: the diffusion tensor is written with the
// parameter names of its form (the listing's log(...) label is not a
// command), and the basis line comes last, after the parameter and series
// lines that a generated basis is built from.
#include <cmath>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "store/fmt.h"
#include "store/stores.h"
#include "store/units.h"

namespace {

std::string hdr;   // "let" in the file, blanks on the terminal
std::string shdr;  // "c" in the file, blanks on the terminal
int lstu;          // listing unit: 6, or 9 for the command file
int logu;          // the log while it is open, else the sink
bool tofile;

const char* const nonbr[3] = {"l ", "xy", "zz"};

// 1e-5 as a single-precision value, widened; the reference itself (not its
// magnitude) scales the tolerance
bool differs(double v, double r) { return std::fabs(v - r) > r * static_cast<double>(1.0e-5f); }

double pv(int k, int s, int t) { return parms.prmval(k, s, t); }
int iv(int k, int s, int t) { return parms.iprval(k, s, t); }

// A group of (s, t) is written for spectrum 1, site 1, and elsewhere only when
// one of its keys differs from the reference: spectrum 1, site 1 for the sites
// of spectrum 1, spectrum 1 of the same site for later spectra.
bool group(int s, int t, std::initializer_list<int> keys) {
    if (s == 1 && t == 1) return true;
    int rt = s == 1 ? 1 : t;
    for (int k : keys)
        if (differs(pv(k, s, t), pv(k, 1, rt))) return true;
    return false;
}

void both(std::string_view layout, const std::vector<fmt::arg>& args) {
    fmt::write(lstu, layout, args);
    fmt::write(logu, layout, args);
}

void block(int s, int t) {
    fmt::write(lstu, "(/,\" For Spectrum \",i3,\" Site \",i3,/)", {s, t});
    fmt::write(logu, "(/,\" For Spectrum \",i3,\" Site \",i3,/)", {s, t});

    if (group(s, t, {pc::B0})) fmt::write(lstu, "(a,\"B0 =\",f10.3)", {hdr, pv(pc::B0, s, t)});

    if (group(s, t, {pc::GXX})) {
        std::vector<fmt::arg> g = {hdr, pv(pc::GXX, s, t), pv(pc::GYY, s, t), pv(pc::GZZ, s, t)};
        int form = iv(pc::IGSPH, s, t);
        if (form == 3) fmt::write(lstu, "(a,\"gprp,grhm,gpll = \",2(f9.6,\",\"),f9.6)", g);
        else if (form == 2) fmt::write(lstu, "(a,\"g1,g2,g3 = \",2(f9.6,\",\"),f9.6)", g);
        else fmt::write(lstu, "(a,\"gxx,gyy,gzz = \",2(f9.6,\",\"),f9.6)", g);
    }

    if (group(s, t, {pc::AXX})) {
        fmt::write(lstu, "(a,\"in2 =\",i2)", {hdr, iv(pc::IN2, s, t)});
        if (iv(pc::IN2, s, t) != 0) {
            std::vector<fmt::arg> a = {hdr, pv(pc::AXX, s, t), pv(pc::AYY, s, t), pv(pc::AZZ, s, t)};
            int form = iv(pc::IASPH, s, t);
            if (form == 3) fmt::write(lstu, "(a,\"Aprp,Arhm,Apll = \",2(f9.4,\",\"),f9.4)", a);
            else if (form == 2) fmt::write(lstu, "(a,\"A1,A2,A3 = \",2(f9.4,\",\"),f9.4)", a);
            else fmt::write(lstu, "(a,\"Axx,Ayy,Azz = \",2(f9.4,\",\"),f9.4)", a);
        }
    }

    if (group(s, t, {pc::RX})) {
        double rx = pv(pc::RX, s, t), ry = pv(pc::RY, s, t), rz = pv(pc::RZ, s, t);
        std::vector<fmt::arg> r = {hdr, rx, ry, rz};
        std::vector<fmt::arg> rate = {hdr, std::pow(10.0, rx), std::pow(10.0, ry), std::pow(10.0, rz)};
        int form = iv(pc::IRSPH, s, t);
        const char* loglay;
        const char* cmdlay;
        const char* ratelay;
        if (form == 3) {
            loglay = "(a,\"log(Rprp,Rrhm,Rpll) = \",2(f9.4,\",\"),f9.4)";
            cmdlay = "(a,\"rprp,rrhm,rpll = \",2(f9.4,\",\"),f9.4)";
            ratelay = "(a,\"Rprp,Rrhm,Rpll [1/sec]= \",2(e9.4,\",\"),e9.4)";
        } else if (form == 2) {
            loglay = "(a,\"log(Rbar,N,Nxy) = \",2(f9.4,\",\"),f9.4)";
            cmdlay = "(a,\"rbar,n,nxy = \",2(f9.4,\",\"),f9.4)";
            ratelay = "(a,\"Rbar[1/sec],N,Nxy = \",2(e9.4,\",\"),e9.4)";
        } else {
            loglay = "(a,\"log(Rx,Ry,Rz) = \",2(f9.4,\",\"),f9.4)";
            cmdlay = "(a,\"rx,ry,rz = \",2(f9.4,\",\"),f9.4)";
            ratelay = "(a,\"Rx,Ry,Rz [1/sec] = \",2(e9.4,\",\"),e9.4)";
        }
        fmt::write(lstu, tofile ? cmdlay : loglay, r);
        fmt::write(logu, loglay, r);
        fmt::write(logu, ratelay, rate);
    }

    if (group(s, t, {pc::DJF, pc::PML})) {
        int ipdf = iv(pc::IPDF, s, t);
        fmt::write(lstu, "(a,\"ipdf = \",i1)", {hdr, ipdf});
        if (ipdf == 1) {
            const int mint[3] = {pc::ML, pc::MXY, pc::MZZ};
            const int pm[3] = {pc::PML, pc::PMXY, pc::PMZZ};
            for (int i = 0; i < 3; ++i)
                fmt::write(lstu, "(a,\"m\",a2,\", pm\",a2,\" = \",i2,\",\",g10.3)",
                           {hdr, nonbr[i], nonbr[i], iv(mint[i], s, t), pv(pm[i], s, t)});
        } else if (ipdf == 2) {
            fmt::write(lstu, "(a,\"djf,djfprp = \",g10.3,\",\",g10.3)",
                       {hdr, pv(pc::DJF, s, t), pv(pc::DJFPRP, s, t)});
        }
        // the jump rate acts whenever IST is set, with or without a potential
        if (ipdf != 2 && iv(pc::IST, s, t) != 0)
            fmt::write(lstu, "(a,\"ist,djf =\",i3,\",\",g10.3)", {hdr, iv(pc::IST, s, t), pv(pc::DJF, s, t)});
    }

    if (group(s, t, {pc::C20, pc::C22, pc::PSI})) {
        bool pot = false;
        for (int k = pc::C20; k <= pc::C44; ++k)
            if (std::fabs(pv(k, s, t)) > RNDOFF) pot = true;
        if (pot) {
            both("(a,\"nort,psi = \",i3,\",\",f8.3)", {hdr, iv(pc::NORT, s, t), pv(pc::PSI, s, t)});
            both("(a,\"c20,c22,c40,c42,c44 = \",4(f7.4,\",\"),f7.4)",
                 {hdr, pv(pc::C20, s, t), pv(pc::C22, s, t), pv(pc::C40, s, t), pv(pc::C42, s, t),
                  pv(pc::C44, s, t)});
        }
    }

    if (group(s, t, {pc::OSS}) && std::fabs(pv(pc::OSS, s, t)) > RNDOFF) {
        both("(a,\"oss = \",g11.4)", {hdr, pv(pc::OSS, s, t)});
        fmt::write(logu, "(a,\"oss [1/sec]= \",e9.4)", {hdr, std::pow(10.0, pv(pc::OSS, s, t))});
    }

    if (group(s, t, {pc::ALD, pc::ALM})) {
        if (std::fabs(pv(pc::ALD, s, t)) > RNDOFF || std::fabs(pv(pc::BED, s, t)) > RNDOFF ||
            std::fabs(pv(pc::GAD, s, t)) > RNDOFF)
            fmt::write(lstu, "(a,\"ald,bed,gad =\",f7.2,\",\",f7.2,\",\",f7.2)",
                       {hdr, pv(pc::ALD, s, t), pv(pc::BED, s, t), pv(pc::GAD, s, t)});
        if (std::fabs(pv(pc::ALM, s, t)) > RNDOFF || std::fabs(pv(pc::BEM, s, t)) > RNDOFF ||
            std::fabs(pv(pc::GAM, s, t)) > RNDOFF)
            fmt::write(lstu, "(a,\"alm,bem,gam =\",f7.2,\",\",f7.2,\",\",f7.2)",
                       {hdr, pv(pc::ALM, s, t), pv(pc::BEM, s, t), pv(pc::GAM, s, t)});
    }

    if (group(s, t, {pc::T2EDI, pc::T2NDI, pc::T2EFI, pc::T1EDI, pc::T1NDI})) {
        both("(a,\"t2edi,t2ndi,t2efi,t1edi,t1ndi = \",4(f6.3,\",\"),f6.3)",
             {hdr, pv(pc::T2EDI, s, t), pv(pc::T2NDI, s, t), pv(pc::T2EFI, s, t), pv(pc::T1EDI, s, t),
              pv(pc::T1NDI, s, t)});
        double r2 = std::pow(10.0, pv(pc::T2EDI, s, t));
        double r1 = std::pow(10.0, pv(pc::T1EDI, s, t));
        fmt::write(logu, "(a,\"t2edi,t1edi [1/sec]= \",(e9.4,\",\"),e9.4)", {hdr, r2, r1});
        fmt::write(logu, "(a,\"T2,T1 [nsec]= \",(f9.2,\",\"),f9.2)", {hdr, 1.0e9 / r2, 1.0e9 / r1});
    }

    if (group(s, t, {pc::SITEWG})) {
        double sum = 0.0;
        for (int c = 1; c <= mulcomp.ncomps; ++c) sum += pv(pc::SITEWG, s, c);
        // weights that sum to zero have no share: the weight itself is shown
        double w = pv(pc::SITEWG, s, t);
        if (sum != 0.0) w /= sum;
        both("(a,\"Siteweight = \",f10.6)", {hdr, w});
    }

    if (group(s, t, {pc::MWID, pc::GIB, pc::LIB, pc::HWID}))
        both("(a,\"mwid,gib,lib,hwid = \",3(f8.4,\",\"),f8.4)",
             {hdr, pv(pc::MWID, s, t), pv(pc::GIB, s, t), pv(pc::LIB, s, t), pv(pc::HWID, s, t)});

    if (group(s, t, {pc::CGTOL}) && mulcomp.nbasis != 0) {
        int nb = mulcomp.bsindx(1, s, t);
        int ndo = 0, ndd = 0;
        if (nb >= 1 && nb <= MXBASIS) {
            ndo = mulcomp.ndimoss(nb);
            ndd = mulcomp.ndimdss(nb);
        }
        fmt::write(lstu, "(a,\"lemx,lomx,kmx,mmx,ipnmx = \",4(i3,\",\"),i3,/,a,\"ndimoss,ndimdss = \",i4,i5)",
                   {hdr, iv(pc::LEMX, s, t), iv(pc::LOMX, s, t), iv(pc::KMX, s, t), iv(pc::MMX, s, t),
                    iv(pc::IPNMX, s, t), hdr, ndo, ndd});
        fmt::write(lstu, "(a,\"cgtol,nstep = \",g10.3,i5)", {hdr, pv(pc::CGTOL, s, t), iv(pc::NSTEP, s, t)});
    }
}

// one list of the series block: the prefix, then the values of spectra 1..nser
template <class T, int N>
void serlist(const char* layout, const farr1<T, N>& field) {
    std::vector<fmt::arg> v = {hdr};
    for (int j = 1; j <= parms.nser && j <= MXSPEC; ++j) v.emplace_back(field(j));
    fmt::write(lstu, layout, v);
}

void serblk() {
    fmt::write(lstu, "(a,\"*** Parameters for \",i2,\" spectra in series ***\")", {shdr, parms.nser});
    std::string keep = hdr;
    if (tofile) hdr = "series ";
    serlist("(a,\"iexp = \",9(i3,\",\"),i3)", expdat.iexp);
    serlist("(a,\"icomb = \",9(i3,\",\"),i3)", expdat.icomb);
    serlist("(a,\"npt1 = \",9(i4,\",\"),i4)", expdat.npt1);
    serlist("(a,\"npt2 = \",9(i4,\",\"),i4)", expdat.npt2);
    serlist("(a,\"init1  = \",9(f6.1,\",\"),f6.1)", expdat.init1);
    serlist("(a,\"stept1 = \",9(f6.1,\",\"),f6.1)", expdat.stept1);
    serlist("(a,\"init2  = \",9(f6.1,\",\"),f6.1)", expdat.init2);
    serlist("(a,\"stept2 = \",9(f6.1,\",\"),f6.1)", expdat.stept2);
    serlist("(a,\"tfix = \",9(f7.1,\",\"),f7.1)", expdat.tfix);
    serlist("(a,\"spect weight = \",9(f10.6,\",\"),f10.6)", expdat.sptwgt);
    serlist("(a,\"data scale factor = \",9(f10.6,\",\"),f10.6)", expdat.dscale);
    if (!tofile) serlist("(a,\"idepnd = \",9(i3,\",\"),i3)", expdat.idepnd);
    hdr = keep;
}

}  // namespace

void parc(line80& line) {
    std::string ident;
    int lth;
    gettkn(line, ident, lth);
    tofile = lth > 0;
    // the conversion listing belongs to the log; without one it is not written
    logu = stdio.outunit == 4 ? 4 : 0;
    if (tofile) {
        fchar<40> name;
        name.set(ident + ".run");
        if (!units::open(9, name.str(), units::mode::replace)) {
            fmt::write(stdio.outunit, "(\"*** Unable to open file \",a,\" for parameter output ***\")",
                       {name.full()});
            return;
        }
        lstu = 9;
        hdr = "let    ";
        shdr = "c   ";
        fmt::write(lstu, "(\"log    \",a)", {ident});
    } else {
        lstu = 6;
        hdr = "       ";
        shdr = "    ";
    }

    fmt::write(logu, "(\"=======================================================\")");
    fmt::write(logu, "(\"************** PARAMETER conversion *************\")");
    for (int s = 1; s <= mulcomp.nspectra; ++s) {
        for (int t = 1; t <= mulcomp.ncomps; ++t) {
            block(s, t);
            if (s == 1 && t == 1) serblk();
        }
    }
    fmt::write(logu, "(\"************** PARAMETER conversion END *************\")");
    fmt::write(logu, "(\"=======================================================\")");

    if (tofile) {
        // a name field never set holds no characters: written as blanks
        std::string ndx = kvxnam.ndxfil.full();
        for (char& ch : ndx)
            if (ch == '\0') ch = ' ';
        fmt::write(lstu, "(\"basis  \",a)", {ndx});
        units::close(9);
    }
}
