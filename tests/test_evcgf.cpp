// Eigen-decomposition of one space (matrix build, Lanczos, selection,
// eigenvectors) against a dense LAPACK decomposition of the same matrix, for
// several physical parameter sets; its messages, dumps and capacity rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <sstream>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "store/units.h"
#include "tests/eigtest_util.h"
#include "tests/matrx_fixture.h"

using eigtest::dense;

namespace {

struct physcase {
    const char* name;
    double rate;        // isotropic diffusion rate in gauss
    double c20;         // orienting potential
    double psi;         // director tilt in degrees
    int lemx, mmx, tiltfl;
    int sptst;
};

void PrintTo(const physcase& c, std::ostream* os) {
    *os << c.name << ": rate " << c.rate << ", c20 " << c.c20 << ", psi " << c.psi << ", lemx " << c.lemx << ", mmx "
        << c.mmx << ", tiltfl " << c.tiltfl << ", sptst " << c.sptst;
}

// A nitroxide-like working set (I = 1, a0 = 15 G, axial g and A anisotropy
// in gauss, 0.5 G intrinsic width) at B0 = 3400 G with the given motion,
// potential and tilt; the basis is the full truncated one.
void setup(const physcase& c) {
    mtest::reset_working_set();
    auto& e = eprprm;
    e.cival(pc::IN2) = 2;
    e.a0 = 15.0;
    mtest::set_principal(e.fgd, 4.0, 4.0, -8.0);
    mtest::set_principal(e.fad, 6.0, 6.0, 33.0);
    mtest::set_rates(c.rate, c.rate, c.rate);
    e.cfval(pc::T2EDI) = 0.5 * mtest::wfac();
    e.cfval(pc::PSI) = c.psi;
    mtest::set_potential(c.c20, 0, 0, 0, 0);
    mtest::load_elements(mtest::full_basis({.in2 = 2, .lemx = c.lemx, .lomx = c.lemx - 1,
                                            .kmx = 2, .mmx = c.mmx, .ipnmx = 2,
                                            .jkmn = 1, .jmmn = 1, .tiltfl = c.tiltfl}));
    e.wtol = 1e-9;
    e.cival(pc::NSTEP) = 1000;
    e.cfval(pc::CGTOL) = 1e-9;
    e.cfval(pc::SHIFTR) = 0.1;
    e.cfval(pc::SHIFTI) = 0.0;
    e.cival(pc::SPTST) = c.sptst;
}

struct decomposition {
    int count = -1, ierr = 99;
    std::vector<cplx> egv, evec;  // evec column k at k*MXDIM
    dense a{0};
};

// evcgf on the off-diagonal space with a random start vector; the matrix
// it built is densified afterwards for the reference.
decomposition decompose(const std::vector<cplx>& stv) {
    decomposition d;
    d.egv.assign(MXDIM, cplx());
    d.evec.assign(static_cast<std::size_t>(MXDIM) * MXEVEC, cplx());
    evcgf(1, stv.data(), d.count, d.egv.data(), d.evec.data(), d.ierr);
    const int n = eprprm.ndimo;
    d.a = dense(n);
    d.a.a = mtest::densify(n);
    return d;
}


}  // namespace

// For each parameter set: every retained eigenvalue is an eigenvalue of the
// dense matrix, its eigenvector satisfies A v = lambda v, and the signal
// sum_k w_k exp(-lambda_k t) with w_k = (b^T v_k)^2 / b^T b equals the dense
// b^T exp(-A t) b / b^T b at t = 1, 2, 4 inverse gauss (by then everything
// the real-part cut at 20 G drops has decayed below exp(-20)).
class EvcgfDense : public testing::TestWithParam<physcase> {};

TEST_P(EvcgfDense, MatchesDenseDecomposition) {
    const physcase c = GetParam();
    setup(c);
    const int n = eprprm.ndimo;
    ASSERT_GT(n, 20);
    ASSERT_LE(n, 400);
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    decomposition d = decompose(b);
    ASSERT_EQ(d.ierr, 0);
    ASSERT_GT(d.count, 0);
    ASSERT_LE(d.count, MXEVEC);
    auto ref = eigtest::dense_weights(d.a, b);

    cplx btb = 0;
    for (auto x : b) btb += x * x;
    double anorm = 0, wabs = 0;
    for (int k = 0; k < n; ++k) {
        anorm = std::max(anorm, std::abs(ref.ev[k]));
        wabs += std::abs(ref.w[k]);
    }
    // eigenvalue accuracy: converged Lanczos values to 1e-8 of |A| (which is
    // about B0); with the spurious test, lumped values are means over the
    // lumping tolerance 5 (m + 1000) 500 3e-13 |A|
    const double m = eprprm.nlanc;
    const double tol = c.sptst == 1 ? 5.0 * (m + 1000) * 500 * 3e-13 * anorm : 1e-8 * anorm;

    // every dense eigenvalue that carries weight and lies below the real-part
    // cut is among the retained ones, with an eigenvector that satisfies A v = lambda v
    for (int j = 0; j < n; ++j) {
        if (std::abs(ref.w[j]) < 1e-4 || ref.ev[j].real() > 19.0) continue;
        int kbest = -1;
        double dmin = 1e300;
        for (int k = 0; k < d.count; ++k)
            if (std::abs(d.egv[k] - ref.ev[j]) < dmin) {
                dmin = std::abs(d.egv[k] - ref.ev[j]);
                kbest = k;
            }
        ASSERT_GE(kbest, 0);
        EXPECT_LT(dmin, tol) << c.name << " dense eigenvalue " << j;
        const cplx* v = d.evec.data() + static_cast<std::size_t>(kbest) * MXDIM;
        double res = 0, vn = 0;
        for (int i = 1; i <= n; ++i) {
            cplx s = -d.egv[kbest] * v[i - 1];
            for (int l = 1; l <= n; ++l) s += d.a(i, l) * v[l - 1];
            res += std::norm(s);
            vn += std::norm(v[i - 1]);
        }
        EXPECT_LT(std::sqrt(res / vn), 10 * tol) << c.name << " residual of " << j;
    }

    // the single-period signal as the assembly forms it from the eigenvectors
    std::vector<cplx> w(d.count);
    for (int k = 0; k < d.count; ++k) {
        const cplx* v = d.evec.data() + static_cast<std::size_t>(k) * MXDIM;
        cplx bv = 0;
        for (int i = 0; i < n; ++i) bv += b[i] * v[i];
        w[k] = bv * bv / btb;
    }
    const double b0 = eprprm.cfval(pc::B0);
    for (double t : {1.0, 2.0, 4.0}) {
        cplx sl = 0, sd = 0;
        for (int k = 0; k < d.count; ++k) sl += w[k] * std::exp(-(d.egv[k] + cplx(0, b0)) * t);
        for (int k = 0; k < n; ++k) sd += ref.w[k] * std::exp(-(ref.ev[k] + cplx(0, b0)) * t);
        EXPECT_LT(std::abs(sl - sd), 1e-6 * wabs) << c.name << " t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvcgfDense,
    testing::Values(physcase{"slow", 0.05, 0.0, 0.0, 8, 0, 0, 0},
                    physcase{"fast", 5.0, 0.0, 0.0, 4, 0, 0, 0},
                    physcase{"potential", 0.3, 2.0, 0.0, 6, 0, 0, 1},
                    physcase{"tilted_slow", 2.0, 2.0, 60.0, 3, 1, 1, 0},
                    physcase{"tilted_fast", 5.0, 0.0, 20.0, 4, 1, 1, 0},
                    physcase{"perpendicular", 0.3, 2.0, 90.0, 6, 2, 1, 0},
                    physcase{"spurious_test", 0.05, 0.0, 0.0, 8, 0, 0, 1}),
    [](const testing::TestParamInfo<physcase>& p) { return std::string(p.param.name); });

namespace {

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of a sequential unformatted file: each framed by its byte count.
std::vector<std::string> records(const std::string& bytes, bool& framed) {
    std::vector<std::string> out;
    framed = true;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::int32_t len = 0, tail = -1;
        if (pos + 4 > bytes.size()) return framed = false, out;
        std::memcpy(&len, bytes.data() + pos, 4);
        if (len < 0 || pos + 8 + len > bytes.size()) return framed = false, out;
        out.push_back(bytes.substr(pos + 4, len));
        std::memcpy(&tail, bytes.data() + pos + 4 + len, 4);
        if (tail != len) framed = false;
        pos += 8 + len;
    }
    return out;
}

template <class T>
T at(const std::string& rec, std::size_t offset) {
    T v;
    std::memcpy(&v, rec.data() + offset, sizeof(T));
    return v;
}

// a small fast-motion case: three hyperfine lines
physcase small_case() { return {"small", 5.0, 0.0, 0.0, 2, 0, 0, 0}; }

// runs a test body in a fresh temporary folder (the dumps go to the working folder)
struct tempdir {
    std::string old, dir;
    tempdir() {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : ".";
        dir = testing::TempDir() + "evcgf_XXXXXX";
        if (!mkdtemp(dir.data())) dir = testing::TempDir();
        if (chdir(dir.c_str()) != 0) dir = old;
    }
    ~tempdir() {
        if (chdir(old.c_str()) != 0) return;
    }
};

}  // namespace

// Conjugate gradients stopped by NSTEP: on the log the formatted line, then
// the list-directed minimum; on the terminal the other way round. The
// decomposition goes on with the steps done.
// The Krylov space of a starting vector can be smaller than the space (here
// a nearly perpendicular director leaves decoupled blocks). A run with CGTOL
// 0 goes on until its next coupling vanishes beside T, and stops there with
// exact pairs; past that point its vectors were rounding, T grew without
// bound and every eigenvector came out NaN.
TEST(Evcgf, StopsWhereItsKrylovSpaceEnds) {
    setup({"perp", 0.3, 2.0, 89.999, 6, 2, 1, 0});
    const int n = eprprm.ndimo;
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    eprprm.cival(pc::NSTEP) = n;
    eprprm.cfval(pc::CGTOL) = 0.0;
    decomposition d = decompose(b);
    ASSERT_EQ(d.ierr, 0);
    EXPECT_LT(eprprm.nlanc, n / 2);
    ASSERT_GT(d.count, 0);
    double anorm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) anorm = std::max(anorm, std::abs(d.a(i + 1, j + 1)));
    for (int k = 0; k < d.count; ++k) {
        const cplx* v = d.evec.data() + static_cast<std::size_t>(MXDIM) * k;
        double res = 0.0, vn = 0.0;
        for (int i = 0; i < n; ++i) {
            cplx s = -d.egv[k] * v[i];
            for (int j = 0; j < n; ++j) s += d.a(i + 1, j + 1) * v[j];
            res = std::max(res, std::abs(s));
            vn = std::max(vn, std::abs(v[i]));
        }
        ASSERT_TRUE(std::isfinite(res) && vn > 0.0) << k;
        EXPECT_LE(res, 1e-8 * anorm * vn) << k;
    }
}

// A perpendicular director: exchanging pI with -pI (with a sign per row) maps
// the matrix onto itself and keeps the starting vector. The run stays in the
// even part, exactly, and is exhausted when it has spanned that part; a tilt
// a thousandth of a degree off has no such mirror.
TEST(Evcgf, PerpendicularDirectorKeepsItsMirror) {
    setup({"perp", 0.3, 2.0, 90.0, 6, 2, 1, 0});
    const int n = eprprm.ndimo;
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    int ierr = 0;
    matrxo(ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_TRUE(find_mirror(true, n, b.data()));
    std::vector<int> perm(n);
    std::vector<double> sign(n);
    for (int i = 0; i < n; ++i) {
        perm[i] = mirror.perm(i + 1) - 1;
        sign[i] = mirror.sign(i + 1);
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(perm[perm[i]], i) << i;
    mirror.on = false;

    // CGTOL 0: the run goes on until it has spanned its Krylov space
    eprprm.cival(pc::NSTEP) = n;
    eprprm.cfval(pc::CGTOL) = 0.0;
    decomposition d = decompose(b);
    ASSERT_EQ(d.ierr, 0);
    EXPECT_FALSE(mirror.on);
    EXPECT_LT(eprprm.nlanc, n / 2);
    ASSERT_GT(d.count, 0);

    for (int k = 0; k < d.count; ++k) {
        ASSERT_TRUE(std::isfinite(d.egv[k].real()) && std::isfinite(d.egv[k].imag())) << k;
        const cplx* v = d.evec.data() + static_cast<std::size_t>(MXDIM) * k;
        for (int i = 0; i < n; ++i) ASSERT_EQ(v[i], sign[i] * v[perm[i]]) << k << " " << i;
    }

    setup({"perp", 0.3, 2.0, 89.999, 6, 2, 1, 0});
    stveco();
    matrxo(ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_FALSE(find_mirror(true, eprprm.ndimo, stvcom.stvx.data()));
    EXPECT_FALSE(mirror.on);
}

TEST(Evcgf, NonConvergenceMessages) {
    setup(small_case());
    eprprm.cival(pc::NSTEP) = 3;
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + eprprm.ndimo);
    const std::string log = testing::TempDir() + "evcgf_log.txt";
    ASSERT_TRUE(units::open(4, log, units::mode::write));
    testing::internal::CaptureStdout();
    decomposition d = decompose(b);
    const std::string out = testing::internal::GetCapturedStdout();
    units::close(4);
    EXPECT_EQ(d.ierr, 0);
    EXPECT_EQ(eprprm.nlanc, 3);
    EXPECT_GT(d.count, 0);
    const std::string head = "   CG did not converge in    3 steps : error = ";
    std::istringstream lo(slurp(log)), to(out);
    std::string l1, l2, t1, t2;
    std::getline(lo, l1);
    std::getline(lo, l2);
    std::getline(to, t1);
    std::getline(to, t2);
    EXPECT_EQ(l1.substr(0, head.size()), head);
    EXPECT_EQ(l1.size(), head.size() + 14);
    EXPECT_EQ(l2.substr(0, 21), " CG min was, at step ");
    EXPECT_EQ(t1.substr(0, 20), " CG min was at step ");
    EXPECT_EQ(t2, l1);
    // the step of the minimum is one of the three made
    const int at_step = std::atoi(t1.substr(t1.size() - 12).c_str());
    EXPECT_TRUE(at_step >= 1 && at_step <= 3) << t1;
}

// A matrix that overflows the store: the message on the log and the terminal,
// a negative code, nothing solved; with DEBUG on the dumps are written first.
TEST(Evcgf, MatrixBuildFailure) {
    tempdir td;
    mtest::reset_working_set();
    std::vector<mtest::element> els;
    const int sizes[6] = {447, 25, 6, 3, 2, 2};  // one pair more than the store holds
    for (int g = 0; g < 6; ++g)
        for (int t = 0; t < sizes[g]; ++t) els.push_back({0, 2 * g, 0, 1, 0, 1, 0});
    mtest::load_elements(els);
    eprprm.wtol = 1e-9;
    eprprm.cival(pc::NSTEP) = 10;
    eprprm.cfval(pc::CGTOL) = 1e-6;
    const std::string log = td.dir + "/log.txt";
    ASSERT_TRUE(units::open(4, log, units::mode::write));
    parms.idebug = 1;
    std::vector<cplx> b(eprprm.ndimo, cplx(1.0, 0.0));
    testing::internal::CaptureStdout();
    decomposition d;
    d.egv.assign(MXDIM, cplx(7, 7));
    d.evec.assign(MXDIM, cplx());
    d.count = -5;
    evcgf(1, b.data(), d.count, d.egv.data(), d.evec.data(), d.ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    parms.idebug = 0;
    units::close(4);
    EXPECT_EQ(d.ierr, -1);
    EXPECT_EQ(d.count, -5);
    EXPECT_EQ(d.egv[0], cplx(7, 7));
    EXPECT_EQ(out,
              "  *** ERROR in generating matrix elements ***\n"
              "  *** more matrix elements than the store holds (100000): lower the truncation ***\n");
    EXPECT_EQ(slurp(log), out);
    EXPECT_FALSE(slurp("stvec.stvx").empty());
    EXPECT_FALSE(slurp("matrx.mtxx").empty());
}

// DEBUG dumps: the starting vector and the stored matrix, in framed records.
TEST(Evcgf, DebugDumps) {
    tempdir td;
    setup(small_case());
    const int n = eprprm.ndimo;
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    parms.idebug = 1;
    decomposition d = decompose(b);
    parms.idebug = 0;
    ASSERT_EQ(d.ierr, 0);

    bool framed = false;
    auto sv = records(slurp("stvec.stvx"), framed);
    EXPECT_TRUE(framed);
    ASSERT_EQ(sv.size(), 1u);
    ASSERT_EQ(sv[0].size(), 16u * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(at<double>(sv[0], 16 * i), b[i].real());
        EXPECT_EQ(at<double>(sv[0], 16 * i + 8), b[i].imag());
    }

    auto mx = records(slurp("matrx.mtxx"), framed);
    EXPECT_TRUE(framed);
    ASSERT_EQ(mx.size(), 5u);
    const int nim = eprprm.nsmim, nre = eprprm.nsmre;
    ASSERT_GT(nim + nre, 0);
    ASSERT_EQ(mx[0].size(), 16u * n);
    ASSERT_EQ(mx[1].size(), 4u * (n + 1));
    ASSERT_EQ(mx[2].size(), 12u * nim);
    ASSERT_EQ(mx[3].size(), 4u * (n + 1));
    ASSERT_EQ(mx[4].size(), 12u * nre);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(at<double>(mx[0], 16 * (i - 1)), scmat.smdiag(i).real());
        EXPECT_EQ(at<double>(mx[0], 16 * (i - 1) + 8), scmat.smdiag(i).imag());
    }
    for (int i = 1; i <= n + 1; ++i) {
        EXPECT_EQ(at<std::int32_t>(mx[1], 4 * (i - 1)), scmat.smrowi(i));
        EXPECT_EQ(at<std::int32_t>(mx[3], 4 * (i - 1)), scmat.smrowr(i));
    }
    for (int k = 1; k <= nim; ++k) {
        EXPECT_EQ(at<std::int32_t>(mx[2], 12 * (k - 1)), scmat.smcol(k));
        EXPECT_EQ(at<double>(mx[2], 12 * (k - 1) + 4), scmat.smval(k));
    }
    for (int k = 1; k <= nre; ++k) {
        EXPECT_EQ(at<std::int32_t>(mx[4], 12 * (k - 1)), scmat.smcol(MXSMEL + 1 - k));
        EXPECT_EQ(at<double>(mx[4], 12 * (k - 1) + 4), scmat.smval(MXSMEL + 1 - k));
    }
}

// The debug listing of the retained eigenvalues, without and with the vectors.
TEST(Evcgf, DebugListing) {
    tempdir td;  // DEBUG also writes the dumps
    setup(small_case());
    const int n = eprprm.ndimo;
    stveco();
    const std::vector<cplx> b(stvcom.stvx.data(), stvcom.stvx.data() + n);
    for (int vec : {0, 1}) {
        const std::string name = testing::TempDir() + "evcgf_debug.txt";
        ASSERT_TRUE(units::open(3, name, units::mode::write));
        parms.idebug = 1;
        parms.idbvec = vec;
        decomposition d = decompose(b);
        parms.idebug = parms.idbvec = 0;
        units::close(3);
        ASSERT_EQ(d.ierr, 0);
        ASSERT_GT(d.count, 0);
        std::vector<std::string> lines;
        std::istringstream in(slurp(name));
        for (std::string s; std::getline(in, s);) lines.push_back(s);
        // skip the CG listing up to its last row
        std::size_t p = 0;
        while (p < lines.size() && lines[p] != "   step     error   true error") ++p;
        p += 2;
        ASSERT_LT(p, lines.size());
        // one table of the retained pairs: a row for the stop of the run and
        // one for each run on, the last within the bound
        ASSERT_LT(p + 3, lines.size());
        EXPECT_EQ(lines[p], "");
        EXPECT_EQ(lines[p + 1], " ** Ritz pairs **");
        EXPECT_EQ(lines[p + 2], "   step    residual      bound");
        p += 3;
        int rows = 0, step = 0;
        double res = 0.0, bound = 0.0;
        for (; p < lines.size() && !lines[p].empty(); ++p, ++rows) {
            ASSERT_EQ(lines[p].size(), 2u + 4 + 2 + 12 + 2 + 12) << lines[p];
            const int s = std::atoi(lines[p].substr(0, 6).c_str());
            EXPECT_GT(s, step) << lines[p];
            step = s;
            res = std::strtod(lines[p].substr(8, 12).c_str(), nullptr);
            bound = std::strtod(lines[p].substr(22, 12).c_str(), nullptr);
        }
        EXPECT_GE(rows, 1);
        EXPECT_NEAR(bound, 1e-3 * std::sqrt(eprprm.cfval(pc::CGTOL)), 1e-4 * bound);
        EXPECT_LE(res, bound);
        if (vec == 0) {
            ASSERT_EQ(lines.size() - p, 3u + d.count);
            EXPECT_EQ(lines[p], "");
            EXPECT_EQ(lines[p + 1], " ** Eigenvalues **");
            EXPECT_EQ(lines[p + 2], "");
            EXPECT_EQ(lines[p + 3].substr(0, 5), "    1");
            EXPECT_EQ(lines[p + 3].size(), 2u + 3 + 2 + 14 + 1 + 14 + 2 + 14 + 1 + 14);
            const double re = std::strtod(lines[p + 3].substr(7, 14).c_str(), nullptr);
            EXPECT_NEAR(re, d.egv[0].real(), 1e-6 * std::abs(d.egv[0].real()));
        } else {
            ASSERT_EQ(lines.size() - p, static_cast<std::size_t>(d.count) * (3 + n));
            EXPECT_EQ(lines[p], "");
            EXPECT_EQ(lines[p + 1].substr(0, 21), " ** Eigenvalue   1 : ");
            EXPECT_EQ(lines[p + 2], "");
            EXPECT_EQ(lines[p + 3].substr(0, 8), "       1");
            const cplx* v = d.evec.data();
            const double re = std::strtod(lines[p + 3].substr(10, 14).c_str(), nullptr);
            EXPECT_NEAR(re, v[0].real(), 1e-6 * std::abs(v[0].real()) + 1e-300);
        }
    }
}

// More retained eigenvalues than the MXEVEC cache columns: the list is in
// decreasing weight, so the cap keeps the MXEVEC of largest weight (a run with
// a higher weight threshold keeps a prefix of the same list), says so on the
// log and the terminal, writes no column beyond MXEVEC, and fades the kept
// pairs next to the cut.
// The kept pairs of less than twice the largest dropped weight fade: the
// vector of weight w is scaled by s(log2(w / wd)), s = 3x^2 - 2x^3, with one
// wd for all of them; the weight of a pair, (v^T b)^2 / (v^T v) up to a
// common factor, and its fade, sqrt(v^T v), come from the vector (columns of
// MXDIM rows, the first b.size() of them used). v^T v = 1 holds to about
// 1e-7 in runs of 600 steps of slow spaces; the fade takes the weights of
// the eigenvalue stage, which for unconverged pairs differ from those of
// their vectors by up to 6.4e-4 (the vectors agree with a dense
// decomposition of T), so wd is recovered to 2e-3, and only where s is steep
// enough to invert (s between 0.05 and 0.95).
void expect_fade(const std::vector<cplx>& vecs, const std::vector<cplx>& egv, int count,
                 const std::vector<cplx>& b) {
    const std::size_t nd = b.size();
    const double tol = 1e-6;
    std::vector<cplx> wc(count);
    std::vector<double> tau(count);
    double emax = 0.0;
    for (int k = 0; k < count; ++k) {
        const cplx* v = vecs.data() + static_cast<std::size_t>(MXDIM) * k;
        cplx vv = 0.0, vb = 0.0;
        for (std::size_t i = 0; i < nd; ++i) {
            vv += v[i] * v[i];
            vb += v[i] * b[i];
        }
        EXPECT_NEAR(vv.imag(), 0.0, tol) << k;
        ASSERT_GT(vv.real(), 0.0) << k;
        ASSERT_LE(vv.real(), 1.0 + tol) << k;
        tau[k] = std::sqrt(vv.real());
        wc[k] = vb * vb / vv;
        emax = std::max(emax, std::abs(egv[k]));
    }
    // A run that spans its space keeps a cluster of close eigenvalues (within
    // 1e-8 of T) as one column per member, and the members fade together by
    // the weight of the cluster: the columns of such eigenvalues and one fade
    // count as one pair of their summed weight (the two qI parts of the
    // diagonal space can share an eigenvalue; their pairs fade apart).
    // (each column joins the unit of an earlier one of the same eigenvalue and fade)
    std::vector<int> unit(count);
    int units = 0;
    for (int k = 0; k < count; ++k) {
        int j = 0;
        while (j < k && !(std::abs(egv[k] - egv[j]) <= 1e-8 * emax && std::abs(tau[k] - tau[j]) <= 1e-9)) ++j;
        unit[k] = j < k ? unit[j] : units++;
    }
    std::vector<cplx> wsum(units, 0.0);
    std::vector<double> utau(units, 1.0);
    for (int k = 0; k < count; ++k) {
        wsum[unit[k]] += wc[k];
        utau[unit[k]] = tau[k];
    }
    double wd = -1.0;
    int faded = 0, inverted = 0;
    for (int u = 0; u < units; ++u) {
        if (utau[u] > 1.0 - tol) continue;
        ++faded;
        if (utau[u] < 0.05 || utau[u] > 0.95) continue;
        ++inverted;
        // x from s(x) = tau on (0, 1), by bisection
        double lo = 0.0, hi = 1.0;
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            (mid * mid * (3.0 - 2.0 * mid) < utau[u] ? lo : hi) = mid;
        }
        const double wk = std::abs(wsum[u]) / std::exp2(0.5 * (lo + hi));
        if (wd < 0.0) wd = wk;
        EXPECT_NEAR(wk / wd, 1.0, 2e-3) << u;
    }
    EXPECT_GT(faded, 0);
    ASSERT_GT(inverted, 0);
    for (int u = 0; u < units; ++u) {
        if (utau[u] > 1.0 - tol) {
            EXPECT_GE(std::abs(wsum[u]), 2.0 * wd * (1.0 - 2e-3)) << u;
        }
    }
}

TEST(Evcgf, CapsAtTheCacheColumns) {
    eigtest::rng r(17);
    // a wide basis of slow motion with a random start vector
    setup({"wide", 0.01, 0.0, 0.0, 50, 2, 0, 0});
    const int nd = eprprm.ndimo;
    ASSERT_GT(nd, MXEVEC + 80);
    ASSERT_LE(nd, MXDIM);
    eprprm.cival(pc::NSTEP) = nd;
    eprprm.cfval(pc::CGTOL) = 0.0;
    std::vector<cplx> b(nd);
    for (auto& x : b) x = r.c();

    auto run = [&](double wtol, int& count, std::vector<cplx>& egv, std::vector<cplx>& evec,
                   std::string& out) {
        eprprm.wtol = wtol;
        egv.assign(MXDIM, cplx());
        evec.assign(static_cast<std::size_t>(MXDIM) * (MXEVEC + 1), cplx(5, 5));
        int ierr = 99;
        testing::internal::CaptureStdout();
        evcgf(1, b.data(), count, egv.data(), evec.data(), ierr);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ierr, 0);
    };
    int c1 = 0, c2 = 0;
    std::vector<cplx> e1, v1, e2, v2;
    std::string o1, o2;
    const std::string log = testing::TempDir() + "evcgf_cap.txt";
    ASSERT_TRUE(units::open(4, log, units::mode::write));
    run(1e-9, c1, e1, v1, o1);
    units::close(4);
    ASSERT_GT(eprprm.neig, MXEVEC);
    EXPECT_EQ(c1, MXEVEC);
    // the count the filter passed: weight above 1e-9 and real part below 20
    // (recomputed from the notice's own statement of it)
    int count_before_cap = 0;
    {
        const std::size_t at = o1.find("  *** ");
        ASSERT_NE(at, std::string::npos) << o1;
        count_before_cap = std::atoi(o1.substr(at + 6, 4).c_str());
        EXPECT_GT(count_before_cap, MXEVEC);
        EXPECT_LE(count_before_cap, eprprm.neig);
    }
    std::string num = std::to_string(count_before_cap);
    num.insert(0, 4 - num.size(), ' ');  // i4
    const std::string notice = "  *** " + num +
                               " eigenvalues retained, only the " + std::to_string(MXEVEC) +
                               " of largest weight kept ***\n";
    EXPECT_NE(o1.find(notice), std::string::npos) << o1;
    EXPECT_NE(slurp(log).find(notice), std::string::npos);
    // column MXEVEC + 1 is untouched
    for (int i = 0; i < MXDIM; ++i)
        ASSERT_EQ(v1[static_cast<std::size_t>(MXDIM) * MXEVEC + i], cplx(5, 5)) << i;

    expect_fade(v1, e1, c1, b);

    for (double wt : {1e-3, 1e-2, 1e-1, 1.0}) {
        run(wt, c2, e2, v2, o2);
        if (c2 < MXEVEC) break;
    }
    ASSERT_GT(c2, 0);
    ASSERT_LT(c2, MXEVEC);
    EXPECT_EQ(o2.find("largest weight"), std::string::npos);
    for (int k = 0; k < c2; ++k) EXPECT_EQ(e2[k], e1[k]) << k;
}

// The diagonal space fades at its own cap (1024 columns, for the runs of its
// two qI parts) the same way, and its notice takes a field of four. With a
// fold that is the identity (every row its own, coefficient -1) the folded
// vectors are the Ritz vectors of the diagonal-space matrix themselves.
TEST(Evcgf, DiagonalSpaceFadesAtTheCap) {
    eigtest::rng r(23);
    setup({"wide", 0.01, 0.0, 30.0, 18, 2, 1, 0});
    const int nd = eprprm.ndimd;
    ASSERT_GT(nd, MXEVEZ + 150);
    ASSERT_LE(nd, MXDIM);
    eprprm.ndimo = nd;
    for (int i = 1; i <= nd; ++i) {
        pulsep.pid(i) = 1;
        pulsep.pidcof(i) = -1.0;
    }
    // NSTEP 700 is more than half of each qI part, so the runs go on to span
    // them, and they keep every pair of any weight: more than the diagonal
    // space's columns
    eprprm.cival(pc::NSTEP) = 700;
    eprprm.wtol = 1e-30;
    eprprm.cfval(pc::CGTOL) = 0.0;
    eprprm.ivalok = 0;
    std::vector<cplx> b(nd);
    for (auto& x : b) x = r.c();
    std::vector<cplx> egv(MXDIM), evec(static_cast<std::size_t>(MXDIM) * MXEVEZ);
    int count = 0, ierr = 99;
    testing::internal::CaptureStdout();
    evcgf(0, b.data(), count, egv.data(), evec.data(), ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ierr, 0);
    // the diagonal space's columns take a field of four in the notice
    ASSERT_NE(out.find("only the 1024 of largest weight kept"), std::string::npos) << out;
    EXPECT_LE(count, MXEVEZ);
    EXPECT_GT(count, MXEVEZ - 40);
    expect_fade(evec, egv, count, b);
}

// The diagonal space: eigenvectors folded onto the off-diagonal rows, each
// row from one or two diagonal-space rows with the basis coefficients. The
// folded vector of a converged eigenvalue is the fold of the dense
// eigenvector of the diagonal-space matrix (up to its scale).
TEST(Evcgf, DiagonalSpaceFold) {
    setup({"diag", 1.0, 0.0, 0.0, 3, 2, 0, 0});
    const int no = eprprm.ndimo, nd = eprprm.ndimd;
    ASSERT_GT(nd, no);
    // pid and pidcof as the basis builder derives them
    int row = 0;
    for (int i = 1; i <= no; ++i) {
        const int pi = indexo.qno(i, 2), l = indexo.qno(i, 4), jqm = indexo.qno(i, 7), m = indexo.qno(i, 8);
        if (pi == 0 && m == 0) {
            pulsep.pid(i) = 1;
            pulsep.pidcof(++row) = std::sqrt(2.0);
        } else {
            pulsep.pid(i) = 2;
            pulsep.pidcof(++row) = 1.0;
            pulsep.pidcof(++row) = ipar(l + m) == jqm ? 1.0 : -1.0;
        }
    }
    ASSERT_EQ(row, nd);
    eigtest::rng r(5);
    std::vector<cplx> b(nd);
    for (auto& x : b) x = r.c();
    eprprm.cfval(pc::CGTOL) = 1e-12;
    std::vector<cplx> egv(MXDIM), evec(static_cast<std::size_t>(MXDIM) * MXEVEC);
    int count = 0, ierr = 99;
    evcgf(0, b.data(), count, egv.data(), evec.data(), ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_GT(count, 0);
    dense a(nd);
    a.a = mtest::densify(nd);
    dense vr(nd);
    std::vector<cplx> ev;
    ASSERT_TRUE(eigtest::zgeev(a, ev, &vr));
    auto fold = [&](const std::vector<cplx>& v) {
        std::vector<cplx> f(no);
        int mm = 0;
        for (int i = 1; i <= no; ++i) {
            if (pulsep.pid(i) == 1) {
                f[i - 1] = -pulsep.pidcof(mm + 1) * v[mm];
                mm += 1;
            } else {
                f[i - 1] = -(pulsep.pidcof(mm + 1) * v[mm] + pulsep.pidcof(mm + 2) * v[mm + 1]);
                mm += 2;
            }
        }
        return f;
    };
    int checked = 0;
    for (int k = 0; k < count; ++k) {
        int j = 0;
        for (int i = 1; i < nd; ++i)
            if (std::abs(ev[i] - egv[k]) < std::abs(ev[j] - egv[k])) j = i;
        if (std::abs(ev[j] - egv[k]) > 1e-9 * (1 + std::abs(ev[j]))) continue;
        // a simple eigenvalue of the dense matrix: its eigenvector is unique
        bool simple = true;
        for (int i = 0; i < nd; ++i)
            if (i != j && std::abs(ev[i] - ev[j]) < 1e-6) simple = false;
        if (!simple) continue;
        std::vector<cplx> v(nd);
        for (int i = 0; i < nd; ++i) v[i] = vr(i + 1, j + 1);
        auto f = fold(v);
        const cplx* g = evec.data() + static_cast<std::size_t>(k) * MXDIM;
        cplx num = 0;
        double den = 0, gn = 0;
        for (int i = 0; i < no; ++i) {
            num += std::conj(f[i]) * g[i];
            den += std::norm(f[i]);
            gn += std::norm(g[i]);
        }
        if (den < 1e-20 || gn < 1e-20) continue;
        const cplx scale = num / den;
        double res = 0;
        for (int i = 0; i < no; ++i) res += std::norm(g[i] - scale * f[i]);
        EXPECT_LT(std::sqrt(res / gn), 1e-6) << k;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Negative real parts below -3e-6 become zero eigenvalues, with the message on
// the caller's unit and again on the terminal; -3e-6 itself stays.
TEST(Evalok, ForcesNegativeRealsToZero) {
    eprprm.cfval(pc::PSI) = 30.0;
    eprprm.nevx = 3;
    std::vector<cplx> egv = {cplx(1.0, 2.0), cplx(-1e-5, 3400.0), cplx(-3e-6, 5.0), cplx(-1.0, 0.0)};
    const std::string log = testing::TempDir() + "evalok_log.txt";
    ASSERT_TRUE(units::open(4, log, units::mode::write));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(evalok(1, egv.data(), 4));
    const std::string out = testing::internal::GetCapturedStdout();
    units::close(4);
    const std::string msg =
        "\n     *** Neg. real at psi =       2 30.00 of OFFDIAG. egvs. ***    -0.10000E-04     "
        "3400.0    \nForced to zero\n";
    EXPECT_EQ(out, msg);
    EXPECT_EQ(slurp(log), msg);
    EXPECT_EQ(egv[0], cplx(1.0, 2.0));
    EXPECT_EQ(egv[1], cplx(0.0, 0.0));
    EXPECT_EQ(egv[2], cplx(-3e-6, 5.0));
    EXPECT_EQ(egv[3], cplx(-1.0, 0.0));  // beyond the count

    // the diagonal space counts nevz and says DIAG; on unit 6 it is written once
    eprprm.nevz = 4;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(evalok(0, egv.data(), 6));
    const std::string out2 = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out2,
              "\n     *** Neg. real at psi =       4 30.00 of DIAG. egvs. ***     -1.0000         "
              "0.0000    \nForced to zero\n");
    EXPECT_EQ(egv[3], cplx(0.0, 0.0));
}
