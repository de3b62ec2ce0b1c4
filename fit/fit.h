// Data files, alignment and scaling, the objective, the fit and the search.
#pragma once

#include <string>
#include <string_view>

#include "store/stores.h"

// terminal pause (pause.cpp): shows the text and waits for an answer on the
// terminal; an empty line or a leading part of CONTINUE goes on, anything
// else, or the end of terminal input, ends the program
void tpause(std::string_view text);

// spectrum files (getdat.cpp, wrfit.cpp)
// Fortran input fields (blanks ignored, all-blank is zero; d implied decimals
// when a real field has no point). False when the field is not a number.
bool rdifld(std::string_view field, int& val);
bool rdefld(std::string_view field, int d, double& val);
// Where the cw-equivalent row of a spectrum with these series settings lies
// in its array (f1 index fastest): pos[j] is the offset of row value j, or -1
// for a value off the grid, which counts as zero. The row is the f1 row
// nearest zero frequency for IEXP 2, 4 and 5, the diagonal (ICOMB 1) or the
// anti-diagonal for IEXP 1 and 3, the spectrum itself for IEXP 0 and below.
// Returns the row length (0: no row for this type), or -4 when the row needs
// two equal axes and they differ; pos may be null. The measured row and the
// calculated one are both taken by this rule.
int cwrow(int npt1, int npt2, int iexp, int icomb, double stept1, double stept2, int* pos);
int getdat(const fchar<40>& name, int npt1, int npt2, int iexp, int icomb, double stept1,
           double stept2, double& fmax, double* out, double* cw, double* xabsc, double* tdiag,
           double* toffd, double* cgt, double* lanvec, double* zprod, int lunit);
void wrfit(const double* spectrum, int s, double& smin, double& smax, const fchar<40>& name);
void ncspln(const double* x, const double* y, int n, double* y2);
// slack: how far the points may lie beyond the abscissae before the range
// message (the rounding of abscissae read from a file)
void splnay(const double* xa, const double* ya, const double* y2a, int n, double x0, double dx,
            int m, double* y, double slack = 0.0);

// alignment and scaling (xshft.cpp)
void xshft(const double* d1, const double* d2, int n, cplx* work1, cplx* work2, double& shift,
           double& peak);
void four1(double* data, int nn, int isign);
void sscale(double* calc);

// objective (pfun.cpp)
void pfun(int m, int n, double* x, double* fvec, double* fjac, int ldfjac, int& iflag);
void setspc(int s, int t, int& na, int& nb);
// The spectrum calculation that the objective calls (sim2d); a test may put a
// counting wrapper or a model of its own in its place.
using spcfn = void (*)(int icalc, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site,
                       int& ierr);
extern spcfn pfcalc;
// Measured data take part: the series has been read in full and normalised
// (DATA alone empties the buffer but leaves the flag of the last full pass).
inline bool datain() { return (parms.idata & 1) != 0 && expdat.ndread == parms.nser; }

// Levenberg-Marquardt driver (lmkvx.cpp)
using lmfcn = void (*)(int m, int n, double* x, double* fvec, double* fjac, int ldfjac, int& iflag);
void lmkvx(lmfcn fcn, int m, int n, double* x, double* fvec, double* fjac, int ldfjac, double ftol,
           double xtol, double gtol, int maxfev, int maxitr, double* diag, const double* scale,
           double factor, int& nprint, int itrace, int ijacob, int& info, int& nfev, int& njev,
           int* ipvt, double* qtf, double* gnvec, double* sgrad, double* wa1, double* wa2,
           double* wa3, double* wa4);
void mapxxx(double* x, int n, int dir);
// Slope dp/du of the bounded transform of varied parameter i at its bounded
// value p (1 for an unbounded parameter): the driver's Jacobian and R factor
// are in the free variables.
double mapslope(int i, double p);

// fit driver (fitp.cpp)
// sizeonly, when given, is set when the one fault is a diagonal space beyond
// the working tables (named with its limit).
bool prmsok(int unit, bool* sizeonly = nullptr);
void fitp();

// one-parameter search (brent.cpp)
using srchfcn = double (*)(double x, int& iflag);
double p1pfun(double x, int& iflag);
void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc, srchfcn f,
            double xlo, double xhi, int& iflag);
double brent(double ax, double bx, double cx, srchfcn f, double tol, double& xmin,
             const std::string& name, int& iflag);
