// The simulation engine: routines called across its files and from the
// command and fit layers.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "store/stores.h"

// angular-momentum functions (w3j.cpp, cd2km.cpp)
void cd2km(farr2<cplx, 5, 5>& d2, double alpha, double beta, double gamma);
double w3j(int j1, int j2, int j3, int m1, int m2, int m3);
int ipar(int n);

// parameter check (pcheck.cpp)
void pcheck(int unit, int& ierr);
// The lowest jK the frame components of the checked parameters need: -1 when
// any g or hyperfine component in the diffusion frame is complex, else 1.
int jkneed();

// basis sets (fbasis.cpp): builds set mulcomp.nbasis; result 0..4 (4: an
// index file refused for its nuclear labels, with its notice)
void fbasis(const fchar<40>& ixname, int mode, int& result);
// Whether set b serves spectrum s, site t with the parameters just checked
// by pcheck: no element of a larger nuclear spin than its IN2, and for a
// generated set every kind of element its parameters need. False after a
// notice that names what is wrong.
bool bsserve(int b, int s, int t);

// diffusion and potential coefficients (anxlk.cpp), matrices (matrx.cpp)
void anxlk(double rp, double rm, double rz);
void matrxo(int& ierr);
void matrxd(int& ierr);

// kernels and conjugate gradients (cscg.cpp)
void zdotu2(cplx& result, const cplx* x, const cplx* y, int n);
void zaxpy2(const cplx* x, cplx* y, cplx a, int n);
void zaypx(const cplx* x, cplx* y, cplx a, int n);
void znormu(cplx& result, const cplx* x, int n);
void scmvm(const cplx* x, cplx* y, int n);
// The state of a conjugate-gradient run after its last step, for running on.
struct cgstate {
    cplx rho{1.0, 0.0};    // r^T r at the start of the last step
    cplx alpha{1.0, 0.0};  // its step length
    cplx s{1.0, 0.0};      // its square root of rho
    double eps = 0.0;      // the last true residual
    double pseudo = 0.0;   // the last pseudo-residual
    double xscale = 1.0;   // r and p of a run on are this times those of the steps
    int m = 0;             // steps done
    bool ended = false;    // no further step is defined, or the space is exhausted
    bool orth = false;     // each residual is orthogonalised against the Lanczos vectors
    double tscale = 0.0;   // the largest modulus of an element of T so far
    bool restart = false;  // the next step starts from a fresh vector (cscg_restart)
    bool restarted = false;  // steps from a fresh vector have been made
};
void cscg(const cplx* b, int n, int nstep, double cgtol, cplx sigma, cplx* x, cplx* lanvec,
          cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, cplx* cgp, cplx* w, int& ndone,
          double& error, double& errmin, int& ndmin, cgstate* state = nullptr, bool orth = false);
// An orthogonalised run that ended on an invariant subspace short of its
// space (state.ended, fewer than n steps) is set to go on from a fresh vector
// orthogonal to its Lanczos vectors (and even under the mirror, if one is
// on): the next cscgon step starts it with a zero coupling in T, and the
// iterate takes no part of the steps from it. False where nothing but
// rounding is left outside the Lanczos vectors.
bool cscg_restart(int n, const cplx* lanvec, cplx* cgr, cplx* cgp, cgstate& state);
// Runs a cscg run on with tolerance 0 up to nstep steps, from x, r (cgr), p
// (cgp) and the state it left; T, the Lanczos vectors and the iterate come
// out as a run from the start with tolerance 0 would give them, also past a
// pseudo-residual of 1e-17. Only the last true residual is formed, and the
// smallest one is not tracked. ndone is minus the steps.
void cscgon(const cplx* b, int n, int nstep, cplx sigma, cplx* x, cplx* lanvec, cplx* tdiag,
            cplx* toffd, cplx* cgt, cplx* cgr, cplx* cgp, cplx* w, int& ndone, double& error,
            double& errmin, int& ndmin, cgstate& state);

// The mirror symmetry of the space being solved (mirror.cpp): row i and row
// perm(i) exchanged with sign(i) map the matrix onto itself and keep the
// starting vector. find_mirror looks for it in the matrix store (pI against
// -pI in the off-diagonal space, M against -M in the diagonal one) and sets
// mirror.on where it holds to rounding; mirror_even makes a vector even under
// it (does nothing while it is off).
struct mirror_state {
    bool on = false;
    int n = 0;
    farr1<int, MXDIM> perm;
    farr1<double, MXDIM> sign;
};
extern mirror_state mirror;
bool find_mirror(bool offdiag, int n, const cplx* stv);
// The exchange of qI with -qI, with a sign per row, maps the diagonal-space
// matrix onto itself (to rounding) at every tilt; the starting vector has an
// even and an odd part under it. find_split fills split (on where it holds)
// from the matrix store alone.
bool find_split(int n, mirror_state& split);
// the part under that exchange a diagonal-space run keeps to besides the
// mirror (the two exchanges commute); mirror_even makes a vector even under
// both where they are on
extern mirror_state qpart;
void mirror_even(cplx* r, int n);
// the dimension of the part of the space a run keeps to (n with neither on)
int mirror_dim(int n);
// The part a run keeps to as a space of its own (mirror.cpp): pack_part
// forms an orthonormal basis of it (real vectors of one to four rows each,
// in the same sense unconjugated or not) and the matrix in that basis, and
// returns its dimension d; pack and unpack take a vector of the part between
// the n rows and the d of the basis; with part.on the product of the
// conjugate-gradient steps (scmvm of d rows) is that of the packed matrix.
struct part_space {
    bool on = false;
    int n = 0, d = 0;
    std::vector<int> at;        // the basis column of each row (-1: none)
    std::vector<double> coef;   // the row's entry in that column
    // the packed matrix: its diagonal, and by rows the elements right of it,
    // purely imaginary (i), purely real (r) or neither (c)
    std::vector<cplx> diag, vc;
    std::vector<int> ri, rr, rc, ci, cr, cc;
    std::vector<double> vi, vr;
};
extern part_space part;
int pack_part(int n);
void pack(const cplx* full, cplx* packed);
void unpack(const cplx* packed, cplx* full);
void part_mvm(const cplx* x, cplx* y);

// |a| <= t, |a| < t (t >= 0) and |a| < |b|, decided from the bounds
// max(|re|,|im|) <= |z| <= |re| + |im| where they settle it, so that a
// modulus is formed only near the bound; the answer is that of the moduli.
inline bool abs_le(cplx a, double t) {
    const double ar = std::fabs(a.real()), ai = std::fabs(a.imag());
    if (ar + ai <= t) return true;
    if (std::max(ar, ai) > t) return false;
    return std::abs(a) <= t;
}
inline bool abs_lt(cplx a, double t) {
    const double ar = std::fabs(a.real()), ai = std::fabs(a.imag());
    if (ar + ai < t) return true;
    if (std::max(ar, ai) >= t) return false;
    return std::abs(a) < t;
}
inline bool abs_lt(cplx a, cplx b) {
    const double ar = std::fabs(a.real()), ai = std::fabs(a.imag());
    const double br = std::fabs(b.real()), bi = std::fabs(b.imag());
    if (ar + ai < std::max(br, bi)) return true;
    if (std::max(ar, ai) >= br + bi) return false;
    return std::abs(a) < std::abs(b);
}

// tridiagonal eigen-solver (cmtqli.cpp), eigenvalue selection (csval.cpp),
// inverse iteration (csvec.cpp); arrays are 1-based in the routines' own
// description and passed here as pointers to their first element.
void cmtqli(int n, cplx* d, cplx* e, cplx* z, int iflag, int& ierr);
// plain: the list of T without the spurious test, whatever SPTST says
void csval(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* cgr, double* cgp, double* y, cplx* ev,
           cplx* w, int m, int& ierr, bool plain = false);
void tdsolve(const cplx* tdiag, const cplx* toffd, cplx lambda, cplx* cgt, cplx* x, int* flags, int m,
             double eps, double lasttol);
void csvec(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, cplx lambda, double& xm, double& res,
           double* cgr, double* cgp, int* ipiv, int m, int& itmax);
// one more solve of inverse iteration from vectors of csvec, the columns k of
// x (leading dimension ldx) with again[k] set, at lambda[k] (x^T x = 1 after)
void csvec_again(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, int ldx, const cplx* lambda, const bool* again,
                 int count, int* ipiv, int m);
// The one eigenvector of a cluster of s eigenvalues of T that coincide to
// rounding, at their mean lambda: the projection of the first unit vector onto
// their invariant subspace, normalised to x^T x = 1; xm is |x(m)|. With rest,
// raw (the members' own eigenvalues) and lam, an orthonormal basis of that
// subspace instead, one vector per member: the first in x, the others in the
// s - 1 columns of rest (leading dimension ldr), their eigenvalues in lam (a
// cluster of more than MXCLUS members gets the span of MXCLUS starts).
constexpr int MXCLUS = 32;
void csvecs(cplx* tdiag, cplx* toffd, cplx* cgt, cplx* x, cplx lambda, int s, double& xm, int* ipiv, int m,
            cplx* rest = nullptr, int ldr = 0, const cplx* raw = nullptr, cplx* lam = nullptr);

// eigen-decomposition of one space (evcgf.cpp)
void evcgf(int ispace, const cplx* stv, int& count, cplx* egv, cplx* evec, int& ierr);
bool evalok(int ispace, cplx* egv, int unit);  // zeroes negative-real eigenvalues in place

// starting vectors (stvec.cpp), quadrature and special functions (ccrint.cpp)
void stveco();
void stvecd(const cplx* ev, const cplx* evec);
void ccrint(double a, double b, double acc, double eps, double& sum, int& npts,
            double (*f)(double), int& flag);
double fz(double z);
double bessi(int n, double x);
double plgndr(int l, int m, double x);

// one BLAS thread unless OPENBLAS_NUM_THREADS is set (blasinit.cpp)
void blasinit();

// signal assembly (spcalc.cpp), broadening and transform (convft.cpp)
void spcalc(double w, const cplx* egvx, const cplx* egvz, const cplx* evx, const cplx* evz,
            cplx* tdsig, int npt1, int& npt2);
// how much of the signal through the diagonal space the retained
// diagonal-space pairs of one orientation miss, relative (mixcap.cpp)
double mixcap(const cplx* egvx, const cplx* evx, const cplx* evz, int nevx, int nevz, int ndimo, int npt1);
// Share above which the calculation writes its notice. The nitroxide cases of
// the examples and tests stay below 0.13; a degenerate diagonal space that
// one Lanczos run leaves undecided (populations that neither relax nor mix)
// gives 0.5 to 0.9.
constexpr double MIXMISS = 0.3;
void convft(const cplx* tdsig, cplx* spcout, int npt1, int npt2);
void fft(cplx* x, int n);
void fswitch(cplx* x, int n);  // the halves exchange ("switch")

// spectrum calculation driver (sim2d.cpp)
void sim2d(int icalc, cplx* tdsig, cplx* spcout, int npt1, int& npt2, int s, int site, int& ierr);
