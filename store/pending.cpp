// Weak placeholders for routines that are still being written, so that every
// part of the program links while its pieces land one by one. A real
// definition anywhere in the program replaces the placeholder.
#include <string>

#include "fit/fit.h"
#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "store/units.h"

// Gives the linker a body for routines of the command reader, the parameter store, the simulation
// and the fit. Each function body only hands a label to pending, which ends the run through
// units::stop, so the caller never gets control back and its reference arguments stay unset. The
// lpnaa table at the end is the exception: it is data, so reading it stops nothing. The weak
// attribute lets a strong definition of the same symbol coexist with these, where two strong ones
// would be a link error.
#define PENDING __attribute__((weak))

namespace {
// The [[noreturn]] promise holds because units::stop makes it too. Placeholders with a result
// type, such as getlin or w3j, rely on it: they have no return statement, and running off their
// end would be undefined behaviour.
[[noreturn]] void pending(const char* what) {
    // The std::string has to start the chain because two C strings cannot be added with +. The
    // label FIT gives " *** FIT is not available in this build ***".
    units::stop(std::string(" *** ") + what + " is not available in this build ***");
}
}  // namespace

// Parameter types here must match the header declaration exactly. C++ encodes them in the symbol,
// so a changed type would turn the placeholder into a separate overload: calls to the declared
// function would not find it, and the real definition would not replace it.
PENDING void cmdloop() { pending("cmdloop"); }
PENDING bool getlin(line80&) { pending("getlin"); }
PENDING void lprmpt() { pending("lprmpt"); }
PENDING void setfil(fchar<40>&) { pending("setfil"); }
PENDING void setdat(fchar<30>&) { pending("setdat"); }
PENDING void gettkn(line80&, std::string&, int&, int) { pending("gettkn"); }
PENDING void ungett(const std::string&, int, line80&) { pending("ungett"); }
PENDING void touppr(std::string&, int) { pending("touppr"); }
PENDING bool ftoken(const std::string&, int, double&) { pending("ftoken"); }
PENDING bool itoken(const std::string&, int, int&) { pending("itoken"); }
PENDING void indtkn(line80&, int&, int&) { pending("indtkn"); }
PENDING void convtc(line80&, int) { pending("convtc"); }
// From basis to statc the label is an upper-case word instead of the function name, so a message
// about SEARCH leads to srchc.
PENDING void basis(line80&, int) { pending("BASIS"); }
PENDING void comps(line80&) { pending("COMPONENTS"); }
PENDING void spectra(line80&) { pending("SPECTRA"); }
PENDING void datac(line80&) { pending("DATA"); }
PENDING void series(line80&) { pending("SERIES"); }
PENDING void fitc(line80&) { pending("FIT"); }
PENDING void fixc(line80&) { pending("FIX"); }
PENDING void varyc(line80&) { pending("VARY"); }
PENDING void helpc(line80&) { pending("HELP"); }
PENDING void letcmc(line80&) { pending("LET"); }
PENDING void parc(line80&) { pending("PARMS"); }
PENDING void srchc(line80&) { pending("SEARCH"); }
PENDING void statc(int) { pending("STATUS"); }
PENDING bool tcheck(int, const std::string&, int) { pending("tcheck"); }
PENDING void tocart(double*, int) { pending("tocart"); }
PENDING void tosphr(double*, int) { pending("tosphr"); }
PENDING void toaxil(double*, int) { pending("toaxil"); }
// Parameters stay unnamed throughout, since no body reads them and names would draw
// unused-parameter warnings where those are enabled.
PENDING void addprm(int, double, double, double, double, const std::string&, int, int) { pending("addprm"); }
PENDING void rmvprm(int) { pending("rmvprm"); }

PENDING void ipfind(int&, const std::string&, int, int&) { pending("ipfind"); }
PENDING int isfind(const std::string&, int) { pending("isfind"); }
PENDING void kvxinit() { pending("kvxinit"); }
PENDING bool vchange(double, double) { pending("vchange"); }

PENDING void cd2km(farr2<cplx, 5, 5>&, double, double, double) { pending("cd2km"); }
PENDING double w3j(int, int, int, int, int, int) { pending("w3j"); }
PENDING int ipar(int) { pending("ipar"); }
PENDING void pcheck(int, int&) { pending("pcheck"); }
PENDING void fbasis(const fchar<40>&, int, int&) { pending("fbasis"); }
PENDING void anxlk(double, double, double) { pending("anxlk"); }
PENDING void matrxo(int&) { pending("matrxo"); }
PENDING void matrxd(int&) { pending("matrxd"); }
PENDING void zdotu2(cplx&, const cplx*, const cplx*, int) { pending("zdotu2"); }
PENDING void zaxpy2(const cplx*, cplx*, cplx, int) { pending("zaxpy2"); }
PENDING void zaypx(const cplx*, cplx*, cplx, int) { pending("zaypx"); }
PENDING void znormu(cplx&, const cplx*, int) { pending("znormu"); }
PENDING void scmvm(const cplx*, cplx*, int) { pending("scmvm"); }
PENDING void cscg(const cplx*, int, int, double, cplx, cplx*, cplx*, cplx*, cplx*, cplx*, cplx*,
                  cplx*, cplx*, int&, double&, double&, int&) { pending("cscg"); }
PENDING void cmtqli(int, cplx*, cplx*, cplx*, int, int&) { pending("cmtqli"); }
PENDING void csval(cplx*, cplx*, cplx*, cplx*, double*, double*, cplx*, cplx*, int, int&) { pending("csval"); }
PENDING void csvec(cplx*, cplx*, cplx*, cplx*, cplx, double&, double&, double*, double*, int*, int,
                   int&) { pending("csvec"); }
PENDING void evcgf(int, const cplx*, int&, cplx*, cplx*, int&) { pending("evcgf"); }
PENDING bool evalok(int, const cplx*, int) { pending("evalok"); }
PENDING void stveco() { pending("stveco"); }
PENDING void stvecd(const cplx*, const cplx*) { pending("stvecd"); }
// The seventh argument is a pointer to a function that takes and returns a double, the shape fz
// has.
PENDING void ccrint(double, double, double, double, double&, int&, double (*)(double), int&) { pending("ccrint"); }
PENDING double fz(double) { pending("fz"); }
PENDING double bessi(int, double) { pending("bessi"); }
PENDING double plgndr(int, int, double) { pending("plgndr"); }
PENDING void spcalc(double, const cplx*, const cplx*, const cplx*, const cplx*, cplx*, int, int&) { pending("spcalc"); }
PENDING void convft(const cplx*, cplx*, int, int) { pending("convft"); }
PENDING void fft(cplx*, int) { pending("fft"); }
// The word switch is a C++ keyword and cannot name a function, so the symbol is fswitch while the
// message says switch.
PENDING void fswitch(cplx*, int) { pending("switch"); }
PENDING void sim2d(int, cplx*, cplx*, int, int&, int, int, int&) { pending("sim2d"); }

PENDING int getdat(const fchar<40>&, int, int, int, int, double, double, double&, double*, double*,
                   double*, double*, double*, double*, double*, double*, int) { pending("getdat"); }
PENDING void wrfit(const double*, int, double&, double&, const fchar<40>&) { pending("wrfit"); }
PENDING void ncspln(const double*, const double*, int, double*) { pending("ncspln"); }
PENDING void splnay(const double*, const double*, const double*, int, double, double, int, double*) { pending("splnay"); }
PENDING void xshft(const double*, const double*, int, cplx*, cplx*, double&, double&) { pending("xshft"); }
PENDING void four1(double*, int, int) { pending("four1"); }
PENDING void sscale(double*) { pending("sscale"); }
PENDING void pfun(int, int, double*, double*, double*, int, int&) { pending("pfun"); }
PENDING void setspc(int, int, int&, int&) { pending("setspc"); }
PENDING void lmkvx(lmfcn, int, int, double*, double*, double*, int, double, double, double, int, int,
                   double*, const double*, double, int&, int, int, int&, int&, int&, int*, double*,
                   double*, double*, double*, double*, double*, double*) { pending("lmkvx"); }
PENDING void mapxxx(double*, int, int) { pending("mapxxx"); }
PENDING bool prmsok(int) { pending("prmsok"); }
PENDING void fitp() { pending("fitp"); }
PENDING double p1pfun(double, int&) { pending("p1pfun"); }
PENDING void mnbrak(double&, double&, double&, double&, double&, double&, srchfcn, double, double, int&) { pending("mnbrak"); }
PENDING double brent(double, double, double, srchfcn, double, double&, const std::string&, int&) { pending("brent"); }

// A weak symbol needs external linkage, which a namespace-scope const lacks by default; this
// extern declaration states it and attaches the attribute before the definition that follows.
PENDING extern const lpnaa_tables lpnaa;
// Empty braces set the integers of the tables to 0, so kwval and chglev read as 0 at each index,
// with no message, until a strong lpnaa takes over.
const lpnaa_tables lpnaa = {};
