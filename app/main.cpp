// KORVEX: two-dimensional pulsed ESR spectra of slow-motional spin probes.
#include <csignal>

#include <pmmintrin.h>
#include <xmmintrin.h>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"

int main() {
    // denormal results and inputs count as zero
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    // a terminal that has gone away, or a file grown past its size limit,
    // fails the write instead of ending the run: the log is kept to the end
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    blasinit();
    banner();
    title();
    kvxstart();
    kvxinit();
    notice();
    cmdloop();
    return 0;
}
