#include "interp/interp.h"

// placeholder until the command loop lands
void cmdloop() {}
