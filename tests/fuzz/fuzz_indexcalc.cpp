// Basis elements from arbitrary bytes (seven 32-bit labels each, a part of
// an element at the end is dropped), written as a basis index file with its
// framing (the count and both record lengths follow the elements, so a set
// grows with the input), read by the BASIS command and, when it is accepted,
// followed by one small calculation through FIT (nothing varied, no data): a
// tilted director, an orienting potential and an experiment through the
// diagonal space, so that every label reaches the starting vectors, both
// matrix builders and the solver. A read error may end the program; once the
// set is accepted, nothing may.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <vector>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "store/stores.h"
#include "inputfile.h"
#include "stopjump.h"

namespace {

const char* const setup[] = {
    "let gxx,gyy,gzz = 2.0089,2.0061,2.0027",
    "let axx,ayy,azz = 5.6,5.3,33.8",
    "let in2,b0 = 2,3400",
    "let rbar,n,nxy = 7,0,0",
    "let c20,c22 = 1,0.5",
    "let psi = 30",
    "let nstep,cgtol = 40,1.0e-3",
    "series iexp 3",
    "series icomb 1",
    "series npt1 8",
    "series npt2 8",
    "series init1 0",
    "series stept1 8",
    "series init2 0",
    "series stept2 8",
    "series tfix 50",
    "series weight 1",
    "basis fuzz_calc.indx",
};

bool calculating = false;

// a stop while reading is the refusal of a bad file; during the calculation
// of an accepted set it is a fault
void stopped() {
    if (calculating) std::abort();
    jumpback();
}

void putint(std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// record 1 the count, record 2 the elements, each framed by its length
std::vector<uint8_t> indexfile(const uint8_t* data, size_t size) {
    const uint32_t n = static_cast<uint32_t>(size / 28);
    std::vector<uint8_t> b;
    putint(b, 4);
    putint(b, n);
    putint(b, 4);
    putint(b, 28 * n);
    b.insert(b.end(), data, data + 28 * static_cast<size_t>(n));
    putint(b, 28 * n);
    return b;
}

void run(const char* text) {
    line80 line;
    line.set(text);
    docmd(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // one BLAS thread, as the program sets at its start
    static const bool once = (blasinit(), true);
    (void)once;
    const char* name = "fuzz_calc.indx";
    const std::vector<uint8_t> file = indexfile(data, size);
    if (!writeinput(name, file.data(), file.size())) return 0;
    kvxinit();
    calculating = false;
    units::stophook = stopped;
    if (setjmp(stopjump) == 0) {
        for (const char* text : setup) run(text);
        if (mulcomp.bsindx(1, 1, 1) != 0) {
            calculating = true;
            run("fit");
        }
    }
    calculating = false;
    units::stophook = nullptr;
    return 0;
}
