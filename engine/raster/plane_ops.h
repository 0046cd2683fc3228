#pragma once

#include <cstdint>
#include <span>

namespace qel::raster {

// A radius past the plane's longer side changes nothing (the window already
// holds the whole line); this bound only keeps window sums inside 32 bits.
inline constexpr int kMaxPlaneRadius = 4096;

// Numeric values cross the WebAssembly boundary unchanged.
enum class PlaneStatus : int {
    ok = 0,
    invalid_dimensions = 1, // width or height below 1
    size_mismatch = 2,      // plane.size() != width * height
    invalid_radius = 3,     // radius outside [0, kMaxPlaneRadius] (or not a number)
    out_of_memory = 5,      // the scratch buffers could not be allocated
};

// The operations on alpha planes (one byte per pixel, rows of `width`, top row
// first) that the inner effects are built from. Each works in place, by rows
// and then by columns, at a cost independent of the radius; on any status other
// than ok the plane is untouched.

// Each pixel becomes the largest value in the (2r + 1) × (2r + 1) square
// centred on it; pixels outside the plane do not count.
[[nodiscard]] PlaneStatus dilate_plane(std::span<std::uint8_t> plane, int width, int height, int radius);

// 255 - Dilate(255 - P, r): the smallest value in the square, outside not counting.
[[nodiscard]] PlaneStatus erode_plane(std::span<std::uint8_t> plane, int width, int height, int radius);

// With r' = max(1, floor(radius + 0.5)): each sample becomes the larger of the
// mean of the 2r' + 1 samples ending at it and the mean of the 2r' + 1 samples
// starting at it, each window cut at the plane's edge and averaged over the
// samples it still holds, rounded as floor(mean + 0.5).
[[nodiscard]] PlaneStatus soften_plane(std::span<std::uint8_t> plane, int width, int height, double radius);

namespace plane_detail {

// Soften's rounded mean, floor((2 sum + count) / (2 count)), in single
// precision so a row of them vectorises, given 1 / (2 count) as a float. Exact
// for every sum up to 255 × count and count up to 8193 (2 kMaxPlaneRadius + 1):
// 2 sum + count + 1/2 stays below 2^23 and is held exactly, the quotient lies
// at least 1 / (4 count) from the nearest whole number, and the two roundings
// (of the reciprocal and of the product) move a quotient below 256 by at most
// 255.5 × 2^-23, which is less.
inline float half_reciprocal(int count) {
    return 1.0f / static_cast<float>(2 * count);
}
inline std::uint8_t rounded_mean(std::int32_t sum, std::int32_t count, float half_reciprocal) {
    return static_cast<std::uint8_t>(
        static_cast<std::int32_t>((static_cast<float>(2 * sum + count) + 0.5f) * half_reciprocal));
}

} // namespace plane_detail

} // namespace qel::raster
