// One command line from arbitrary bytes, against fresh stores: first the
// tokenizer takes every token off a copy, reading numbers and indices on the
// way; then the line is carried out as a command. Words that end the
// program, wait for the terminal, or create files named by the input are
// left out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "interp/interp.h"
#include "sim/sim.h"
#include "store/names.h"
#include "stopjump.h"

namespace {
const char* const skipped[] = {"QUIT", "EXIT", "READ", "CALL", "HELP", "LOG", "DEBUG", "PARMS"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // one BLAS thread, as the program sets at its start
    static const bool once = (blasinit(), true);
    (void)once;
    std::string text(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    kvxinit();
    line80 line;
    line.set(text);
    line80 command = line;
    // the index reader first, as handlers call it after a name
    line80 copy = line;
    int ixs = 0, ixt = 0;
    indtkn(copy, ixs, ixt);
    std::string token;
    int lth = 0;
    for (int guard = 0; guard < 100; ++guard) {
        gettkn(line, token, lth, guard % 2 ? 6 : 40);
        if (lth == 0) break;
        double v = 0.0;
        int iv = 0;
        ftoken(token, lth, v);
        itoken(token, lth, iv);
        touppr(token, lth);
        if (guard == 3) ungett(token, lth, line);
    }

    line80 first = command;
    gettkn(first, token, lth);
    touppr(token, lth);
    for (const char* word : skipped)
        if (token == word) return 0;
    // a command may end the program on purpose (a basis index file that
    // cannot be read): the harness survives that
    units::stophook = jumpback;
    if (setjmp(stopjump) == 0) docmd(command);
    units::stophook = nullptr;
    return 0;
}
