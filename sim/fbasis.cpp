// Basis sets: one set per call, read from a basis index file or generated as
// the full basis of the truncation limits, stored with its diagonal space in
// the all-sets stores.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "sim/sim.h"
#include "store/fmt.h"
#include "store/units.h"

namespace {

constexpr int IXUNIT = 8;

// A generation stops counting here: such a set can never be stored or
// calculated, and an absurd nuclear spin must not run the loops for hours.
constexpr int GENMAX = 1000000;

// -x without overflow for labels read from a file
int neg(int x) { return static_cast<int>(0u - static_cast<unsigned>(x)); }

int sat(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Appends one off-diagonal element of the set being built and the one or two
// diagonal-space rows derived from it. Rows beyond the capacities are counted
// but not written.
struct setbuilder {
    int firsto, firstd;  // first rows of the set
    int ndo = 0, ndd = 0;

    void add(int pi, int qi, int l, int jk, int k, int jqm, int m) {
        const long long io = static_cast<long long>(firsto) + ndo;
        ndo = sat(ndo + 1LL);
        const bool single = pi == 0 && m == 0;
        if (io >= 1 && io <= MXMQNO) {
            const int v[8] = {0, pi, qi, l, jk, k, jqm, m};
            for (int c = 1; c <= 8; ++c) mindexo.mqno(static_cast<int>(io), c) = v[c - 1];
            pulsep.pidall(static_cast<int>(io)) = single ? 1 : 2;
        }
        if (single) {
            diag(jqm, 0, qi, l, jk, k, 0, std::sqrt(2.0));
        } else {
            diag(jqm, pi, qi, l, jk, k, m, 1.0);
            diag(jqm, neg(pi), qi, l, jk, k, neg(m), ipar(l) * ipar(m) == jqm ? 1.0 : -1.0);
        }
    }

    void diag(int jqm, int pi, int qi, int l, int jk, int k, int m, double cof) {
        const long long id = static_cast<long long>(firstd) + ndd;
        ndd = sat(ndd + 1LL);
        if (id < 1 || id > MXMQND) return;
        const int v[8] = {jqm, pi, qi, l, jk, k, 0, m};
        for (int c = 1; c <= 8; ++c) mindexd.mqnd(static_cast<int>(id), c) = v[c - 1];
        pulsep.pidcofall(static_cast<int>(id)) = cof;
    }

    // an empty set fits wherever it starts
    bool fits() const {
        return (ndo == 0 || static_cast<long long>(firsto) + ndo - 1 <= MXMQNO) &&
               (ndd == 0 || static_cast<long long>(firstd) + ndd - 1 <= MXMQND);
    }
};

// The full basis allowed by the (checked) truncation limits of eprprm.
void generate(setbuilder& sb) {
    using namespace pc;
    const auto& iv = eprprm.cival;
    const int in2 = iv(IN2);
    const int p = std::min(in2, iv(IPNMX));
    const int lstep = eprprm.lstep > 0 ? eprprm.lstep : 1;
    const int kstep = eprprm.kstep > 0 ? eprprm.kstep : 1;
    for (int l = 0; l <= iv(LEMX); l += lstep) {
        if (l % 2 != 0 && l > iv(LOMX)) continue;
        for (int jk = iv(JKMN); jk <= 1; jk += 2) {
            for (int k = 0; k <= std::min(l, iv(KMX)); k += kstep) {
                if (k == 0 && jk != ipar(l)) continue;
                for (int jqm = iv(JMMN); jqm <= 1; jqm += 2) {
                    for (int m = 0; m <= std::min(l, iv(MMX)); ++m) {
                        // untilted, pI = M is the only one taken
                        const int pfirst = eprprm.tiltfl == 0 ? m : (m == 0 ? 0 : -p);
                        const int plast = eprprm.tiltfl == 0 ? std::min(m, p) : p;
                        for (long long pi = pfirst; pi <= plast; ++pi) {
                            if (pi == 0 && m == 0 && jqm != ipar(l)) continue;
                            const long long qmax = in2 - std::abs(pi);
                            for (long long qi = -qmax; qi <= qmax; qi += 2) {
                                if (sb.ndo >= GENMAX) return;
                                sb.add(static_cast<int>(pi), static_cast<int>(qi), l, jk, k, jqm, m);
                            }
                        }
                    }
                }
            }
        }
    }
}

// Ends the program with the read error of a malformed file (why, or for an
// element number above 0 its labels). The message is kept in static storage
// and every string of this frame is gone before the stop, so that a stop
// hook that does not return (a test harness) leaves nothing allocated.
[[noreturn]] void readerror(const std::string& name, const char* why, int element = 0) {
    units::close(IXUNIT);
    static char text[512];
    {
        const std::string what =
            element > 0 ? "labels of element " + std::to_string(element) + " out of range" : std::string(why);
        std::string msg = fmt::list({"*** read error in basis index file " + name + ": " + what + " ***"});
        if (!msg.empty() && msg.back() == '\n') msg.pop_back();
        std::snprintf(text, sizeof text, "%s", msg.c_str());
    }
    units::stop(text);
}

// little-endian 32-bit integer at the current position
bool getint(std::FILE* f, int& v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    v = static_cast<std::int32_t>(u);
    return true;
}

bool seekto(std::FILE* f, long long pos) { return std::fseek(f, static_cast<long>(pos), SEEK_SET) == 0; }

// The largest L of an element read from a file: the largest LEMX the parameter
// check gives a generated set, so that the working tables and w3j (two such
// ranks and a potential rank) take every pair of elements.
constexpr int LMXFILE = 150;

// The labels L, jK, K, jqM, M of one element lie in the ranges of a basis
// element: L in 0..LMXFILE, K and M in 0..L, jK and jqM +1 or -1. The
// nuclear labels pI, qI fit a nuclear spin IN2 of at least |pI| + |qI|.
bool labelsok(const int v[7]) {
    const int l = v[2], jk = v[3], k = v[4], jqm = v[5], m = v[6];
    return l >= 0 && l <= LMXFILE && k >= 0 && k <= l && m >= 0 && m <= l && (jk == 1 || jk == -1) &&
           (jqm == 1 || jqm == -1);
}

long long in2need(long long pi, long long qi) { return std::llabs(pi) + std::llabs(qi); }

// a notice on the output unit, and again on the terminal when that is not it
void say(std::string_view layout, std::initializer_list<fmt::arg> args) {
    fmt::write(stdio.outunit, layout, args);
    if (stdio.outunit != 6) fmt::write(6, layout, args);
}

// Reads the elements of an index file into the set. The whole framing is
// checked against the file's size before any element is taken, so a
// malformed file ends the program with nothing read past its end and
// nothing written to the stores. A well-formed file whose elements need a
// larger nuclear spin than the current IN2 is refused with a notice and
// false, nothing stored.
bool readindex(const std::string& name, setbuilder& sb) {
    fmt::listw(6, {"opening ixname ", IXUNIT, name});
    if (!units::open(IXUNIT, name, units::mode::readbin)) readerror(name, "cannot be opened");
    fmt::listw(6, {"opened it"});
    std::FILE* f = units::file(IXUNIT);

    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || !seekto(f, 0)) readerror(name, "cannot be read");

    int len1, n, len1b, len2, len2b;
    if (size < 8 || !getint(f, len1)) readerror(name, "record 1 missing");
    if (len1 < 4) readerror(name, "record 1 shorter than one integer");
    if (8LL + len1 > size) readerror(name, "record 1 truncated");
    if (!getint(f, n) || !seekto(f, 4LL + len1) || !getint(f, len1b)) readerror(name, "record 1 truncated");
    if (len1b != len1) readerror(name, "framing of record 1 inconsistent");

    const long long start2 = 8LL + len1;
    if (start2 + 8 > size || !getint(f, len2)) readerror(name, "record 2 missing");
    if (len2 < 0 || start2 + 8 + len2 > size) readerror(name, "record 2 truncated");
    if (!seekto(f, start2 + 4 + len2) || !getint(f, len2b)) readerror(name, "record 2 truncated");
    if (len2b != len2) readerror(name, "framing of record 2 inconsistent");
    if (n < 0) readerror(name, "negative element count");
    if (28LL * n > len2) readerror(name, "record 2 shorter than its element count");

    // two passes over the elements: all labels are checked before the first
    // element is stored
    long long need = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (!seekto(f, start2 + 4)) readerror(name, "record 2 truncated");
        for (int i = 0; i < n; ++i) {
            int v[7];
            for (int c = 0; c < 7; ++c)
                if (!getint(f, v[c])) readerror(name, "record 2 truncated");
            if (pass == 1) {
                sb.add(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
            } else {
                if (!labelsok(v)) readerror(name, "", i + 1);
                need = std::max(need, in2need(v[0], v[1]));
            }
        }
        if (pass == 0 && need > eprprm.cival(pc::IN2)) {
            units::close(IXUNIT);
            say("(\"** Basis index file \",a,\" needs IN2 of at least \",i0,\", above the IN2 of \",i0,"
                "\": set IN2 before BASIS **\")",
                {name, sat(need), eprprm.cival(pc::IN2)});
            return false;
        }
    }
    units::close(IXUNIT);
    return true;
}

bool exists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// set nb left empty: no rows, and the next set starts where it would have
void empty_set(int nb) {
    mulcomp.ndimoss(nb) = 0;
    mulcomp.ndimdss(nb) = 0;
    if (nb < MXBASIS) {
        mindexo.mptro(nb + 1) = mindexo.mptro(nb);
        mindexd.mptrd(nb + 1) = mindexd.mptrd(nb);
    }
}

}  // namespace

void fbasis(const fchar<40>& ixname, int mode, int& result) {
    const int nb = mulcomp.nbasis;
    if (nb < 1 || nb > MXBASIS) {
        result = 2;
        return;
    }
    setbuilder sb{mindexo.mptro(nb), mindexd.mptrd(nb)};
    const std::string name = ixname.str();
    bool generated = false;

    if (mode == 0 && exists(name)) {
        if (!readindex(name, sb)) {
            empty_set(nb);
            result = 4;
            return;
        }
        mulcomp.bsmade(nb) = {};
    } else {
        eprprm.ibasok = 0;
        int ierr = 0;
        pcheck(6, ierr);
        if (ierr < 0) {
            empty_set(nb);
            result = 3;
            return;
        }
        generate(sb);
        generated = mode == 0;
        const auto& e = eprprm;
        mulcomp.bsmade(nb) = {1, 0, 0, e.cival(pc::IN2), e.tiltfl, e.kstep, e.cival(pc::JKMN)};
    }

    mulcomp.ndimoss(nb) = sb.ndo;
    mulcomp.ndimdss(nb) = sb.ndd;
    if (nb < MXBASIS) {
        mindexo.mptro(nb + 1) = sat(static_cast<long long>(mindexo.mptro(nb)) + sb.ndo);
        mindexd.mptrd(nb + 1) = sat(static_cast<long long>(mindexd.mptrd(nb)) + sb.ndd);
    }
    if (!sb.fits()) result = 2;
    else result = generated ? 1 : 0;
}

bool bsserve(int b, int s, int t) {
    using namespace pc;
    const auto& e = eprprm;
    const int in2 = e.cival(IN2);
    // elements of a nuclear spin above the spectrum's have no meaning in it
    long long need = 0;
    const int first = mindexo.mptro(b);
    for (int r = std::max(first, 1); r <= std::min(first + mulcomp.ndimoss(b) - 1, MXMQNO); ++r)
        need = std::max(need, in2need(mindexo.mqno(r, 2), mindexo.mqno(r, 3)));
    if (need > in2) {
        say("(/,5x,\"** ERROR, spectrum \",i0,\", site \",i0,\" has IN2 = \",i0,\", but its BASIS set \",i0,"
            "\" holds elements of IN2 = \",i0,\" **\")",
            {s, t, in2, b, sat(need)});
        return false;
    }
    // a generated set holds only the elements its own parameters needed
    const auto& m = mulcomp.bsmade(b);
    if (m.gen != 1) return true;
    std::string lacks;
    auto add = [&lacks](const char* what) { lacks += (lacks.empty() ? "" : ", ") + std::string(what); };
    if (e.tiltfl > m.tiltfl) add("tilted director");
    if (m.kstep == 2 && e.dtiltfl != 0) add("tilted diffusion frame");
    if (m.kstep == 2 && e.dtiltfl == 0 && e.mtiltfl != 0) add("tilted magnetic frame");
    if (jkneed() < m.jkmn) add("complex frame components");
    if (in2 > m.in2) add("larger IN2");
    if (lacks.empty()) return true;
    say("(/,5x,\"** ERROR, spectrum \",i0,\", site \",i0,\" needs basis elements that the set of BASIS (\",i0,"
        "\",\",i0,\") lacks: \",a,\" **\")",
        {s, t, m.s, m.t, lacks});
    return false;
}
