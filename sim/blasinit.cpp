// The thread count of the BLAS library, set once at start-up.
#include <cstdlib>

#include "sim/sim.h"

extern "C" void openblas_set_num_threads(int num_threads);

// The products are a few hundred rows square: threads gain nothing on an
// idle machine and take several times as long when the cores are shared with
// other work. A count the user gives OpenBLAS itself is kept.
void blasinit() {
    if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) openblas_set_num_threads(1);
}
