// Writing a spectrum of one data set in the spectrum-file layout, and for a
// one-row spectrum the derivative listing "cwspec".
#include <string>
#include <vector>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/units.h"

// Writes the axis headers, limits and values through unit 9, then for a one-row spectrum reuses
// that unit for a slope listing, so the first file must be closed before the second opens. Both
// files are replaced on each call.
void wrfit(const double* spectrum, int s, double& smin, double& smax, const fchar<40>& name) {
    const int n1 = expdat.npt1(s);
    const int n2 = expdat.npt2(s);
    const double dt1 = expdat.stept1(s);
    const double dt2 = expdat.stept2(s);
    const int np = n1 > 0 && n2 > 0 ? n1 * n2 : 0;

    // A passed smax of 1.0e-10 or more keeps both limits as given; residuals passes 0, so each
    // spectrum there gets its own maximum.
    if (smax < 1.0e-10) {
        for (int k = 0; k < np; ++k)
            if (spectrum[k] > smax) smax = spectrum[k];
        smin = 0.0;
    }

    if (!units::open(9, name.str(), units::mode::replace)) {
        fmt::write(6, "(13x,\"*** Error opening file '\",a,\"' for writing ***\")", {name.str()});
        return;
    }
    fchar<30> label;
    fmt::write(9, "(i10)", {0});
    label.set("f2 (MHz)");
    fmt::write(9, "(3i10,5x,a30)", {n2, 1, n2, label.full()});
    label.set("f1 (MHz)");
    fmt::write(9, "(3i10,5x,a30)", {n1, 1, n1, label.full()});
    // Each axis stops one step short of +500/dt: dt2 = 10 and n2 = 128 give -50 to 49.21875 in
    // steps of 0.78125.
    fmt::write(9, "(8e10.4)",
               {-500.0 / dt2, 1000.0 / (n2 * dt2), -500.0 / dt1, 1000.0 / (n1 * dt1), smin, smax});
    std::vector<fmt::arg> vals;
    vals.reserve(static_cast<std::size_t>(np));
    for (int k = 0; k < np; ++k) vals.emplace_back(spectrum[k]);
    fmt::write(9, "(8e10.4)", vals);
    units::close(9);

    if (n2 != 1) return;
    // one row: the values and their central differences
    if (!units::open(9, "cwspec", units::mode::replace)) {
        fmt::write(6, "(13x,\"*** Error opening file '\",a,\"' for writing ***\")", {"cwspec"});
        return;
    }
    std::vector<fmt::arg> rows;
    // The end points lack a neighbour, so n1 = 5 lists k = 2 to 4; slopes are per point, not per
    // MHz.
    for (int k = 2; k <= n1 - 1; ++k) {
        rows.emplace_back(k);
        rows.emplace_back(spectrum[k - 1]);
        rows.emplace_back((spectrum[k] - spectrum[k - 2]) * 0.5);
    }
    fmt::write(9, "(i10,2x,e10.4,2x,e10.4,/)", rows);
    units::close(9);
}
