// A basis index file from arbitrary bytes, read into basis set 1 with the
// default truncation limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "inputfile.h"
#include "stopjump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // one BLAS thread, as the program sets at its start
    static const bool once = (blasinit(), true);
    (void)once;
    const char* name = "fuzz_basis.indx";
    if (!writeinput(name, data, size)) return 0;
    kvxinit();
    for (int k = 1; k <= MXFPRM; ++k) eprprm.cfval(k) = parms.prmval(k, 1, 1);
    for (int k = 1; k <= MXIPRM; ++k) eprprm.cival(k) = parms.iprval(k, 1, 1);
    mulcomp.nbasis = 1;
    fchar<40> ixname;
    ixname.set(name);
    units::stophook = jumpback;
    if (setjmp(stopjump) == 0) {
        int result = 0;
        fbasis(ixname, 0, result);
    }
    units::stophook = nullptr;
    return 0;
}
