// The read-only name tables of the parameter vocabulary, the lookups on them,
// the initialiser of every store, and the change test of a parameter value.
#pragma once

#include <string>

#include "store/fchar.h"

struct lpnaa_tables {
    int kwval[6];          // 1..5
    int chglev[53];        // 1..52
    fchar<6> fpname[53];   // 1..52
    fchar<6> ipname[26];   // 1..25
    fchar<6> alias1[10];   // 1..9 spherical
    fchar<6> alias2[10];   // 1..9 axial
    fchar<10> formname[4]; // 1..3
    fchar<10> kwname[6];   // 1..5
};
extern const lpnaa_tables lpnaa;

// Name to parameter code (first lth characters of an upper-case name).
void ipfind(int& code, const std::string& name, int lth, int& level);
// Model keyword to its position 1..5, or -1.
int isfind(const std::string& keyword, int lth);
// Gives every store its defaults (start-up and RESET).
void kvxinit();
// Start-up values that RESET does not restore (called once, before kvxinit).
void kvxstart();
// True when the change from old to new is significant.
bool vchange(double newval, double oldval);
