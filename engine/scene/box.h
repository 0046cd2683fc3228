#pragma once

// Axis-aligned boxes in document units and the integer ranges of grid cells or
// render tiles they cover.

#include <cstdint>

namespace qel::scene {

struct Box {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;

    bool has_nan() const;
    // Boundaries count: a box touching q only along an edge or at a corner overlaps it.
    bool overlaps(const Box& q) const {
        return min_x <= q.max_x && max_x >= q.min_x && min_y <= q.max_y && max_y >= q.min_y;
    }
};

// An inclusive rectangle of cell or tile indices, always ordered (x0 <= x1,
// y0 <= y1), so that a box stored with its corners swapped is still filed
// under every cell a query meeting it can reach.
struct IndexRange {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;

    std::int64_t columns() const { return std::int64_t{x1} - x0 + 1; }
    std::int64_t rows() const { return std::int64_t{y1} - y0 + 1; }
    bool operator==(const IndexRange&) const = default;
};

// floor(v / size) as a 32-bit index, saturating at the ends of the range; NaN
// has no cell and is read as 0 (a box with a NaN side never overlaps anything,
// so where it is filed does not change any answer).
std::int32_t floor_index(double v, double size);

// The cells or tiles of `size` units that `box` touches.
IndexRange index_range(const Box& box, double size);

} // namespace qel::scene
