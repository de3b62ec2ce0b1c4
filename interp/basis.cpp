// BASIS: defines one basis set from the parameters of one spectrum and site,
// assigns it to the selected spectra and sites, reports the dimensions and
// limits it reaches, and on request lists its off-diagonal elements.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/fmt.h"
#include "store/stores.h"

namespace {

// a message to the message unit and, when that is not the terminal, again
// to the terminal
void say(int unit, std::string_view layout, std::initializer_list<fmt::arg> args = {}) {
    fmt::write(unit, layout, args);
    if (unit != 6) fmt::write(6, layout, args);
}

void dimensions(int unit, int nb) {
    say(unit, "(\" Dimension of matrix: ndimoss = \",i4,\" ndimdss = \",i4)",
        {mulcomp.ndimoss(nb), mulcomp.ndimdss(nb)});
}

// |x| of a label read from a file, kept in range
int magnitude(int x) { return x == INT_MIN ? INT_MAX : std::abs(x); }

}  // namespace

void basis(line80& line, int unit) {
    using namespace pc;
    int ns, nc;
    indtkn(line, ns, nc);
    // both -1: the index reader has refused the index and said so; a -1
    // typed for one of them is refused below like any other bad index
    if (ns == -1 && nc == -1) return;
    // the stores hold 10 spectra and 2 sites; any other index is refused
    if (ns < 0 || ns > MXSPEC || nc < 0 || nc > MXSITE) {
        fmt::write(6, "(\"*** Illegal index: '\",i0,\"' ***\")", {(ns < 0 || ns > MXSPEC) ? ns : nc});
        return;
    }

    if (mulcomp.nbasis >= mulcomp.nspectra * mulcomp.ncomps || mulcomp.nbasis >= MXBASIS) {
        say(unit, "(\"** Too many basis sets requested **\")");
        return;
    }
    const int nb = ++mulcomp.nbasis;
    const int is = ns == 0 ? 1 : ns;
    const int ic = nc == 0 ? 1 : nc;
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = parms.prmval(k, is, ic);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = parms.iprval(k, is, ic);

    bool listing = false;
    std::string token;
    int lth;
    gettkn(line, token, lth);
    while (token == "PRINT" || token == "print") {
        listing = true;
        gettkn(line, token, lth);
    }
    kvxnam.ndxfil.set(token);
    int result = 0;
    if (lth == 0) {
        fbasis(kvxnam.ndxfil, 1, result);
        say(unit, "(\"** Full basis set is generated **\")");
    } else {
        fbasis(kvxnam.ndxfil, 0, result);
    }

    switch (result) {
        case 1:
            say(unit, "(\" Index file : \",a,\" does not exist\")", {token});
            say(unit, "(\"** Full basis set is generated **\")");
            break;
        case 2:
            say(unit, "(\" Dimension of matrix too large : maximum dimension = \",i4)", {MXDIM});
            dimensions(unit, nb);
            return;
        case 3:
            say(unit, "(\" magnetic parameters are not properly set\")");
            return;
        case 4:
            return;
        default:
            break;
    }

    mulcomp.bsmade(nb).s = is;
    mulcomp.bsmade(nb).t = ic;

    // the limits the set actually reaches
    const int first = mindexo.mptro(nb);
    const int last = std::min(first + mulcomp.ndimoss(nb) - 1, MXMQNO);
    int lemx = -1, lomx = 0, kmx = 0, mmx = 0, ipnmx = 0;
    for (int r = std::max(first, 1); r <= last; ++r) {
        const int l = mindexo.mqno(r, 4);
        if (l % 2 == 0) lemx = std::max(lemx, l);
        else lomx = std::max(lomx, l);
        kmx = std::max(kmx, mindexo.mqno(r, 6));
        mmx = std::max(mmx, magnitude(mindexo.mqno(r, 8)));
        ipnmx = std::max(ipnmx, magnitude(mindexo.mqno(r, 2)));
    }
    eprprm.cival(LEMX) = lemx;
    eprprm.cival(LOMX) = lomx;
    eprprm.cival(KMX) = kmx;
    eprprm.cival(MMX) = mmx;
    eprprm.cival(IPNMX) = ipnmx;

    dimensions(unit, nb);
    say(unit, "(\" MTS lemx,lomx,kmx,mmx,ipnmx = \",i3,4(\",\",i2))", {lemx, lomx, kmx, mmx, ipnmx});

    const int ncomps = std::min(mulcomp.ncomps, MXSITE);
    const int nspectra = std::min(mulcomp.nspectra, MXSPEC);
    for (int j = 1; j <= ncomps; ++j) {
        if (nc != 0 && j != nc) continue;
        for (int i = 1; i <= nspectra; ++i) {
            if (ns != 0 && i != ns) continue;
            parms.iprval(LEMX, i, j) = lemx;
            parms.iprval(LOMX, i, j) = lomx;
            parms.iprval(KMX, i, j) = kmx;
            parms.iprval(MMX, i, j) = mmx;
            parms.iprval(IPNMX, i, j) = ipnmx;
            parms.reclev(j) = 0;
            mulcomp.bsindx(1, i, j) = nb;
            parms.iprval(DUM1, i, j) = mulcomp.ndimoss(nb);
            parms.iprval(DUM2, i, j) = mulcomp.ndimdss(nb);
        }
    }

    gettkn(line, token, lth);
    if (listing || lth != 0) {
        fmt::write(unit,
                   "(/,15x,\"BASIS SET : off-diagonal space\",/,/,2x,\"element\",7x,"
                   "\"L  jK   K  jqM  M  pI  qI\",/,2x,42(\"-\"))");
        for (int r = std::max(first, 1); r <= last; ++r) {
            const auto& q = mindexo.mqno;
            fmt::write(unit, "(4x,i5,4x,\"|\",6(i3,\",\"),i3,\"  >\")",
                       {r - first + 1, q(r, 4), q(r, 5), q(r, 6), q(r, 7), q(r, 8), q(r, 2), q(r, 3)});
        }
    }
}
