// Lets a harness survive the routines that end the program on bad input:
// the stop hook jumps back to the harness instead of exiting.
#pragma once

#include <csetjmp>

#include "store/units.h"

inline std::jmp_buf stopjump;

inline void jumpback() { std::longjmp(stopjump, 1); }
