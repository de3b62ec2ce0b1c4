// Conversions between the three forms of a magnetic or diffusion tensor:
// Cartesian (x, y, z), spherical (mean, axial, rhombic), axial (perp, -, par).
#pragma once

// Convert the three values t[0..2] of one tensor in place from form iform.
void tocart(double* t, int iform);
void tosphr(double* t, int iform);
void toaxil(double* t, int iform);
