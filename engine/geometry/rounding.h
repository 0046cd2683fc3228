#pragma once

#include <cmath>

namespace qel::geometry {

// Rounds exactly as JavaScript's Math.round: halves go towards +infinity, and
// values just below a half (0.49999999999999994) stay below, which floor(x + 0.5)
// would get wrong. Every rounding the UI must reproduce goes through here.
inline double js_round(double x) {
    if (!std::isfinite(x))
        return x;
    const double down = std::floor(x);
    const double r = (x - down >= 0.5) ? down + 1 : down;
    // Math.round keeps the sign of zero for inputs in [-0.5, -0].
    return (r == 0 && std::signbit(x)) ? -0.0 : r;
}

// Math.round(x * 10^decimals) / 10^decimals, with -0 written as 0.
inline double round_to_decimals(double x, int decimals) {
    // A table rather than pow keeps the scale exact whatever the C library does.
    constexpr double scales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double scale = scales[decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals)];
    const double r = js_round(x * scale) / scale;
    return r == 0 ? 0.0 : r;
}

} // namespace qel::geometry
