// A spectrum file from arbitrary bytes: the first two bytes choose the
// series settings of the data set (points per axis, experiment type and
// combination), the rest is the file, read onto the calculation grid.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fit/fit.h"
#include "sim/sim.h"
#include "store/names.h"
#include "inputfile.h"
#include "stopjump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // one BLAS thread, as the program sets at its start
    static const bool once = (blasinit(), true);
    (void)once;
    if (size < 2) return 0;
    const int npt1 = 1 << (data[0] & 7);         // 1..128
    const int npt2 = 1 << ((data[0] >> 3) & 7);  // 1..128
    const int iexp = data[1] % 7 - 1;            // -1..5
    const int icomb = (data[1] >> 4) % 3;
    const char* name = "fuzz_data.spc";
    if (!writeinput(name, data + 2, size - 2)) return 0;
    // a pause answers itself from a line that lets the reader go on
    static char answer[] = "\n\n\n\n\n\n\n\n";
    std::FILE* oldin = stdin;
    stdin = fmemopen(answer, sizeof answer - 1, "r");
    kvxinit();
    fchar<40> fname;
    fname.set(name);
    double fmax = 0.0;
    units::stophook = jumpback;
    if (setjmp(stopjump) == 0) {
        getdat(fname, npt1, npt2, iexp, icomb, 2.0, 2.0, fmax, &expdat.datbuf(1), &expdat.cwdata(1),
               wkspcm.xabsc.data(), reinterpret_cast<double*>(wkspcm.tdiag.data()),
               reinterpret_cast<double*>(wkspcm.toffd.data()), reinterpret_cast<double*>(wkspcm.cgt.data()),
               reinterpret_cast<double*>(wkspcm.lanvec.data()), reinterpret_cast<double*>(wkspcm.zprod.data()), 0);
    }
    units::stophook = nullptr;
    units::close(9);
    std::fclose(stdin);
    stdin = oldin;
    return 0;
}
