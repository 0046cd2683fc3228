#pragma once

#include "geometry/point.h"

#include <span>

namespace qel::geometry {

// Contours of a path for booleans, from anchors already in page space. Sub-paths
// split at `move_to` and after `close`; each with at least two anchors becomes a
// contour whose curves are flattened by recursive halving (flatness 0.25, at most
// depth 10). Points within 1e-6 of the previous one, and trailing points within
// 1e-6 of the first, are dropped; contours are turned to positive signed area and
// kept with at least three points.
Outline outline_from_anchors(std::span<const Anchor> page_anchors);

// Reverses contours whose signed area is negative.
void normalise_orientation(Outline& outline);

} // namespace qel::geometry
