#pragma once

#include "geometry/anchor_ops.h"
#include "geometry/point.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qel::geometry {

// Why an outset or inset was refused; the names are the texts the editor shows.
enum class OffsetError : int {
    open_path = 1,
    too_few_anchors = 2,
    invalid_distance = 3,
    folded = 4,
    not_path = 5,
    transformed = 6,
};

std::string_view offset_error_name(OffsetError error); // "OPEN_PATH", ...

struct OffsetResult {
    std::optional<OffsetError> error;
    // Corner anchors in the node's scaled local coordinates, the last closing.
    std::vector<Anchor> anchors;
};

inline constexpr double kOffsetMiterLimit = 4;

// Outset (positive distance) or inset (negative) of a closed path whose anchors
// are already scaled by the base scaling: flattened with 16 samples per curved
// segment, moved along mitred normals (bevelled past the miter limit), checked
// for folds, closed and simplified with tolerance 0.2.
OffsetResult offset_anchors(std::span<const Anchor> scaled, double distance);

// The same for a node's stored anchors: an untransformed path with points only.
OffsetResult offset_path(std::span<const Anchor> anchors, const NodeFrame& frame, double distance);

// The closed polygon the offset works on: start points of every segment (the
// closing one included) and 16 samples of curved ones, points within 1e-9 of
// their predecessor and trailing points equal to the first dropped.
std::vector<Point> flatten_for_offset(std::span<const Anchor> scaled);

} // namespace qel::geometry
