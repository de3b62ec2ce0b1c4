// The complex-symmetric tridiagonal QL solver against LAPACK zgeev: eigenvalues
// and the unconjugated squares of the first eigenvector components.
#include <gtest/gtest.h>

#include <vector>

#include "sim/sim.h"
#include "tests/eigtest_util.h"

using eigtest::dense;

namespace {

struct tri {
    std::vector<cplx> d, e;  // e(k) couples rows k and k+1
};

dense densify(const tri& t) {
    const int n = static_cast<int>(t.d.size());
    dense m(n);
    for (int k = 1; k <= n; ++k) {
        m(k, k) = t.d[k - 1];
        if (k < n) m(k, k + 1) = m(k + 1, k) = t.e[k - 1];
    }
    return m;
}

struct qlresult {
    std::vector<cplx> ev, w;
    int ierr = 99;
};

qlresult run(const tri& t, int iflag) {
    qlresult r;
    r.ev = t.d;
    std::vector<cplx> e = t.e;
    e.resize(t.d.size());
    r.w.assign(t.d.size(), cplx(7, 7));
    cmtqli(static_cast<int>(t.d.size()), r.ev.data(), e.data(), r.w.data(), iflag, r.ierr);
    return r;
}

// Compares with zgeev of the densified T: each eigenvalue to 1e-12 of |T|
// times its condition number, each weight to 1e-9 times the condition number
// squared (the weight is a ratio of squares of eigenvector components).
void compare(const tri& t, const qlresult& r, const char* what) {
    const int n = static_cast<int>(t.d.size());
    std::vector<cplx> e1(n, 0.0);
    e1[0] = 1.0;
    dense m = densify(t);
    auto ref = eigtest::dense_weights(m, e1);
    double tn = 0;
    for (int k = 0; k < n; ++k) tn = std::max(tn, std::abs(t.d[k]) + 2 * (k < n - 1 ? std::abs(t.e[k]) : 0));
    auto idx = eigtest::match(r.ev, ref.ev);
    cplx wsum = 0;
    for (int k = 0; k < n; ++k) {
        const int j = idx[k];
        const double c = ref.cond[j];
        EXPECT_LT(std::abs(r.ev[k] - ref.ev[j]), 1e-12 * tn * c * n) << what << " eigenvalue " << k;
        EXPECT_LT(std::abs(r.w[k] - ref.w[j]), 1e-9 * c * c) << what << " weight " << k;
        wsum += r.w[k];
    }
    EXPECT_LT(std::abs(wsum - 1.0), 1e-10 * n) << what;
}

}  // namespace

// Random complex-symmetric tridiagonal matrices of several orders, in both
// sort modes; the sort order is checked alongside.
TEST(Cmtqli, RandomAgainstZgeev) {
    eigtest::rng g(1234);
    for (int n : {2, 3, 5, 8, 20, 60}) {
        for (int rep = 0; rep < 4; ++rep) {
            tri t;
            for (int k = 0; k < n; ++k) t.d.push_back(cplx(g.uni(0.0, 2.0), g.uni(-10.0, 10.0)));
            for (int k = 0; k < n - 1; ++k) t.e.push_back(g.c(2.0));
            for (int iflag : {0, 1}) {
                qlresult r = run(t, iflag);
                ASSERT_EQ(r.ierr, 0) << n;
                compare(t, r, "random");
                for (int k = 1; k < n; ++k) {
                    if (iflag == 0) EXPECT_LE(std::abs(r.ev[k - 1]), std::abs(r.ev[k]));
                    else EXPECT_GE(std::abs(r.w[k - 1]), std::abs(r.w[k]));
                }
            }
        }
    }
}

// A real symmetric T: real, non-negative weights.
TEST(Cmtqli, RealSymmetric) {
    eigtest::rng g(7);
    tri t;
    for (int k = 0; k < 12; ++k) t.d.push_back(g.uni(-3.0, 3.0));
    for (int k = 0; k < 11; ++k) t.e.push_back(g.uni(-1.0, 1.0));
    qlresult r = run(t, 1);
    ASSERT_EQ(r.ierr, 0);
    compare(t, r, "real");
    for (auto w : r.w) {
        EXPECT_GE(w.real(), 0.0);
        EXPECT_LT(std::abs(w.imag()), 1e-14);
    }
}

// Degenerate spectra: two identical blocks split by a zero coupling give every
// eigenvalue twice, the weight of the first block's eigenvectors and zero for
// the second block's; a tiny coupling gives near-degenerate pairs.
TEST(Cmtqli, DegenerateBlocks) {
    eigtest::rng g(99);
    tri blk;
    for (int k = 0; k < 5; ++k) blk.d.push_back(cplx(g.uni(0.1, 1.0), g.uni(-5.0, 5.0)));
    for (int k = 0; k < 4; ++k) blk.e.push_back(g.c());
    tri t = blk;
    t.e.push_back(0.0);
    t.d.insert(t.d.end(), blk.d.begin(), blk.d.end());
    t.e.insert(t.e.end(), blk.e.begin(), blk.e.end());
    qlresult r = run(t, 1);
    ASSERT_EQ(r.ierr, 0);
    // reference: zgeev of the block alone
    std::vector<cplx> e1(5, 0.0);
    e1[0] = 1.0;
    auto ref = eigtest::dense_weights(densify(blk), e1);
    // sorted by weight: the first five are the first block's, then five zeros
    std::vector<cplx> first(r.ev.begin(), r.ev.begin() + 5);
    auto idx = eigtest::match(first, ref.ev);
    for (int k = 0; k < 5; ++k) {
        EXPECT_LT(std::abs(first[k] - ref.ev[idx[k]]), 1e-11 * ref.cond[idx[k]]);
        EXPECT_LT(std::abs(r.w[k] - ref.w[idx[k]]), 1e-9 * ref.cond[idx[k]] * ref.cond[idx[k]]);
    }
    std::vector<cplx> second(r.ev.begin() + 5, r.ev.end());
    idx = eigtest::match(second, ref.ev);
    for (int k = 0; k < 5; ++k) {
        EXPECT_LT(std::abs(second[k] - ref.ev[idx[k]]), 1e-11 * ref.cond[idx[k]]);
        EXPECT_EQ(r.w[5 + k], cplx(0.0, 0.0));
    }

    // near degenerate: the same blocks coupled by 1e-9. Each pair splits by
    // about 1e-9 and its two eigenvectors mix the blocks freely, so only the
    // pair's total weight is determined (to about 1e-16/1e-9 relative): it is
    // the weight of the block's eigenvalue.
    t.e[4] = 1e-9;
    r = run(t, 0);
    ASSERT_EQ(r.ierr, 0);
    for (int j = 0; j < 5; ++j) {
        cplx sum = 0;
        int members = 0;
        for (int k = 0; k < 10; ++k)
            if (std::abs(r.ev[k] - ref.ev[j]) < 1e-7) {
                sum += r.w[k];
                ++members;
            }
        EXPECT_EQ(members, 2) << j;
        EXPECT_LT(std::abs(sum - ref.w[j]), 1e-6 * ref.cond[j] * ref.cond[j]) << j;
    }
}

// A 3 x 3 real symmetric case with weights known in closed form:
// T = [[1, 1, 0], [1, 0, 1/2], [0, 1/2, 2]] has the eigenvalue 3/2 with the
// eigenvector (1, 1/2, -1/2), weight 1/(1 + 1/4 + 1/4) = 2/3.
TEST(Cmtqli, ClosedFormWeight) {
    qlresult r = run({{1.0, 0.0, 2.0}, {1.0, 0.5}}, 0);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_NEAR(r.ev[1].real(), 1.5, 1e-14);
    EXPECT_NEAR(r.w[1].real(), 2.0 / 3.0, 1e-14);
    EXPECT_NEAR((r.w[0] + r.w[1] + r.w[2]).real(), 1.0, 1e-14);
}

// Ill-conditioned: couplings close to the defective case d = (a, -a),
// e = i a, where the eigenvectors become nearly self-orthogonal (v^T v -> 0)
// and the weights grow large with opposite signs.
TEST(Cmtqli, IllConditioned) {
    for (double delta : {1e-2, 1e-4, 1e-6}) {
        tri t;
        t.d = {cplx(1.0, 0.0), cplx(-1.0, 0.0), cplx(0.5, 2.0)};
        t.e = {cplx(0.0, 1.0 - delta), cplx(0.3, 0.1)};
        qlresult r = run(t, 0);
        ASSERT_EQ(r.ierr, 0) << delta;
        compare(t, r, "ill conditioned");
    }
}

TEST(Cmtqli, SmallCasesAndOrdering) {
    // n = 1: unchanged, weight 1, whatever iflag
    for (int iflag : {0, 1}) {
        qlresult r = run({{cplx(3, -2)}, {}}, iflag);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.ev[0], cplx(3, -2));
        EXPECT_EQ(r.w[0], cplx(1, 0));
    }
    // diagonal T: the diagonal, weight 1 on the first entry only, then sorted
    qlresult r = run({{3.0, -1.0, 2.0}, {0.0, 0.0}}, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.ev, (std::vector<cplx>{-1.0, 2.0, 3.0}));
    EXPECT_EQ(r.w, (std::vector<cplx>{0.0, 0.0, 1.0}));
    // equal moduli: the exchange of entries 1 and 3 reverses 2 and -2
    r = run({{2.0, -2.0, 1.0}, {0.0, 0.0}}, 0);
    EXPECT_EQ(r.ev, (std::vector<cplx>{1.0, -2.0, 2.0}));
    // by weight: the weighted entry comes first
    r = run({{3.0, -1.0, 2.0}, {0.0, 0.0}}, 1);
    EXPECT_EQ(r.ev[0], cplx(3.0));
    EXPECT_EQ(r.w[0], cplx(1.0));
}

// The nilpotent T = [[1, i], [i, -1]] has no complex-orthogonal
// diagonalisation: breakdown of eigenvalue 1.
TEST(Cmtqli, NilpotentBreakdown) {
    qlresult r = run({{1.0, -1.0}, {cplx(0.0, 1.0)}}, 0);
    EXPECT_EQ(r.ierr, -1);
}
