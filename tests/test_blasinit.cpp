// The BLAS thread count set at start-up: one thread, unless the user has
// given OpenBLAS a count of its own through OPENBLAS_NUM_THREADS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "sim/sim.h"

extern "C" int openblas_get_num_threads(void);
extern "C" void openblas_set_num_threads(int num_threads);

TEST(Blasinit, OneThreadUnlessTheUserGaveACount) {
    const char* given = std::getenv("OPENBLAS_NUM_THREADS");
    const std::optional<std::string> saved = given ? std::optional<std::string>(given) : std::nullopt;
    const int before = openblas_get_num_threads();

    // the library caps a count at its own limit, so compare with what it took
    openblas_set_num_threads(3);
    const int three = openblas_get_num_threads();
    unsetenv("OPENBLAS_NUM_THREADS");
    blasinit();
    EXPECT_EQ(openblas_get_num_threads(), 1);

    openblas_set_num_threads(3);
    setenv("OPENBLAS_NUM_THREADS", "3", 1);
    blasinit();
    EXPECT_EQ(openblas_get_num_threads(), three);

    if (saved)
        setenv("OPENBLAS_NUM_THREADS", saved->c_str(), 1);
    else
        unsetenv("OPENBLAS_NUM_THREADS");
    openblas_set_num_threads(before);
}
