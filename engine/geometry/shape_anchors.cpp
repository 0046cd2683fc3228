/*
 * Turns shape parameters into anchor lists in drawing order. Ellipses and rectangles always end
 * with a closing anchor; polylines close only when asked. Curved parts carry handles kKappa times
 * the radius long along the tangent, so the segment between two anchors approximates a quarter of
 * an ellipse or circle. Rectangles are the one case whose anchor count varies: four plus one per
 * rounded corner.
 */
#include "geometry/shape_anchors.h"

#include <algorithm>
#include <cmath>

namespace qel::geometry {

namespace {
// A sharp point with no handles that does not close.
Anchor anchor(double x, double y) {
    return Anchor{x, y, std::nullopt, std::nullopt, false, false};
}
} // namespace

std::vector<Anchor> ellipse_anchors(double width, double height) {
    const double a = width / 2;
    const double b = height / 2;
    // Handle lengths are per axis, so a wide box gets longer horizontal handles; for 80 x 40, ka
    // is about 22.1 and kb about 11.0.
    const double ka = kKappa * a;
    const double kb = kKappa * b;
    std::vector<Anchor> out{
        Anchor{width, b, Point{0, -kb}, Point{0, kb}, false, false},
        Anchor{a, height, Point{ka, 0}, Point{-ka, 0}, false, false},
        Anchor{0, b, Point{0, kb}, Point{0, -kb}, false, false},
        Anchor{a, 0, Point{-ka, 0}, Point{ka, 0}, true, false},
    };
    return out;
}

std::vector<Anchor> rectangle_anchors(double width, double height, CornerRadii radii) {
    // A negative size gives a limit of 0, which turns every radius off and yields the plain
    // four-corner rectangle.
    const double limit = std::max(0.0, std::min(width, height) / 2);
    // NaN, infinities and non-positive radii become 0, and a radius of 50 on a 100 x 20 box
    // becomes 10.
    auto clean = [limit](double r) { return std::isfinite(r) && r > 0 ? std::min(r, limit) : 0.0; };
    const double tl = clean(radii.top_left);
    const double tr = clean(radii.top_right);
    const double br = clean(radii.bottom_right);
    const double bl = clean(radii.bottom_left);
    std::vector<Anchor> out;
    if (tl == 0 && tr == 0 && br == 0 && bl == 0) {
        out = {anchor(0, 0), anchor(width, 0), anchor(width, height), anchor(0, height)};
        out.back().close = true;
        return out;
    }
    const double k = kKappa;
    // The top-left arc is split: its end (tl, 0) opens the path here, and its start (0, tl) is
    // appended last, so the closing segment from last to first draws that arc.
    if (tl > 0)
        out.push_back(Anchor{tl, 0, Point{-k * tl, 0}, std::nullopt, false, false});
    else
        out.push_back(anchor(0, 0));
    if (tr > 0) {
        out.push_back(Anchor{width - tr, 0, std::nullopt, Point{k * tr, 0}, false, false});
        out.push_back(Anchor{width, tr, Point{0, -k * tr}, std::nullopt, false, false});
    } else {
        out.push_back(anchor(width, 0));
    }
    if (br > 0) {
        out.push_back(Anchor{width, height - br, std::nullopt, Point{0, k * br}, false, false});
        out.push_back(Anchor{width - br, height, Point{k * br, 0}, std::nullopt, false, false});
    } else {
        out.push_back(anchor(width, height));
    }
    if (bl > 0) {
        out.push_back(Anchor{bl, height, std::nullopt, Point{-k * bl, 0}, false, false});
        out.push_back(Anchor{0, height - bl, Point{0, k * bl}, std::nullopt, false, false});
    } else {
        out.push_back(anchor(0, height));
    }
    if (tl > 0)
        out.push_back(Anchor{0, tl, std::nullopt, Point{0, -k * tl}, false, false});
    out.back().close = true;
    return out;
}

std::vector<Anchor> polyline_anchors(std::span<const Point> points, bool closed) {
    std::vector<Anchor> out;
    out.reserve(points.size());
    for (Point p : points)
        out.push_back(anchor(p.x, p.y));
    // The guard keeps back() off an empty vector, so an empty closed polyline stays empty.
    if (closed && !out.empty())
        out.back().close = true;
    return out;
}

} // namespace qel::geometry
