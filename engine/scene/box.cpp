/*
 * Helpers for Box: NaN detection, and the mapping of a box's corners to saturated 32-bit cell or
 * tile indices.
 */
#include "scene/box.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::scene {

bool Box::has_nan() const {
    return std::isnan(min_x) || std::isnan(min_y) || std::isnan(max_x) || std::isnan(max_y);
}

std::int32_t floor_index(double v, double size) {
    // floor rounds toward negative infinity, so v = -1 with size 256 gives cell -1, not 0.
    const double f = std::floor(v / size);
    if (std::isnan(f))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Infinite sides and quotients beyond int32 clamp to the ends of the range here, which keeps
    // the cast below defined.
    if (f <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (f >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

IndexRange index_range(const Box& box, double size) {
    const std::int32_t ax = floor_index(box.min_x, size);
    const std::int32_t bx = floor_index(box.max_x, size);
    const std::int32_t ay = floor_index(box.min_y, size);
    const std::int32_t by = floor_index(box.max_y, size);
    // Taking the min and max of each axis orders the range even when the box's corners are
    // swapped.
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

} // namespace qel::scene
