#pragma once

#include "geometry/point.h"

#include <vector>

namespace qel::geometry {

// Turns polygon contours (a boolean's or a stroke's result) into a smooth pen
// path: each contour starts at its sharpest corner, is simplified with tolerance
// 0.35, keeps corners where an edge is shorter than 1e-6 or the turn's cosine is
// at most cos 38 degrees or at least 0.9995, and gets auto-smooth handles
// elsewhere (none towards a corner). Each contour's last anchor closes; contours
// left with fewer than three points are dropped.
std::vector<Anchor> contours_to_anchors(const Outline& contours);

// Corner anchors for every point, each contour's last anchor closing.
std::vector<Anchor> contours_to_corner_anchors(const Outline& contours);

} // namespace qel::geometry
