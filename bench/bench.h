// The benchmark tables go to their own unit, on the real standard output;
// the program's own messages (unit 6) are sent to /dev/null meanwhile.
#pragma once

#include <cstdio>

#include "store/units.h"

constexpr int TABLE = 2;

inline std::FILE* tablef() { return units::file(TABLE); }
