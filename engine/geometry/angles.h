#pragma once

namespace qel::geometry {

// Sine and cosine of an angle in degrees from additions and multiplications
// alone. The C libraries of the native and WebAssembly builds round their own
// sin, cos and tan differently in the last bit for some arguments, which would
// make the two builds place rotated shapes one ulp apart; these give the same
// bits everywhere (to within about one ulp of the true value).
struct SinCos {
    double sin;
    double cos;
};
SinCos sin_cos_degrees(double degrees);
double tan_degrees(double degrees);

} // namespace qel::geometry
