// Lanczos eigenvalue selection and inverse-iteration eigenvectors, against a
// dense LAPACK decomposition of the matrix the Lanczos run was made on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "store/units.h"
#include "tests/eigtest_util.h"

using eigtest::dense;

namespace {

// Runs cscg for m steps (tolerance 0, so it never stops early) on the matrix
// in scmat and leaves T in wkspcm; returns the order reached.
int lanczos(const std::vector<cplx>& b, int nstep, cplx sigma) {
    const int n = static_cast<int>(b.size());
    std::vector<cplx> x(n), w(n);
    int ndone = 0, ndmin = 0;
    double err = 0, errmin = 1e20;
    cscg(b.data(), n, nstep, 0.0, sigma, x.data(), wkspcm.lanvec.data(), wkspcm.tdiag.data(),
         wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(), wkspcm.cgp.data(), w.data(),
         ndone, err, errmin, ndmin);
    return std::abs(ndone);
}

struct selection {
    std::vector<cplx> ev, w;
    int ierr = 99;
};

// csval on T in wkspcm with the given SPTST.
selection select(int m, int sptst) {
    eprprm.cival(pc::SPTST) = sptst;
    static std::vector<cplx> ev, w;
    static std::vector<double> y;
    ev.assign(MXDIM, cplx());
    w.assign(MXDIM, cplx());
    y.assign(2 * MXDIM, 0.0);
    eprprm.neig = -5;
    selection s;
    csval(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), wkspcm.cgr.data(),
          reinterpret_cast<double*>(wkspcm.cgp.data()), y.data(), ev.data(), w.data(), m, s.ierr);
    if (s.ierr == 0) {
        s.ev.assign(ev.begin(), ev.begin() + eprprm.neig);
        s.w.assign(w.begin(), w.begin() + eprprm.neig);
    }
    return s;
}

void set_t(const std::vector<cplx>& d, const std::vector<cplx>& e) {
    for (std::size_t k = 0; k < d.size(); ++k) {
        wkspcm.tdiag(k + 1) = d[k];
        wkspcm.toffd(k + 1) = k < e.size() ? e[k] : cplx(0.0, 0.0);
    }
}

}  // namespace

// The Lanczos run goes on well past the dimension, so the plain list of T has
// several copies of the converged eigenvalues and values that belong to no
// eigenvalue of A. With the test, no eigenvalue of A is kept twice, every
// value kept with weight is an eigenvalue of A to the grouping tolerance of
// the method (about 1.6e-7 of the largest modulus, here about 20, so 1e-5),
// the weights are those of the dense decomposition (copies share one
// eigenvalue's weight), and the weights add up to 1 (b^T b normalised).
TEST(Csval, SpuriousAndCopiesRemoved) {
    eigtest::rng r(42);
    const int n = 60;
    dense a = eigtest::liouville_like(n, r, 0.05);
    eigtest::fill_scmat(a);
    std::vector<cplx> b(n);
    for (auto& x : b) x = r.c();
    auto ref = eigtest::dense_weights(a, b);
    auto nearest = [&](cplx v, double& dmin) {
        int j = -1;
        dmin = 1e300;
        for (int i = 0; i < n; ++i)
            if (std::abs(v - ref.ev[i]) < dmin) {
                dmin = std::abs(v - ref.ev[i]);
                j = i;
            }
        return j;
    };

    const int m = lanczos(b, 100, cplx(0.0, 0.0));
    ASSERT_EQ(m, 100);

    // the plain list: m values, with copies and spurious ones among them
    selection plain = select(m, 0);
    ASSERT_EQ(plain.ierr, 0);
    EXPECT_EQ(eprprm.neig, m);
    EXPECT_EQ(eprprm.nlanc, m);
    std::vector<int> copies(n, 0);
    int far = 0;
    cplx wplain = 0;
    for (std::size_t k = 0; k < plain.ev.size(); ++k) {
        double dmin;
        const int j = nearest(plain.ev[k], dmin);
        wplain += plain.w[k];
        if (dmin < 1e-8) ++copies[j];
        else ++far;
    }
    EXPECT_GT(*std::max_element(copies.begin(), copies.end()), 1);
    EXPECT_GT(far, 0);
    EXPECT_LT(std::abs(wplain - 1.0), 1e-10);

    selection good = select(m, 1);
    ASSERT_EQ(good.ierr, 0);
    EXPECT_EQ(eprprm.nlanc, m);
    EXPECT_EQ(wkspcm.toffd(m), cplx(0.0, 0.0));
    EXPECT_LT(good.ev.size(), plain.ev.size());
    cplx wsum = 0;
    std::vector<int> found(n, 0);
    for (std::size_t k = 0; k < good.ev.size(); ++k) {
        wsum += good.w[k];
        if (k > 0) {
            EXPECT_GE(std::abs(good.w[k - 1]), std::abs(good.w[k]));
        }
        if (std::abs(good.w[k]) < 1e-8) continue;
        double dmin;
        const int j = nearest(good.ev[k], dmin);
        EXPECT_LT(dmin, 1e-5) << k;
        ++found[j];
        EXPECT_LT(std::abs(good.w[k] - ref.w[j]), 1e-7 * ref.cond[j] * ref.cond[j]) << k;
    }
    int nfound = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(found[i], 1) << i;
        nfound += found[i] > 0;
    }
    EXPECT_GT(nfound, 50);
    EXPECT_LT(std::abs(wsum - 1.0), 1e-10);
}

// T with a zero first coupling: the start vector sees only tdiag(1); every
// eigenvalue of the rest is an eigenvalue of T-hat and is spurious.
TEST(Csval, DecoupledStartKeepsOneValue) {
    set_t({cplx(1, 5), cplx(2, -1), cplx(0.5, 3), cplx(3, 0)},
          {0.0, cplx(0.4, 0.2), cplx(-0.3, 1.0)});
    selection s = select(4, 1);
    ASSERT_EQ(s.ierr, 0);
    ASSERT_EQ(s.ev.size(), 1u);
    EXPECT_LT(std::abs(s.ev[0] - cplx(1, 5)), 1e-14);
    EXPECT_LT(std::abs(s.w[0] - 1.0), 1e-14);
}

// A value that T has twice is never spurious, and its weight is the weight of
// the eigenvalue (all of it here): T = (lambda) + T-hat with lambda an
// eigenvalue of T-hat and no coupling to the start.
TEST(Csval, DoubleValueKeepsItsWeight) {
    set_t({cplx(2, 1), cplx(2, 1), cplx(4, -2)}, {0.0, 0.0});
    selection s = select(3, 1);
    ASSERT_EQ(s.ierr, 0);
    ASSERT_EQ(s.ev.size(), 1u);
    EXPECT_LT(std::abs(s.ev[0] - cplx(2, 1)), 1e-14);
    EXPECT_LT(std::abs(s.w[0] - 1.0), 1e-14);
}

TEST(Csval, OrderOne) {
    for (int sptst : {0, 1}) {
        set_t({cplx(0.7, -3.0)}, {});
        selection s = select(1, sptst);
        ASSERT_EQ(s.ierr, 0);
        ASSERT_EQ(s.ev.size(), 1u);
        EXPECT_EQ(s.ev[0], cplx(0.7, -3.0));
        EXPECT_EQ(s.w[0], cplx(1.0));
        EXPECT_EQ(eprprm.nlanc, 1);
    }
}

// Failure of the QL solver: the notice on the terminal and the log, a
// negative code, neig left alone.
TEST(Csval, SolverFailureNotice) {
    const std::string name = testing::TempDir() + "csval_log.txt";
    ASSERT_TRUE(units::open(4, name, units::mode::write));
    for (int sptst : {0, 1}) {
        set_t({1.0, -1.0}, {cplx(0.0, 1.0)});
        testing::internal::CaptureStdout();
        selection s = select(2, sptst);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.ierr, -1) << sptst;
        EXPECT_EQ(eprprm.neig, -5);
        EXPECT_EQ(out, "  on return from CMTQLI, error flag was not zero\n\n");
    }
    units::close(4);
    std::FILE* f = std::fopen(name.c_str(), "r");
    char buf[256] = {};
    const std::size_t got = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, got), std::string(2, ' ') + "on return from CMTQLI, error flag was not zero\n\n" +
                                         "  on return from CMTQLI, error flag was not zero\n\n");
}

// A T whose last coupling is not zero: the error estimates are |x(m)| |beta|,
// far above 1e-10 |beta| for a short T, so the notice appears once; the last
// coupling is restored.
TEST(Csval, ErrorEstimateNotice) {
    set_t({cplx(1, 1), cplx(2, -1), cplx(3, 0.5)}, {cplx(0.5, 0), cplx(0.5, 0.2), cplx(0.7, 0)});
    testing::internal::CaptureStdout();
    selection s = select(3, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(out, "  inverse iteration did not converge\n\n");
    EXPECT_EQ(wkspcm.toffd(3), cplx(0.7, 0));
    EXPECT_EQ(s.ev.size(), 3u);
}

// Eigenvectors of T by inverse iteration for every eigenvalue of random
// complex-symmetric T: T x = lambda x to 1e-10 relative (the eigenvalue is
// exact to rounding, so one or two solves suffice), x^T x = 1.
TEST(Csvec, EigenvectorsOfRandomT) {
    eigtest::rng g(77);
    for (int m : {1, 2, 7, 30}) {
        std::vector<cplx> d, e;
        for (int k = 0; k < m; ++k) d.push_back(cplx(g.uni(0.0, 2.0), g.uni(-8.0, 8.0)));
        for (int k = 0; k < m; ++k) e.push_back(k < m - 1 ? g.c() : cplx(0.25, 0.0));
        std::vector<cplx> ev = d, ee = e, z(m);
        int ierr = 0;
        cmtqli(m, ev.data(), ee.data(), z.data(), 0, ierr);
        ASSERT_EQ(ierr, 0);
        for (int k = 0; k < m; ++k) {
            set_t(d, e);
            std::vector<cplx> x(m);
            double xm = -1, res = 0;
            int itmax = 10;
            csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), ev[k], xm,
                  res, reinterpret_cast<double*>(wkspcm.cgr.data()),
                  reinterpret_cast<double*>(wkspcm.cgp.data()), wkspcm.ipiv.data(), m, itmax);
            // order 1: the replaced pivot makes every solve give |x| = 1/sqrt(2),
            // so the growth test never passes; the vector is still right
            EXPECT_EQ(itmax <= 10, m > 1) << m << " " << k;
            if (m > 1) {
                EXPECT_GE(res, 0.0) << m << " " << k;
            }
            EXPECT_EQ(wkspcm.toffd(m), e[m - 1]);  // restored
            cplx xtx = 0;
            double tn = 0;
            for (int i = 0; i < m; ++i) {
                xtx += x[i] * x[i];
                cplx tx = d[i] * x[i];
                if (i > 0) tx += e[i - 1] * x[i - 1];
                if (i < m - 1) tx += e[i] * x[i + 1];
                EXPECT_LT(std::abs(tx - ev[k] * x[i]), 1e-10 * 10) << m << " " << k;
                tn += std::norm(x[i]);
            }
            EXPECT_LT(std::abs(xtx - 1.0), 1e-12);
            EXPECT_DOUBLE_EQ(xm, std::abs(x[m - 1]));
            EXPECT_LT(std::fabs(res), 1e-18 * (1 + tn * tn) * 100);
        }
    }
}

// A pair of small weight: T of two random blocks joined by a weak coupling,
// so that the eigenvectors of the second block hold little of e1, the start
// of csvec. One solve leaves in such a vector a share of the pairs of the
// first block; one more (csvec_again) gives the eigenvector of a dense
// decomposition of T, normalised to x^T x = 1, to rounding.
TEST(Csvec, SecondSolveCleansPairsOfSmallWeight) {
    eigtest::rng g(91);
    const int m = 40;
    std::vector<cplx> d, e;
    for (int k = 0; k < m; ++k) d.push_back(cplx(g.uni(0.0, 2.0), g.uni(-8.0, 8.0)));
    for (int k = 0; k < m; ++k) e.push_back(k < m - 1 ? g.c() : cplx(0.25, 0.0));
    e[19] = cplx(1e-6, 0.0);
    std::vector<cplx> ev = d, ee = e, z(m);
    int ierr = 0;
    cmtqli(m, ev.data(), ee.data(), z.data(), 0, ierr);
    ASSERT_EQ(ierr, 0);
    eigtest::dense t(m), vr(m);
    for (int i = 1; i <= m; ++i) {
        t(i, i) = d[i - 1];
        if (i < m) t(i, i + 1) = t(i + 1, i) = e[i - 1];
    }
    std::vector<cplx> dev;
    ASSERT_TRUE(eigtest::zgeev(t, dev, &vr));
    double worst_once = 0.0, worst_again = 0.0;
    for (int k = 0; k < m; ++k) {
        int j = 0;
        for (int i = 1; i < m; ++i)
            if (std::abs(dev[i] - ev[k]) < std::abs(dev[j] - ev[k])) j = i;
        std::vector<cplx> u(m);
        cplx utu = 0.0;
        double un = 0.0;
        for (int i = 0; i < m; ++i) {
            u[i] = vr(i + 1, j + 1);
            utu += u[i] * u[i];
        }
        for (int i = 0; i < m; ++i) {
            u[i] /= std::sqrt(utu);
            un += std::norm(u[i]);
        }
        // distance of x from +-u, relative to |u|
        auto dist = [&](const std::vector<cplx>& x) {
            double dp = 0.0, dm = 0.0;
            for (int i = 0; i < m; ++i) {
                dp += std::norm(x[i] - u[i]);
                dm += std::norm(x[i] + u[i]);
            }
            return std::sqrt(std::min(dp, dm) / un);
        };
        set_t(d, e);
        std::vector<cplx> x(m);
        double xm = 0, res = 0;
        int itmax = 10;
        csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), ev[k], xm, res,
              reinterpret_cast<double*>(wkspcm.cgr.data()), reinterpret_cast<double*>(wkspcm.cgp.data()),
              wkspcm.ipiv.data(), m, itmax);
        ASSERT_GE(res, 0.0) << k;
        const double once = dist(x);
        const bool solve = true;
        csvec_again(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), m, &ev[k], &solve, 1,
                    wkspcm.ipiv.data(), m);
        EXPECT_EQ(wkspcm.toffd(m), e[m - 1]);  // restored
        cplx xtx = 0.0;
        for (int i = 0; i < m; ++i) xtx += x[i] * x[i];
        EXPECT_LT(std::abs(xtx - 1.0), 1e-12) << k;
        const double again = dist(x);
        worst_once = std::max(worst_once, once);
        worst_again = std::max(worst_again, again);
    }
    // measured: 1.1e-9 after one solve, 5.8e-15 after two
    EXPECT_GT(worst_once, 1e-10);
    EXPECT_LT(worst_again, 1e-13);
}

// With the limit 1 and a shift far from every eigenvalue one solve cannot
// grow the vector to 1: the iterate comes back normalised, limit + 1, res < 0.
TEST(Csvec, NotConvergedWithinLimit) {
    set_t({1.0, 2.0, 3.0}, {0.1, 0.1});
    std::vector<cplx> x(3);
    double xm = 0, res = 0;
    int itmax = 1;
    csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), cplx(50.0, 0.0), xm,
          res, reinterpret_cast<double*>(wkspcm.cgr.data()),
          reinterpret_cast<double*>(wkspcm.cgp.data()), wkspcm.ipiv.data(), 3, itmax);
    EXPECT_EQ(itmax, 2);
    EXPECT_LT(res, 0.0);
    cplx xtx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    EXPECT_LT(std::abs(xtx - 1.0), 1e-12);
}

// Order 1 and an exact eigenvalue of a diagonal T (the zero last pivot is
// replaced, the vector stays finite).
TEST(Csvec, OrderOneAndExactEigenvalue) {
    set_t({cplx(2, 3)}, {});
    std::vector<cplx> x(1);
    double xm = 0, res = 0;
    int itmax = 10;
    csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), cplx(2.5, 3), xm,
          res, reinterpret_cast<double*>(wkspcm.cgr.data()),
          reinterpret_cast<double*>(wkspcm.cgp.data()), wkspcm.ipiv.data(), 1, itmax);
    EXPECT_LT(std::abs(x[0] * x[0] - 1.0), 1e-15);
    EXPECT_LT(std::abs(wkspcm.cgt(1) - cplx(-0.5, 0) * x[0]), 1e-15);

    // T = [[1, 1], [1, 1]] has the exact eigenvalue 2 with x = (1, 1)/sqrt(2)
    set_t({1.0, 1.0}, {1.0});
    x.assign(2, cplx());
    itmax = 10;
    csvec(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), cplx(2.0, 0), xm,
          res, reinterpret_cast<double*>(wkspcm.cgr.data()),
          reinterpret_cast<double*>(wkspcm.cgp.data()), wkspcm.ipiv.data(), 2, itmax);
    // the replaced pivot is 3e-13 |T| (1 + i), which leaves errors of that size
    EXPECT_EQ(itmax, 1);
    for (auto v : x) EXPECT_LT(std::abs(v * v - 0.5), 1e-11);
    EXPECT_LT(std::abs(x[0] - x[1]), 1e-11);
    EXPECT_GE(res, 0.0);
    EXPECT_LT(res, 1e-22);
}

// Eigenvalues that coincide to rounding: copies of one block B coupled by
// 1e-13 give each eigenvalue of B once per copy, and any vector of such a
// cluster's invariant subspace is an eigenvector to rounding, so inverse
// iteration at one of them returns a mixture the rounding chose. The vector
// of the cluster is the projection of e1 onto the subspace: the eigenvector
// u of B in the first copy, nothing in the others (a Lanczos run from e1
// reaches no other vector of the subspace), and u(1)^2, the weight of B's
// eigenvalue, as its weight. Bounds: rounding of the solves, 1e-13 / gap of
// the coupling, and the eigenvalue's condition number.
TEST(Csvec, ClusterGivesTheVectorTheStartReaches) {
    eigtest::rng g(41);
    const int nb = 6;
    std::vector<cplx> bd, be;
    for (int k = 0; k < nb; ++k) bd.push_back(cplx(g.uni(0.1, 1.0), g.uni(-5.0, 5.0)));
    for (int k = 0; k < nb - 1; ++k) be.push_back(g.c());
    std::vector<cplx> e1(nb, 0.0);
    e1[0] = 1.0;
    eigtest::dense blk(nb);
    for (int k = 1; k <= nb; ++k) {
        blk(k, k) = bd[k - 1];
        if (k < nb) blk(k, k + 1) = blk(k + 1, k) = be[k - 1];
    }
    const auto ref = eigtest::dense_weights(blk, e1);
    for (int copies : {2, 3}) {
        const int m = nb * copies;
        std::vector<cplx> d, e;
        for (int c = 0; c < copies; ++c) {
            d.insert(d.end(), bd.begin(), bd.end());
            e.insert(e.end(), be.begin(), be.end());
            e.push_back(c < copies - 1 ? cplx(1e-13, 0.0) : cplx(0.3, 0.0));
        }
        for (int j = 0; j < nb; ++j) {
            set_t(d, e);
            std::vector<cplx> x(m);
            double xm = -1;
            csvecs(wkspcm.tdiag.data(), wkspcm.toffd.data(), wkspcm.cgt.data(), x.data(), ref.ev[j], copies, xm,
                   wkspcm.ipiv.data(), m);
            EXPECT_EQ(wkspcm.toffd(m), e[m - 1]);  // restored
            const double c = ref.cond[j];
            cplx xtx = 0;
            double rest = 0, res = 0;
            for (int i = 0; i < m; ++i) {
                xtx += x[i] * x[i];
                if (i >= nb) rest = std::max(rest, std::abs(x[i]));
                cplx tx = d[i] * x[i];
                if (i > 0) tx += e[i - 1] * x[i - 1];
                if (i < m - 1) tx += e[i] * x[i + 1];
                res = std::max(res, std::abs(tx - ref.ev[j] * x[i]));
            }
            EXPECT_LT(std::abs(xtx - 1.0), 1e-12) << copies << " copies, eigenvalue " << j;
            EXPECT_LT(res, 1e-10 * c) << copies << " copies, eigenvalue " << j;
            EXPECT_LT(rest, 1e-8 * c) << copies << " copies, eigenvalue " << j;
            EXPECT_LT(std::abs(x[0] * x[0] - ref.w[j]), 1e-9 * c * c) << copies << " copies, eigenvalue " << j;
            EXPECT_DOUBLE_EQ(xm, std::abs(x[m - 1]));
        }
    }
}
