// A basis index file from arbitrary bytes, read by the BASIS command and, when
// it is accepted, followed by one small calculation through FIT (nothing
// varied, no data): a tilted director, an orienting potential and an
// experiment through the diagonal space, so that every label reaches the
// starting vectors, both matrix builders and the solver. A read error may end
// the program; once the set is accepted, nothing may.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "interp/interp.h"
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

void run(const char* text) {
    line80 line;
    line.set(text);
    docmd(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = "fuzz_calc.indx";
    if (!writeinput(name, data, size)) return 0;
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
