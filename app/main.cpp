// KORVEX: two-dimensional pulsed ESR spectra of slow-motional spin probes.
#include <xmmintrin.h>
#include <pmmintrin.h>

#include "interp/interp.h"
#include "store/names.h"
#include "store/units.h"

int main() {
    // denormal results and inputs count as zero
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    cmdloop();
    return 0;
}
