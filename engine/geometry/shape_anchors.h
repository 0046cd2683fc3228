#pragma once

#include "geometry/point.h"

#include <numbers>
#include <span>
#include <vector>

namespace qel::geometry {

// Handle factor of a cubic quarter circle: 4 / 3 * (sqrt 2 - 1).
inline constexpr double kKappa = 4.0 / 3.0 * (std::numbers::sqrt2 - 1);

// Four smooth anchors on the ellipse inscribed in the box, starting at the right
// and running clockwise on the page; the last closes.
std::vector<Anchor> ellipse_anchors(double width, double height);

struct CornerRadii {
    double top_left = 0;
    double top_right = 0;
    double bottom_right = 0;
    double bottom_left = 0;
};

// A rectangle clockwise from the top-left; without radii four corner anchors,
// otherwise two anchors with quarter-circle handles per rounded corner. Radii
// that are negative or not finite count as 0, and each is limited to half the
// shorter side so that rounded corners cannot cross.
std::vector<Anchor> rectangle_anchors(double width, double height, CornerRadii radii);

// A polygon, star, line or arrow: its points as anchors without handles; the
// last closes when `closed`.
std::vector<Anchor> polyline_anchors(std::span<const Point> points, bool closed);

} // namespace qel::geometry
