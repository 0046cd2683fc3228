#pragma once

#include "geometry/point.h"

#include <cstddef>
#include <optional>
#include <span>

namespace qel::geometry {

// One cubic segment in absolute coordinates; a straight segment has its control
// points on its ends.
struct Cubic {
    Point p0, c1, c2, p3;

    Point at(double t) const;
    bool is_straight() const { return c1 == p0 && c2 == p3; }
};

// The segment from anchor a to anchor b: control points are the anchors plus
// their facing handles (absent handles give the anchor itself).
Cubic segment_between(const Anchor& a, const Anchor& b);

// The exact bounding box of a cubic, its extremes included (roots of the derivative).
Box cubic_bounds(const Cubic& c);

// The exact bounding box of all segments of a path: consecutive anchors of a
// sub-path, plus the closing segment of a sub-path whose last anchor closes.
// Empty input gives nothing.
std::optional<Box> path_bounds(std::span<const Anchor> anchors);

// Calls visit(from_index, to_index) for every segment of a path in order,
// the closing segments included when `include_closing` is set.
template <typename Visit>
void for_each_segment(std::span<const Anchor> anchors, bool include_closing, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const bool last_of_subpath = i + 1 == anchors.size() || anchors[i].close || anchors[i + 1].move_to;
        if (!last_of_subpath) {
            visit(i, i + 1);
            continue;
        }
        if (include_closing && anchors[i].close && i > start)
            visit(i, start);
        start = i + 1;
    }
}

// Result of splitting the segment a -> b at t: the handles a and b get towards
// each other and the new anchor between them.
struct SegmentSplit {
    std::optional<Point> a_out;
    Anchor middle;
    std::optional<Point> b_in;
};

// De Casteljau at t; a segment with both handles absent splits linearly, the new
// anchor without handles and the ends losing their facing handles.
SegmentSplit split_segment(const Anchor& a, const Anchor& b, double t);

// Nearest point of a path to p, searched only over segments between consecutive
// anchors (not the closing ones): straight segments by exact clamped projection,
// curved ones by the best of 16 samples at t = (i + 0.5) / 16.
struct NearestPoint {
    std::size_t segment = 0; // index of the segment's first anchor
    double t = 0;
    Point point;
    double distance = 0;
};
std::optional<NearestPoint> nearest_on_path(std::span<const Anchor> anchors, Point p);

// Bends the segment a -> b so that it passes through p at t, through the
// quadratic control point; returns false (nothing changed) when 2t(1-t) < 1e-9.
bool bend_segment(Anchor& a, Anchor& b, double t, Point p);

} // namespace qel::geometry
