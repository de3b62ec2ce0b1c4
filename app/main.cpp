// KORVEX: two-dimensional pulsed ESR spectra of slow-motional spin probes.
#include <pmmintrin.h>
#include <xmmintrin.h>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"

int main() {
    // denormal results and inputs count as zero
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    blasinit();
    banner();
    title();
    kvxstart();
    kvxinit();
    notice();
    cmdloop();
    return 0;
}
