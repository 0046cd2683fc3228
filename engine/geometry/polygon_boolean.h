#pragma once

#include "geometry/point.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace qel::geometry {

enum class BooleanOperation : int { union_ = 0, subtract = 1, intersect = 2, exclude = 3 };

// "union", "subtract", "intersect" or "exclude"; anything else is nothing.
std::optional<BooleanOperation> parse_boolean_operation(std::string_view name);

// The polygon boolean of two outlines. Every edge is split at its crossings with
// the other outline (parameters inside 1e-6 ... 1 - 1e-6, collinear overlaps at
// their ends, pieces under 1e-5 dropped); pieces are kept by coincidence with the
// other outline (ends within 1e-4) or by an even-odd test of their midpoint, then
// chained into rings by their start points (rounded to 5 decimals, else within
// 1e-4). Rings with at least three points and an area above 1e-4 are returned,
// in the order they were found. "exclude" is A - B followed by B - A.
Outline polygon_boolean(const Outline& a, const Outline& b, BooleanOperation op);

// The same, giving up (nothing) once the edges cross more than `max_crossings`
// times: crossings, not vertices, decide the work and memory, and two outlines
// of n edges each can cross n^2 times.
std::optional<Outline> polygon_boolean_bounded(const Outline& a, const Outline& b, BooleanOperation op,
                                               std::size_t max_crossings);

// What the C ABI allows: about 128 MB of crossings and the pieces they make.
inline constexpr std::size_t kMaxBooleanCrossings = std::size_t{1} << 22;

// The region the outline covers under the nonzero rule, as rings without inner
// edges: the outline is split at its own crossings and a piece is kept when the
// winding number is zero on exactly one of its sides. This is what removes the
// self-overlaps of a stroke outline, which a union of the outline with itself
// cannot do (every piece of A coincides with itself and would be kept). Gives
// up (nothing) past `max_crossings` crossings.
std::optional<Outline> union_nonzero(const Outline& outline,
                                     std::size_t max_crossings = kMaxBooleanCrossings);

} // namespace qel::geometry
