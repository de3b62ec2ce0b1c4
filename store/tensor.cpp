// Conversions between the tensor forms; a conversion to the axial form of a
// tensor that is not axial keeps the mean of x and y and says so.
#include <cmath>

#include "store/fmt.h"
#include "store/stores.h"
#include "store/tensor.h"

// (x, y, z) from spherical or axial values; anything else is read as Cartesian.
void tocart(double* t, int iform) {
    if (iform == 2) {
        double m = t[0], u = t[1], w = t[2];
        t[0] = m - u / 3.0 + w / 2.0;
        t[1] = m - u / 3.0 - w / 2.0;
        t[2] = m + 2.0 * u / 3.0;
    } else if (iform == 3) {
        double p = t[0], l = t[2];
        t[0] = p;
        t[1] = p;
        t[2] = l;
    }
}

void tosphr(double* t, int iform) {
    if (iform == 2) return;
    tocart(t, iform);
    double x = t[0], y = t[1], z = t[2];
    t[0] = (x + y + z) / 3.0;
    t[1] = z - (x + y) / 2.0;
    t[2] = x - y;
}

void toaxil(double* t, int iform) {
    if (iform == 3) return;
    tocart(t, iform);
    double x = t[0], y = t[1], z = t[2];
    if (std::fabs(x - y) > RNDOFF)
        fmt::listw(stdio.outunit, {"caution ", "information lost, tensor was not axial before conversion"});
    t[0] = (x + y) / 2.0;
    t[1] = 0.0;
    t[2] = z;
}
