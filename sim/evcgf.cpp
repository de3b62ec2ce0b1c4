// Eigen-decomposition of one Liouville space for the current orientation:
// build the sparse matrix, tridiagonalise it by conjugate gradients from the
// starting vector, select the eigenvalues of the Lanczos matrix, keep those of
// significant weight, and form their eigenvectors through the Lanczos vectors.
// Diagonal-space eigenvectors are folded onto the off-diagonal rows.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

extern "C" void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb,
                       const cplx* beta, cplx* c, const int* ldc, std::size_t, std::size_t);

namespace {

// solution vector of the CG stage, then a real work area of the selection
cplx Y[MXDIM];
// product work vector of the CG stage, then the eigenvalue weights
cplx W[MXDIM];
// the eigenvectors of T of the retained eigenvalues, one column each
farr2<cplx, MXLANC, MXEVEZ> TVEC;
// the largest weight the cap of the caches dropped (0 when it dropped none)
double wdrop = 0.0;
// the cache columns of the space being solved
int capcols = MXEVEC;
// the members of each eigenvalue of the list: 1, or the size of a cluster of
// eigenvalues of T that coincide to rounding; 0 marks a further vector of the
// cluster before it, where a run that spans its space keeps them all
int members[MXLANC];
// the eigenvalues of T that each cluster joined, from rawev(rawat) on
cplx rawev[MXLANC];
int rawat[MXLANC];
// the retained pairs whose vector of T came from a converged csvec
bool solved[MXEVEZ];
// the two parts of the diagonal space under the exchange of qI: the
// exchange, the parts of the starting vector, and the pairs of the second
// part's run (eigenvalues, vectors) with the weights of the first's
mirror_state parts;
cplx BE[MXDIM], BO[MXDIM], EGO[MXEVEZ], WH[MXEVEZ];
// the members of the pairs of the first part while the second one runs
int MH[MXEVEZ];
// a vector packed onto the basis of the part a run keeps to
cplx PB[MXDIM];
farr2<cplx, MXDIM, MXEVEZ> EVO;

// One sequential unformatted record: byte count, data, byte count.
void record(std::FILE* f, const std::string& bytes) {
    const std::int32_t len = static_cast<std::int32_t>(bytes.size());
    std::fwrite(&len, 4, 1, f);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fwrite(&len, 4, 1, f);
}

template <class T>
void append(std::string& s, const T& v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

void dump_vector(const char* name, const cplx* v, int n) {
    if (!units::open(8, name, units::mode::replacebin)) return;
    std::string rec;
    for (int i = 0; i < n; ++i) {
        append(rec, v[i].real());
        append(rec, v[i].imag());
    }
    record(units::file(8), rec);
    units::close(8);
}

void dump_matrix(const char* name, int n) {
    if (!units::open(8, name, units::mode::replacebin)) return;
    std::FILE* f = units::file(8);
    std::string rec;
    for (int i = 1; i <= n; ++i) {
        append(rec, scmat.smdiag(i).real());
        append(rec, scmat.smdiag(i).imag());
    }
    record(f, rec);
    rec.clear();
    for (int i = 1; i <= n + 1; ++i) append(rec, static_cast<std::int32_t>(scmat.smrowi(i)));
    record(f, rec);
    rec.clear();
    for (int k = 1; k <= eprprm.nsmim; ++k) {
        append(rec, static_cast<std::int32_t>(scmat.smcol(k)));
        append(rec, scmat.smval(k));
    }
    record(f, rec);
    rec.clear();
    for (int i = 1; i <= n + 1; ++i) append(rec, static_cast<std::int32_t>(scmat.smrowr(i)));
    record(f, rec);
    rec.clear();
    for (int k = 1; k <= eprprm.nsmre; ++k) {
        append(rec, static_cast<std::int32_t>(scmat.smcol(MXSMEL + 1 - k)));
        append(rec, scmat.smval(MXSMEL + 1 - k));
    }
    record(f, rec);
    units::close(8);
}

// What a conjugate-gradient run reports besides T and the Lanczos vectors.
struct cgrun {
    int steps = 0;     // Lanczos steps done
    bool met = false;  // the linear-system tolerance was met
    double err = 0.0, best = 1.0e20;
    int nbest = 0;
    cgstate state;
};

void notconv(const cgrun& run) {
    const char* layout = "(2x,\" CG did not converge in \",i4,\" steps : error = \",g14.7)";
    fmt::write(4, layout, {run.steps, run.err});
    fmt::listw(4, {"CG min was, at step ", run.best, run.nbest});
    fmt::listw(6, {"CG min was at step ", run.best, run.nbest});
    fmt::write(6, layout, {run.steps, run.err});
}

// the iterate, residual and direction of a run, kept while the selection and
// the eigenvectors use their areas, and the product vector of the steps run
// on (W holds the weights of the pairs by then)
cplx Xkeep[MXDIM], Rkeep[MXDIM], Pkeep[MXDIM], Wrun[MXDIM];

// saves the state of the run (back false) or puts it back (back true)
void keep(int n, bool back) {
    cplx* run[] = {Y, wkspcm.cgr.data(), wkspcm.cgp.data()};
    cplx* kept[] = {Xkeep, Rkeep, Pkeep};
    for (int j = 0; j < 3; ++j) {
        if (back)
            std::copy(kept[j], kept[j] + n, run[j]);
        else
            std::copy(run[j], run[j] + n, kept[j]);
    }
}

// A long run can bring a second vector of a degenerate eigenspace of the
// matrix in through rounding, which exact arithmetic never reaches from the
// starting vector; T then has eigenvalues that coincide to rounding (1e-13 to
// 1e-11 of T apart where it was seen, against 1e-4 and more between distinct
// ones), and inverse iteration at either gives some mixture of the vectors
// that the rounding chose: the pair moved by up to 1e-5 of the peak between
// parameter values 1e-12 apart. Such eigenvalues are merged into one of
// their mean value and summed weight, whose vector (csvecs) is the part of
// their common eigenspace the starting vector reaches: what the run holds in
// exact arithmetic, whether rounding brought the others in or not. (Keeping
// every member instead is exact where the run spans the whole space, but
// whether it does is itself rounding: a fit of a small untilted case stalled
// on the jump between RBAR 7 and 7.000000001, where one run ended a step
// short of its dimension.) The list stays in decreasing weight.
// A run that spans its space keeps every member instead (spread), each with
// its own eigenvalue; its clusters join eigenvalues within 1e-8 of T, since
// T fixes the vectors of eigenvalues that close only together (at C20 1e-8
// in a tilted space without potential, two groups of five 2e-11 of T apart,
// solved apart, were 1.4e-5 from orthogonal).
// tscale: the largest modulus of an element of T.
void clusters(double tscale, cplx* egv, bool spans) {
    const int n = eprprm.neig;
    for (int i = 0; i < n; ++i) members[i] = 1;
    const double tol = (spans ? 1.0e-8 : 1.0e-9) * tscale;
    // the entries in increasing real part, each joined to those within tol
    // of it; every cluster is held by its member of largest weight (the
    // earliest in the list)
    static int order[MXLANC], head[MXLANC];
    for (int i = 0; i < n; ++i) order[i] = head[i] = i;
    std::sort(order, order + n, [&](int a, int b) { return egv[a].real() < egv[b].real(); });
    auto root = [&](int i) {
        while (head[i] != i) i = head[i] = head[head[i]];
        return i;
    };
    bool any = false;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n && egv[order[b]].real() - egv[order[a]].real() <= tol; ++b) {
            if (std::abs(egv[order[b]] - egv[order[a]]) > tol) continue;
            const int i = root(order[a]), j = root(order[b]);
            if (i == j) continue;
            head[std::max(i, j)] = std::min(i, j);
            any = true;
        }
    if (!any) return;
    static cplx sum[MXLANC];
    for (int i = 0; i < n; ++i) sum[i] = cplx(0.0, 0.0);
    for (int i = 0; i < n; ++i) {
        const int h = root(i);
        sum[h] += egv[i];
        if (h != i) {
            W[h] += W[i];
            ++members[h];
        }
    }
    // the members' own values, cluster by cluster
    static int fill[MXLANC];
    for (int i = 0, at = 0; i < n; ++i)
        if (root(i) == i) {
            rawat[i] = fill[i] = at;
            at += members[i];
        }
    for (int i = 0; i < n; ++i) rawev[fill[root(i)]++] = egv[i];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (root(i) != i) continue;
        egv[m] = sum[i] / double(members[i]);
        W[m] = W[i];
        members[m] = members[i];
        rawat[m] = rawat[i];
        ++m;
    }
    eprprm.neig = m;
    // a summed weight can move its entry up the list
    for (int i = 1; i < m; ++i) {
        for (int j = i; j > 0 && std::abs(W[j]) > std::abs(W[j - 1]); --j) {
            std::swap(egv[j], egv[j - 1]);
            std::swap(W[j], W[j - 1]);
            std::swap(members[j], members[j - 1]);
            std::swap(rawat[j], rawat[j - 1]);
        }
    }
}

// A run that spans the whole space it keeps to has every vector of a
// degenerate eigenspace in T, and the mixing needs them all: the one vector
// the starting vector reaches misses the rest (in a tilted basis without an
// ordering potential, where C20 1e-8 leaves eigenvalues of ten members within
// the rounding, the mixing spectrum was 7.7 % of the peak off the exact one).
// Each cluster of the r entries of the list then takes one column per member
// (csvecs: an orthonormal basis of its eigenspace, each vector with its own
// eigenvalue). The columns after the first (members 0) share the cluster's
// weight in the order of the list and in the fade; the listing shows it on
// the first. Clusters go whole or not at all under the cap of the caches;
// the columns before the cap are returned in kept.
int spread(int r, cplx* egv, int& kept) {
    // a cluster past the basis csvecs forms keeps its reached vector alone
    auto width = [](int k) { return members[k] <= MXCLUS ? members[k] : 1; };
    int units = 0, cols = 0;
    kept = 0;
    for (int k = 0; k < r; ++k) {
        kept += width(k);
        if (units == k && cols + width(k) <= capcols) {
            cols += width(k);
            ++units;
        }
    }
    wdrop = units < r ? std::abs(W[units]) : 0.0;
    for (int k = units - 1, pos = cols; k >= 0; --k) {
        const int w = width(k);
        pos -= w;
        const cplx e = egv[k], wk = W[k];
        const int m = members[k], at = rawat[k];
        for (int j = w - 1; j >= 0; --j) {
            egv[pos + j] = e;
            W[pos + j] = wk;
            members[pos + j] = j == 0 ? m : 0;
            rawat[pos + j] = at;
        }
    }
    return cols;
}

// The selection of the Lanczos eigenvalues of the steps done and the
// retention of those of significant weight and a real part below 20 G,
// capped at the cache columns; the count before the cap is returned in kept.
// tscale: the largest modulus of an element of T.
int select(int steps, double tscale, double thresh, cplx* egv, int& kept, int& ierr, bool spans) {
    // the CG work vectors double as the real work areas of the selection
    double* cgpr = reinterpret_cast<double*>(wkspcm.cgp.data());
    // With orthonormal Lanczos vectors T has no copies of converged values,
    // and the spurious test (SPTST 1) would lump distinct eigenvalues closer
    // than its tolerance into one of their mean weight, losing the weight of
    // the others (2.8 % of the signal in a slow tilted case): the plain list
    // of T is taken whatever SPTST says.
    csval(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), cgpr,
          reinterpret_cast<double*>(Y), egv, W, steps, ierr, true);
    if (ierr < 0) return 0;
    clusters(tscale, egv, spans);

    int r = 0;
    for (int i = 1; i <= eprprm.neig; ++i) {
        const cplx wi = W[i - 1];
        if (std::sqrt(wi.real() * wi.real() + wi.imag() * wi.imag()) > thresh &&
            egv[i - 1].real() < 20.0) {
            ++r;
            egv[r - 1] = egv[i - 1];
            W[r - 1] = wi;
            members[r - 1] = members[i - 1];
            rawat[r - 1] = rawat[i - 1];
        }
    }
    kept = r;
    // The caches hold capcols eigenvector columns. The list is in decreasing
    // weight, so a longer list keeps the capcols eigenvalues of largest weight;
    // the dropped ones carry the smallest share of the signal.
    if (!spans) {
        wdrop = r > capcols ? std::abs(W[capcols]) : 0.0;
        return std::min(r, capcols);
    }
    return spread(r, egv, kept);
}

// The kept pairs just above the cut of the caches fade out: the vector of a
// pair of weight w is scaled by the smooth step 3x^2 - 2x^3 of
// x = log2(w / wdrop) on [0, 1]. When the pairs kept change with a parameter,
// the pair that leaves has faded to nothing, so the spectrum stays
// continuous (in slow tilted spaces two-period spectra jumped by up to 1.2e-4
// of the peak and mixing spectra by up to a third of it); only pairs of less
// than twice the largest dropped weight fade.
void fade(int n, int count, cplx* evec) {
    if (wdrop <= 0.0) return;
    for (int k = 0; k < count; ++k) {
        const double x = std::log2(std::abs(W[k]) / wdrop);
        if (x >= 1.0) continue;
        const double tau = x <= 0.0 ? 0.0 : x * x * (3.0 - 2.0 * x);
        cplx* v = evec + static_cast<std::size_t>(k) * MXDIM;
        for (int i = 0; i < n; ++i) v[i] *= tau;
    }
}

// The eigenvectors y_k of T of the retained eigenvalues by inverse iteration,
// into the columns of TVEC. Returns the sum over the pairs of |w_k| |y_k(m)|:
// times the coupling to the next Lanczos vector (rfac) it is the weighted
// residual of the Ritz pairs in the space of the matrix. With a bound, the
// solves stop once the sum times rfac exceeds it: the terms are not negative,
// so the whole sum would exceed it too, and a round the run goes on from
// needs no more (whole is then false, and the later columns are stale).
double tvectors(int count, cplx* egv, bool& whole, double rfac = 0.0, double bound = -1.0) {
    double* cgpr = reinterpret_cast<double*>(wkspcm.cgp.data());
    double* cgrr = reinterpret_cast<double*>(wkspcm.cgr.data());
    const int nlanc = eprprm.nlanc;
    double sum = 0.0;
    for (int k = 1; k <= count; ++k) {
        double xm = 0.0, res = 0.0;
        int itmax = 10;
        solved[k - 1] = false;
        // the further vectors of a cluster come with its reached one
        if (members[k - 1] == 0) continue;
        const bool rest = k < count && members[k] == 0;
        if (members[k - 1] > 1)
            csvecs(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), TVEC.col(k), egv[k - 1],
                   members[k - 1], xm, wkspcm.ipiv.data(), nlanc, rest ? TVEC.col(k + 1) : nullptr, MXLANC,
                   &rawev[rawat[k - 1]], &egv[k - 1]);
        else
            csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), TVEC.col(k), egv[k - 1], xm,
                  res, cgrr, cgpr, wkspcm.ipiv.data(), nlanc, itmax);
        solved[k - 1] = members[k - 1] == 1 && res >= 0.0;
        sum += std::abs(W[k - 1]) * xm;
        if (bound >= 0.0 && k < count && sum * rfac > bound) {
            whole = false;
            return sum;
        }
    }
    whole = true;
    return sum;
}

// The final vectors of T of the pairs whose inverse iteration converged take
// one more solve (csvec_again); the stop rule of the run does without it.
void polish(int count, const cplx* egv) {
    csvec_again(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), TVEC.data(), MXLANC, egv, solved,
                count, wkspcm.ipiv.data(), eprprm.nlanc);
}

// The Ritz vectors in the space of the matrix, before any folding: all the
// eigenvectors of T mapped back at once, V = Q Y, through the Lanczos
// vectors Q (one matrix product instead of a vector update per Lanczos
// vector and eigenvalue). The Lanczos vectors are kept orthonormal in the
// unconjugated sense, so y^T y = 1 gives v^T v = 1 and b^T v = (b^T q1) y(1).
void vectors(int n, int count, cplx* evec) {
    if (count <= 0) return;
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    const int nlanc = eprprm.nlanc;
    const int ldq = MXDIM, ldy = MXLANC, ldv = MXDIM;
    zgemm_("n", "n", &n, &count, &nlanc, &one, wkspcm.lanvec.data(), &ldq, TVEC.data(), &ldy, &zero,
           evec, &ldv, 1, 1);
}

// The Euclidean norm of r.
double norm2(const cplx* r, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::norm(r[i]);
    return std::sqrt(s);
}

}  // namespace

void evcgf(int ispace, const cplx* stv, int& count, cplx* egv, cplx* evec, int& ierr) {
    const bool offdiag = ispace != 0;
    const bool debug = (parms.idebug & 1) != 0;
    const bool dbvec = (parms.idbvec & 1) != 0;
    ierr = 0;
    int n;
    if (offdiag) {
        n = eprprm.ndimo;
        matrxo(ierr);
    } else {
        n = eprprm.ndimd;
        matrxd(ierr);
    }
    if (debug) {
        // a refused build of a dimension past the stores dumps what they hold
        const int nd = std::min(n, MXDIM);
        dump_vector(offdiag ? "stvec.stvx" : "stvec.stvz", stv, nd);
        dump_matrix(offdiag ? "matrx.mtxx" : "matrx.mtxz", nd);
    }
    if (ierr != 0) {
        fmt::write(4, "(2x,\"*** ERROR in generating matrix elements ***\")");
        fmt::write(6, "(2x,\"*** ERROR in generating matrix elements ***\")");
        if (ierr == 1) {
            // the basis is too large for the sparse store: the user lowers the truncation
            const char* cause =
                "(2x,\"*** more matrix elements than the store holds (\",i6,\"): lower the truncation ***\")";
            fmt::write(4, cause, {MXSMEL});
            fmt::write(6, cause, {MXSMEL});
        }
        ierr = -std::abs(ierr);
        return;
    }

    capcols = offdiag ? MXEVEC : MXEVEZ;
    const double b0 = eprprm.cfval(pc::B0);
    const double thresh = offdiag ? eprprm.wtol : 0.2 * eprprm.wtol;
    const cplx shift = offdiag
                           ? cplx(eprprm.cfval(pc::SHIFTR), eprprm.cfval(pc::SHIFTI) + b0)
                           : cplx(eprprm.cfval(pc::SHIFTR), eprprm.cfval(pc::SHIFTI));
    const int nstep = eprprm.cival(pc::NSTEP);
    const double cgtol = eprprm.cfval(pc::CGTOL);
    const int maxstep = std::clamp(nstep, 1, MXLANC);

    // Only the two-period and mixing signals use the eigenvectors beyond
    // their projections on the starting vector; the single-period signal
    // needs the eigenvalues and weights alone, and no run past CGTOL.
    const bool vecs = (eprprm.ivalok & 1) == 0;
    // an orthogonalised run stays in the even part of a mirror of the space;
    // the mirror is this call's alone
    if (vecs) find_mirror(offdiag, n, stv);
    struct mirror_off {
        ~mirror_off() { mirror.on = qpart.on = false; }
    } mirror_done;
    // One orthogonalised run from b with the selection threshold bthresh: its
    // pairs, at most capcols, into egv_o and the columns of evec_o (before the
    // fold and the fade), the count before the cap in kept; -1 on an error.
    std::vector<cgrun> unmet;
    auto solve = [&](const cplx* b, double bthresh, cplx* egv_o, cplx* evec_o, int& kept) -> int {
        // A run kept to a part of the space runs in the part's own basis, of
        // m rows: its products, orthogonalisations and Ritz vectors cost what
        // the part's size does, and no rounding leaves the part. Its vectors
        // are unpacked onto the n rows at the end.
        const bool packed = vecs && (mirror.on || qpart.on);
        int m = n;
        const cplx* br = b;
        struct restore {
            bool packed, mon, qon;
            ~restore() {
                if (!packed) return;
                part.on = false;
                mirror.on = mon;
                qpart.on = qon;
            }
        } back{packed, mirror.on, qpart.on};
        if (packed) {
            m = pack_part(n);
            pack(b, PB);
            br = PB;
            mirror.on = qpart.on = false;
            part.on = true;
        }
        cgrun run;
        for (int i = 0; i < MXDIM; ++i) Y[i] = cplx(0.0, 0.0);
        int ndone = 0;
        cscg(br, m, nstep, cgtol, shift, Y, wkspcm.lanvec.data(), wkspcm.tdiag.data(),
             wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), W, ndone,
             run.err, run.best, run.nbest, &run.state, true);
        run.met = ndone > 0;
        run.steps = std::abs(ndone);
        if (!run.met) unmet.push_back(run);

        // The run stops on the residual of the linear system at the one shift,
        // which can come while retained pairs are still half formed. With the
        // Lanczos vectors orthonormal, the Ritz pair (theta, Q y) of T has the
        // residual A Q y - theta Q y = e_m y(m) q_(m+1), whose norm follows from
        // the recurrence: |y(m)| |r_(m+1)| / (|alpha_m| |s_m|). The run goes on
        // with tolerance 0 (as a run from the start would) by a quarter more
        // steps at a time until the retained pairs, weighted by their share of
        // the signal, are eigenpairs of the matrix to the bound, or the space is
        // exhausted (the pairs are then exact), or NSTEP ends it. The diagonal
        // space runs on to NSTEP or its dimension in one go: the mixing projects
        // the off-diagonal eigenvectors onto its pairs, and a pair of almost no
        // weight in its starting vector can carry much of that transfer, so
        // converged pairs there do not mean a converged spectrum (a space of 57
        // rows, all pairs converged at step 54, gave a mixing spectrum 17 % of
        // the peak away from the exact one of step 57).
        const double bound = 1.0e-3 * std::sqrt(cgtol);
        // A run that ends on an invariant subspace before it spans its space
        // goes on from a fresh vector where the steps can span it: T then holds
        // every eigenvector of the space whatever the rounding did. The rounding
        // alone decides whether a run goes past such a subspace (into another
        // vector of an eigenvalue it has reached) and how far, and a mixing
        // spectrum of a small untilted space moved by 1.3e-3 of the peak between
        // RBAR 7 and 7.000000001, where one run stopped a step short.
        const int dim = mirror_dim(m);
        auto fresh = [&](int limit) {
            return vecs && run.state.ended && run.steps < dim && dim <= limit &&
                   cscg_restart(m, wkspcm.lanvec.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), run.state);
        };
        // the run on to limit steps, going on from fresh vectors where it ends short of its space
        auto runon = [&](int limit) {
            cscgon(br, m, limit, shift, Y, wkspcm.lanvec.data(), wkspcm.tdiag.data(), wkspcm.toffd.data(),
                   wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), Wrun, ndone, run.err, run.best,
                   run.nbest, run.state);
            run.steps = std::abs(ndone);
        };
        auto runto = [&](int limit) {
            if (!run.state.ended && run.steps < limit) runon(limit);
            while (fresh(limit)) runon(limit);
        };
        if (vecs && !offdiag) runto(maxstep);
        // A diagonal-space run whose retained pairs have not converged in NSTEP
        // steps goes on to the dimension of its space where NSTEP is at least
        // half of it (and the Lanczos store holds it): in slow tilted motion
        // such runs end between a half and the whole of their space, where the
        // mixing spectrum depends on the pairs still forming, which follow the
        // rounding at some run lengths (second differences up to 7e-4 of the
        // peak over C20 steps of 1e-5 at RBAR 6.5, PSI 60, NSTEP 500) and move
        // by 1e-3 of the peak from one step to the next; the whole space is
        // exact. Where the pairs have converged (fast motion) the two agree
        // (within 3e-9 of the peak where the weighted residual meets the bound).
        const bool reach = vecs && !offdiag && dim <= MXLANC && 2 * maxstep >= dim;
        int r = 0;
        bool whole = true;
        if (debug && vecs) {
            fmt::write(3, "(/,\" ** Ritz pairs **\")");
            fmt::write(3, "(3x,\"step\",4x,\"residual\",6x,\"bound\")");
        }
        for (;;) {
            keep(m, false);
            const double rfac = norm2(wkspcm.cgr.data(), m) / (std::abs(run.state.alpha) * std::abs(run.state.s));
            const bool spans = vecs && run.state.ended && run.steps >= dim;
            r = select(run.steps, run.state.tscale, bthresh, egv_o, kept, ierr, spans);
            if (ierr < 0) return -1;
            const double rf = std::isfinite(rfac) ? rfac : 0.0;
            // only the residual decides whether a round is the last one
            const bool further = reach && run.steps < dim;
            const bool open =
                !debug && (further || (vecs && offdiag && run.steps < maxstep && !run.state.ended));
            const double crit = (open ? tvectors(r, egv_o, whole, rf, bound) : tvectors(r, egv_o, whole)) * rf;
            if (!vecs) break;
            if (debug) fmt::write(3, "(2x,i4,2x,g12.5,2x,g12.5)", {run.steps, crit, bound});
            if (offdiag) {
                if (crit <= bound || run.steps >= maxstep) break;
                if (run.state.ended && !(run.steps < dim && dim <= maxstep)) break;
            } else if (!further || crit <= bound) {
                break;
            }
            // the last round's vectors of T, where its solves stopped at the bound
            auto finish = [&] {
                if (!whole) tvectors(r, egv_o, whole);
            };
            const int last = run.steps;
            keep(m, true);
            if (!offdiag) {
                runto(dim);
            } else if (run.state.ended && !fresh(maxstep)) {
                finish();
                break;
            } else {
                runon(std::min(maxstep, last + std::max(5, (last + 3) / 4)));
            }
            // a run that ended before its next step leaves T and the pairs as they are
            if (run.steps == last) {
                finish();
                break;
            }
        }
        polish(r, egv_o);
        vectors(m, r, evec_o);
        if (packed)
            for (int k = 0; k < r; ++k) {
                cplx* v = evec_o + static_cast<std::size_t>(k) * MXDIM;
                std::copy(v, v + m, PB);
                unpack(PB, v);
            }
        return r;
    };

    // The diagonal space falls apart under the exchange of qI with -qI into
    // two parts that the matrix does not couple, and the starting vector has
    // a share in each. An eigenvalue that both parts have is reached by one
    // run only as one combination of its two vectors; the rounding brings the
    // other one in during the run, which from then on follows the rounding,
    // and the mixing, which needs both, misses the other. Each part gets a
    // run of its own, kept in its part as under a mirror, and the pairs of
    // both form the list, their weights those in the whole starting vector.
    // A perpendicular director's mirror commutes with the exchange, and the
    // runs keep to both: the parts of the slow tilted space are then small
    // enough (360 and 180 of 1026 rows) for the default run to span them.
    int kept = 0, r = 0;
    const bool halves = vecs && !offdiag && find_split(n, parts);
    cplx bb(0.0, 0.0), be(0.0, 0.0), bo(0.0, 0.0);
    if (halves) {
        for (int i = 0; i < n; ++i) {
            const cplx pb = parts.sign(i + 1) * stv[parts.perm(i + 1) - 1];
            BE[i] = 0.5 * (stv[i] + pb);
            BO[i] = 0.5 * (stv[i] - pb);
            bb += stv[i] * stv[i];
            be += BE[i] * BE[i];
            bo += BO[i] * BO[i];
        }
    }
    // a part whose share is rounding (below 1e-13 of the vector) counts as none
    const bool none_e = std::abs(be) <= 1.0e-26 * std::abs(bb), none_o = std::abs(bo) <= 1.0e-26 * std::abs(bb);
    if (halves && !none_e && !none_o) {
        qpart = parts;
        int keptx = 0;
        const int re = solve(BE, thresh * std::abs(bb / be), egv, evec, keptx);
        if (re >= 0) {
            // the weights in the whole vector, and the largest the cap dropped
            for (int k = 0; k < re; ++k) {
                WH[k] = W[k] * (be / bb);
                MH[k] = members[k];
            }
            double dropped = wdrop * std::abs(be / bb);
            for (int i = 1; i <= n; ++i) qpart.sign(i) = -parts.sign(i);
            const int ro = solve(BO, thresh * std::abs(bb / bo), EGO, EVO.data(), kept);
            if (ro >= 0) {
                dropped = std::max(dropped, wdrop * std::abs(bo / bb));
                for (int k = 0; k < ro; ++k) W[k] *= bo / bb;
                kept += keptx;
                // both lists are in decreasing weight: the capcols pairs of
                // largest weight are a leading part of each
                int ke = 0, ko = 0;
                while (ke + ko < capcols && (ke < re || ko < ro)) {
                    if (ko >= ro || (ke < re && std::abs(WH[ke]) >= std::abs(W[ko])))
                        ++ke;
                    else
                        ++ko;
                }
                // the cap keeps the columns of a cluster together
                while (ke < re && MH[ke] == 0) --ke;
                while (ko < ro && members[ko] == 0) --ko;
                if (ke < re) dropped = std::max(dropped, std::abs(WH[ke]));
                if (ko < ro) dropped = std::max(dropped, std::abs(W[ko]));
                for (int k = ko - 1; k >= 0; --k) {
                    W[ke + k] = W[k];
                    members[ke + k] = members[k];
                }
                for (int k = 0; k < ke; ++k) {
                    W[k] = WH[k];
                    members[k] = MH[k];
                }
                for (int k = 0; k < ko; ++k) {
                    egv[ke + k] = EGO[k];
                    std::copy(EVO.col(k + 1), EVO.col(k + 1) + n, evec + static_cast<std::size_t>(ke + k) * MXDIM);
                }
                r = ke + ko;
                wdrop = dropped;
            } else {
                r = ro;
            }
        } else {
            r = re;
        }
    } else {
        // a starting vector in one part alone keeps to it as to a mirror
        if (halves) {
            qpart = parts;
            if (none_e)
                for (int i = 1; i <= n; ++i) qpart.sign(i) = -parts.sign(i);
        }
        r = solve(stv, thresh, egv, evec, kept);
    }
    // a run that did not meet CGTOL is reported once, the worse of two parts
    if (!unmet.empty()) {
        const auto worst = std::max_element(unmet.begin(), unmet.end(),
                                            [](const cgrun& x, const cgrun& y) { return x.err < y.err; });
        notconv(*worst);
    }
    if (r < 0) return;
    fade(n, r, evec);
    if (kept > capcols) {
        // the diagonal space's 1024 columns take a field of four
        const char* layout =
            capcols < 1000
                ? "(2x,\"*** \",i4,\" eigenvalues retained, only the \",i3,\" of largest weight kept ***\")"
                : "(2x,\"*** \",i4,\" eigenvalues retained, only the \",i4,\" of largest weight kept ***\")";
        fmt::write(4, layout, {kept, capcols});
        fmt::write(6, layout, {kept, capcols});
    }
    count = r;

    if (debug && !dbvec) fmt::write(3, "(/,\" ** Eigenvalues **\",/)");

    for (int k = 1; k <= count; ++k) {
        cplx* v = evec + static_cast<std::size_t>(k - 1) * MXDIM;
        if (!offdiag) {
            // each off-diagonal row combines one or two diagonal-space rows;
            // the running row never falls behind, so nothing is overwritten early
            int mrow = 1;
            for (int i = 1; i <= eprprm.ndimo; ++i) {
                const int pid = pulsep.pid(i);
                if (pid == 1) {
                    v[i - 1] = -pulsep.pidcof(mrow) * v[mrow - 1];
                    mrow += 1;
                } else if (pid == 2) {
                    v[i - 1] = -(pulsep.pidcof(mrow) * v[mrow - 1] +
                                 pulsep.pidcof(mrow + 1) * v[mrow]);
                    mrow += 2;
                } else {
                    std::string text = fmt::list({"in evcgf, pid error stopping. ", i, pid});
                    if (!text.empty() && text.back() == '\n') text.pop_back();
                    units::stop(text);
                }
            }
        }

        if (debug) {
            // a further vector of a cluster has no weight of its own
            const cplx e = egv[k - 1], wk = members[k - 1] == 0 ? cplx(0.0, 0.0) : W[k - 1];
            if (!dbvec) {
                fmt::write(3, "(2x,i3,2x,g14.7,1x,g14.7,2x,g14.7,1x,g14.7)",
                           {k, e.real(), e.imag(), wk.real(), wk.imag()});
            } else {
                fmt::write(3,
                           "(/,\" ** Eigenvalue \",i3,\" : \",g12.5,1x,g12.5,2x,g12.5,1x,g12.5,/)",
                           {k, e.real(), e.imag(), wk.real(), wk.imag()});
                for (int i = 1; i <= eprprm.ndimo; ++i)
                    fmt::write(3, "(5x,i3,2x,g14.7,1x,g14.7)",
                               {i, v[i - 1].real(), v[i - 1].imag()});
            }
        }
    }
}

bool evalok(int ispace, cplx* egv, int unit) {
    const bool offdiag = ispace != 0;
    const int count = offdiag ? eprprm.nevx : eprprm.nevz;
    const char* layout =
        offdiag ? "(/,5x,\"*** Neg. real at psi = \",i7,f6.2,\" of OFFDIAG. egvs. *** \",2g15.5,/,"
                  "\"Forced to zero\")"
                : "(/,5x,\"*** Neg. real at psi = \",i7,f6.2,\" of DIAG. egvs. *** \",2g15.5,/,"
                  "\"Forced to zero\")";
    for (int i = 1; i <= count; ++i) {
        const cplx e = egv[i - 1];
        if (e.real() < -3.0 * 1.0e-6) {
            const double psi = eprprm.cfval(pc::PSI);
            fmt::write(unit, layout, {i, psi, e.real(), e.imag()});
            if (unit != 6) fmt::write(6, layout, {i, psi, e.real(), e.imag()});
            egv[i - 1] = cplx(0.0, 0.0);
        }
    }
    return true;
}
