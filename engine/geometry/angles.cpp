#include "geometry/angles.h"

#include <cmath>
#include <numbers>

namespace qel::geometry {

namespace {

// Taylor series on [-pi/4, pi/4]; the first term left out is below 1e-21.
SinCos sin_cos_small(double x) {
    const double x2 = x * x;
    double s = 1.0 / 121645100408832000.0; // 1/19!
    s = 1.0 / 355687428096000.0 - x2 * s;  // 1/17!
    s = 1.0 / 1307674368000.0 - x2 * s;    // 1/15!
    s = 1.0 / 6227020800.0 - x2 * s;       // 1/13!
    s = 1.0 / 39916800.0 - x2 * s;         // 1/11!
    s = 1.0 / 362880.0 - x2 * s;           // 1/9!
    s = 1.0 / 5040.0 - x2 * s;             // 1/7!
    s = 1.0 / 120.0 - x2 * s;              // 1/5!
    s = 1.0 / 6.0 - x2 * s;                // 1/3!
    s = x - x * x2 * s;
    double c = 1.0 / 2432902008176640000.0; // 1/20!
    c = 1.0 / 6402373705728000.0 - x2 * c;  // 1/18!
    c = 1.0 / 20922789888000.0 - x2 * c;    // 1/16!
    c = 1.0 / 87178291200.0 - x2 * c;       // 1/14!
    c = 1.0 / 479001600.0 - x2 * c;         // 1/12!
    c = 1.0 / 3628800.0 - x2 * c;           // 1/10!
    c = 1.0 / 40320.0 - x2 * c;             // 1/8!
    c = 1.0 / 720.0 - x2 * c;               // 1/6!
    c = 1.0 / 24.0 - x2 * c;                // 1/4!
    c = 0.5 - x2 * c;
    c = 1 - x2 * c;
    return {s, c};
}

} // namespace

SinCos sin_cos_degrees(double degrees) {
    if (!std::isfinite(degrees))
        return {NAN, NAN};
    // fmod is exact, so whole turns vanish without error; the quarter turns are
    // then taken off exactly too (the operands are within a factor of two).
    const double r = std::fmod(degrees, 360.0);
    const double quarter = std::floor(r / 90 + 0.5);
    const double rest = r - quarter * 90; // in [-45, 45]
    const SinCos v = sin_cos_small(rest * (std::numbers::pi / 180));
    switch (((static_cast<int>(quarter) % 4) + 4) % 4) {
    case 0:
        return v;
    case 1:
        return {v.cos, -v.sin};
    case 2:
        return {-v.sin, -v.cos};
    default:
        return {-v.cos, v.sin};
    }
}

double tan_degrees(double degrees) {
    const SinCos v = sin_cos_degrees(degrees);
    return v.sin / v.cos;
}

} // namespace qel::geometry
