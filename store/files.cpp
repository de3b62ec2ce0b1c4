// The file names of a run, derived from the run name (LOG) and from the name
// of the data set being read or written.
#include <string>

#include "store/files.h"
#include "store/stores.h"

namespace {

// Cuts the first 30 characters of a name to its root (up to the first '.'
// or blank, at most 29 characters; "noname" when empty) and rewrites them
// to the root followed by blanks.
template <int N>
std::string root(fchar<N>& name) {
    static_assert(N >= 30);
    std::string r;
    if (name.c[0] != '.' && name.c[0] != ' ') {
        int end = 29;
        for (int i = 1; i < 30; ++i) {
            if (name.c[i] == '.' || name.c[i] == ' ') {
                end = i;
                break;
            }
        }
        r.assign(name.c, static_cast<std::size_t>(end));
    }
    if (r.empty()) r = "noname";
    for (int i = 0; i < 30; ++i) name.c[i] = i < static_cast<int>(r.size()) ? r[i] : ' ';
    return r;
}

}  // namespace

void setfil(fchar<40>& name) {
    std::string r = root(name);
    kvxnam.parfil.set(r + ".par");
    kvxnam.logfil.set(r + ".log");
    kvxnam.debfil.set(r + ".deb");
    kvxnam.trcfil.set(r + ".trc");
    kvxnam.ndxfil.set(r + ".indx");
    kvxnam.lroot = static_cast<int>(r.size()) + 4;
}

void setdat(fchar<30>& name) {
    std::string r = root(name);
    kvxnam.spcfil.set(r + ".spc");
    kvxnam.nspfil.set(r + ".nsp");
    kvxnam.fitfil.set(r + ".fit");
    kvxnam.ldroot = static_cast<int>(r.size()) + 4;
}
