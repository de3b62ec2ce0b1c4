// The file names of a run, derived from the run name and from the name of the
// data set being read or written.
#pragma once

#include "store/fchar.h"

// Derives parfil, logfil, debfil, trcfil, ndxfil and lroot; rewrites the name to its root.
void setfil(fchar<40>& name);
// Derives spcfil, nspfil, fitfil and ldroot; rewrites the name to its root.
void setdat(fchar<30>& name);
