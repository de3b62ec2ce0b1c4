// The process-wide stores shared by the three subsystems. Each is one plain
// struct of fixed capacity, created once and kept for the whole run; kvxinit
// (store/kvxinit.cpp) gives them their defaults at start-up and on RESET.
// All arrays are indexed from 1 (farray.h).
#pragma once

#include <complex>

#include "store/farray.h"
#include "store/fchar.h"

using cplx = std::complex<double>;

// Capacities shared by all subsystems.
constexpr int MXFPRM = 52;      // floating parameters
constexpr int MXIPRM = 25;      // integer parameters
constexpr int MXSPEC = 10;      // spectra (data sets)
constexpr int MXSITE = 2;       // sites (components) per spectrum
constexpr int MXVAR = 15;       // varied parameters
constexpr int MXBASIS = 20;     // basis sets
constexpr int MXPT = 163840;    // data points over all spectra
constexpr int MXAXIS = 256;     // points per axis of one spectrum
constexpr int MXDIM = 2050;     // matrix dimension of one space
constexpr int MXORIENT = 16;    // director orientations
constexpr int MXCMDF = 10;      // nested command files
constexpr int MXLANC = 1024;    // Lanczos vectors
constexpr int MXEVEC = 512;     // cached eigenvector columns, off-diagonal space
constexpr int MXEVEZ = 1024;    // cached eigenvector columns, diagonal space (two qI parts)
constexpr int MXPLS = MXEVEZ > MXAXIS ? MXEVEZ : MXAXIS;  // rows and columns of the pair products
constexpr int MXSMEL = 100000;  // stored off-diagonal matrix elements
constexpr int MXMQNO = 4100;    // off-diagonal basis rows of all sets
constexpr int MXMQND = 8200;    // diagonal-space basis rows of all sets
constexpr int MXCW = 3840;      // cw-equivalent values of all sets
constexpr int MXCWW = MXSPEC * MXAXIS;  // cw work arrays of the shift search: every row DATA can store
constexpr int MXBINOM = 318;    // rows of the binomial table of w3j
constexpr int MXBNCF = MXBINOM * (MXBINOM + 1) / 2;

// Magnitudes at or below this count as zero in the simulation and solver.
constexpr double RNDOFF = 3.0e-15;

// Parameter codes used by name throughout (floating 1..52, integer 101..125;
// integer parameter code c lives at iprval(c - 100, ...)).
namespace pc {
enum fcode {
    GIB = 1, LIB, HWID, MWID, GXX, GYY, GZZ, AXX, AYY, AZZ, RX, RY, RZ, PML, PMXY, PMZZ,
    DJF, DJFPRP, OSS, PSI, ALD, BED, GAD, ALM, BEM, GAM, C20, C22, C40, C42, C44,
    T2EDI, T2NDI, T2EFI, T1EDI, T1NDI, SITEWG, B0, GAMMAN, SHFT, FIELDI, FIELDF,
    CGTOL, SHIFTR, SHIFTI, PTOL, INIT1, STEPT1, INIT2, STEPT2, TFIX, WEIGHT
};
// positions of the integer parameters (code - 100)
enum icode {
    IN2 = 1, IPDF, IST, ITYPE, NORT, IGSPH, IASPH, IRSPH, ML, MXY, MZZ, LEMX, LOMX, KMX,
    MMX, IPNMX, JKMN, JMMN, NSTEP, NFIELD, IEXP, ICOMB, SPTST, DUM1, DUM2
};
}  // namespace pc

// parameter store
struct parms_store {
    farr3<double, MXFPRM, MXSPEC, MXSITE> prmval;
    farr3<int, MXIPRM, MXSPEC, MXSITE> iprval;
    farr3<int, MXFPRM, MXSPEC, MXSITE> ivslot;
    // varied-parameter list
    int nvary;
    farr1<int, MXVAR> vrprm;
    farr1<fchar<6>, MXVAR> vrname;
    farr1<double, MXVAR> vrmin, vrmax, vrscl, vrstep, vrerr;
    // SEARCH settings
    double srtol, srstep, srmin, srmax, srcur;
    double resnrm;
    int nser, nsrset, iter;
    farr1<int, MXSITE> reclev;
    int idebug, idbvec, iunif, idata;
};

// multiplicity and basis bookkeeping
struct mulcomp_store {
    int nspectra, ncomps;
    farr3<int, 5, MXSPEC, MXSITE> bsindx;
    int nbasis;
    farr1<int, MXBASIS> ndimoss, ndimdss;
    // How each set was made: generated (gen 1) from the parameters of
    // spectrum s, site t, with the nuclear spin in2, the director tilt
    // tiltfl, the K step kstep and the lowest jK jkmn it was built for; or
    // read from an index file (gen 0), which is the user's and not checked.
    struct made {
        int gen, s, t, in2, tiltfl, kstep, jkmn;
    };
    farr1<made, MXBASIS> bsmade;
};

// the working set of the one spectrum and site being calculated
struct eprprm_store {
    farr1<double, MXFPRM> cfval;
    farr1<int, MXIPRM> cival;
    // derived by the parameter check
    double a0, g0;
    double expl, expkxy, expkzz;
    double wtol;
    farr1<double, 5> fap, fgp;    // m = -2..2 at index m + 3
    farr1<cplx, 5> fam, fgd, fad;  // m = -2..2 at index m + 3
    farr2<double, 5, 5> cpot;      // V(L,K) at (L/2+1, K/2+1)
    farr2<double, 5, 5> anxtab;    // X(L,K) at (L/2+1, K/2+1)
    int potfl, dtiltfl, mtiltfl, tiltfl;
    int lcoup, kcoup, lstep, kstep, lpot, kpot;
    // dimensions and counts of the current calculation
    int ndimo, ndimd;
    int nsmel, nsmre, nsmim;
    int neig, nlanc, nstv;
    farr2<int, MXORIENT, MXSITE> nevxt, nevzt;
    int nevx, nevz;
    int iexpok, ibasok;
    int ivalok;  // eigenvalues and weights suffice: every spectrum is single-period (IEXP 0)
};

// experimental data and series
struct expdat_store {
    farr1<int, MXSPEC> iexp, icomb, npt1, npt2;
    farr1<double, MXSPEC> init1, stept1, init2, stept2, tfix, weight;
    farr1<int, MXSPEC> npt, ptstart, cwstrt;
    farr1<fchar<30>, MXSPEC> setname;
    farr1<double, MXSPEC> dscale, sptwgt, spshft;
    farr1<int, MXSPEC + 1> idepnd;
    farr1<int, MXSPEC> ishift;
    int ndread, nptall, nptot2;
    farr1<double, MXPT> datbuf;
    farr1<double, MXCW> cwdata;
    // work arrays of the shift search
    farr2<cplx, MXCWW, MXSITE> cwsite;
    farr1<cplx, MXCWW> cwsum;
    farr1<double, MXCWW> cwcalc;
};

// least-squares state
struct lmcom_store {
    double ftol, gtol, xtol, bound;
    int maxfun, maxitr, maxfit, itrace, ijacob, nprint;
    int info;
    farr1<double, MXVAR> xvary;
    farr2<double, MXPT, MXVAR> fjac;
    farr1<double, MXPT> fvec;
    farr1<int, MXVAR> ipvt;
    farr1<double, MXVAR> qtf;
    farr2<double, MXVAR, MXVAR> corrmat;
    farr1<double, MXVAR> diag, gnvec, sgrad, wa1, wa2, wa3;
    farr1<double, MXPT> wa4;
};

// calculated spectra
struct tdspec_store {
    farr2<cplx, MXPT, MXSITE> tdsig;
    farr2<cplx, MXPT, MXSITE> spcout;
    farr2<double, MXPT, MXSITE> spcmag;
    farr1<cplx, MXPT> calcsum;
    farr1<double, MXPT> calctot;
};

// file names of the run and of the current data set
struct kvxnam_store {
    int lroot, ldroot;
    fchar<40> parfil, logfil, trcfil, spcfil, fitfil, nspfil, ndxfil, debfil;
};

// input and output units
struct stdio_store {
    int inunit, echunit, outunit;
};

// command-file nesting
struct filcom_store {
    int ncmdf;
};

// shared scratch; nothing in it survives from one command to the next
struct wkspcm_store {
    farr2<cplx, MXDIM, MXLANC> lanvec;
    farr2<cplx, MXPLS, MXPLS> zprod;
    farr1<cplx, MXDIM> tdiag, toffd, cgt, cgr, cgp;
    farr1<double, MXDIM> xabsc;
    farr1<int, MXLANC> ipiv;
};

// basis elements of all sets; a row is spare, pI, qI, L, jK, K, jqM, M
struct mindexo_store {
    farr2<int, MXMQNO, 8> mqno;
    farr1<int, MXBASIS> mptro;
    int ibload;
};
struct mindexd_store {
    farr2<int, MXMQND, 8> mqnd;
    farr1<int, MXBASIS> mptrd;
};

// the loaded basis set
struct indexo_store {
    farr2<int, MXDIM, 8> qno;
};
struct indexd_store {
    farr2<int, 2 * MXDIM, 8> qnd;
};
struct pulsep_store {
    farr1<int, MXDIM> pid;
    farr1<double, 2 * MXDIM> pidcof;
    farr1<int, MXMQNO> pidall;
    farr1<double, MXMQND> pidcofall;
};

// sparse complex-symmetric matrix: diagonal plus upper triangle
struct scmat_store {
    farr1<double, MXSMEL> smval;
    farr1<cplx, MXDIM> smdiag;
    farr1<int, MXSMEL> smcol;
    farr1<int, MXDIM + 1> smrowi;
    farr1<int, MXDIM + 1> smrowr;
};

// starting vectors; stvz and the four columns of stvw form five consecutive
// columns of MXDIM while the diagonal-space vector is built
struct stvcom_store {
    farr1<cplx, MXDIM> stvx;
    farr2<cplx, MXDIM, 5> stvzw;  // column 1 is stvz, columns 2..5 are stvw
    cplx* stvz() { return stvzw.col(1); }
};

// L and K of the orientation integrand
struct ifzdat_store {
    int lfz, kfz;
};

// What a calculation was made from: the store's values of its spectrum and
// site, its basis set and, for a time signal, where and on how many points
// it was written and the mean g value of its check.
struct calcrec {
    farr1<double, MXFPRM> f;
    farr1<int, MXIPRM> iv;
    int basis, ndo, ndd, npt1, npt2;
    const cplx* at;
    double g0;
};

// eigen-solution caches, kept between calculations
struct egvcom_store {
    farr3<cplx, MXDIM, MXORIENT, MXSITE> egvalx, egvalz;
    // per site: orientation count of the last complete full calculation (0
    // while none), whether it solved the diagonal space too, and what it
    // was calculated from; ivcsv: with the eigenvectors of the two-period
    // and mixing signals
    farr1<int, MXSITE> nortsv, idgsv, ivcsv;
    farr1<calcrec, MXSITE> solsv;
    // per spectrum and site: what its stored time signal was assembled from
    // (sigok 0 while nothing is known of it)
    farr2<int, MXSPEC, MXSITE> sigok;
    farr2<calcrec, MXSPEC, MXSITE> sigsv;
};
struct bigg_store {
    farr4<cplx, MXDIM, MXEVEC, MXORIENT, MXSITE> evecx;
};
struct bigg2_store {
    farr4<cplx, MXDIM, MXEVEZ, MXORIENT, MXSITE> evecz;
};

// binomial coefficients B(n,k) x 1e-25 for n = 0..317, row after row; row n
// starts at position ibnrow[n] of bncf (ibnrow is indexed by n from 0).
// Built by the first w3j call that needs it and never changed afterwards.
struct bincom_store {
    farr1<double, MXBNCF> bncf;
    int ibnrow[MXBINOM];
    double bnscl, bnscl3, bnsqrt;  // 1e-25, 1e75 and its square root
};

inline parms_store parms;
inline mulcomp_store mulcomp;
inline eprprm_store eprprm;
inline expdat_store expdat;
inline lmcom_store lmcom;
inline tdspec_store tdspec;
inline kvxnam_store kvxnam;
inline stdio_store stdio;
inline filcom_store filcom;
inline wkspcm_store wkspcm;
inline mindexo_store mindexo;
inline mindexd_store mindexd;
inline indexo_store indexo;
inline indexd_store indexd;
inline pulsep_store pulsep;
inline scmat_store scmat;
inline stvcom_store stvcom;
inline ifzdat_store ifzdat;
inline egvcom_store egvcom;
inline bigg_store bigg;
inline bigg2_store bigg2;
inline bincom_store bincom;
