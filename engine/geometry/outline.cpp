/*
 * Turns a path's anchors into polygon contours. outline_from_anchors cuts the anchors into
 * sub-paths and flattens each sub-path's cubics into one reused scratch contour. finish_contour
 * then cleans that contour and appends it with positive signed area.
 */
#include "geometry/outline.h"

#include "geometry/curve.h"

#include <algorithm>
#include <cmath>

namespace qel::geometry {

namespace {

// The largest distance a control point may lie from the chord, in page units.
constexpr double kFlatness = 0.25;
// Caps the recursion, so one segment yields at most 2^10 = 1024 points.
constexpr int kMaxDepth = 10;

bool is_flat(const Cubic& c) {
    const Point chord = c.p3 - c.p0;
    const double len2 = dot(chord, chord);
    for (Point control : {c.c1, c.c2}) {
        const Point v = control - c.p0;
        // When start and end coincide, only each control point's distance from them counts.
        if (len2 == 0) {
            if (length(v) > kFlatness)
                return false;
            continue;
        }
        const double t = dot(v, chord) / len2;
        const double dist = std::abs(cross(chord, v)) / std::sqrt(len2);
        // A control point projecting more than 5% past either end means the curve overshoots, so
        // the curve is not flat.
        if (dist > kFlatness || t < -0.05 || t > 1.05)
            return false;
    }
    return true;
}

// Appends the points after c.p0 up to and including c.p3.
void flatten_into(const Cubic& c, int depth, Contour& out) {
    if (depth >= kMaxDepth || is_flat(c)) {
        out.push_back(c.p3);
        return;
    }
    auto mid = [](Point a, Point b) { return (a + b) * 0.5; };
    const Point ab = mid(c.p0, c.c1);
    const Point bc = mid(c.c1, c.c2);
    const Point cd = mid(c.c2, c.p3);
    const Point abc = mid(ab, bc);
    const Point bcd = mid(bc, cd);
    // De Casteljau split at t = 0.5: m lies on the curve, and the halves share it.
    const Point m = mid(abc, bcd);
    flatten_into({c.p0, ab, abc, m}, depth + 1, out);
    flatten_into({m, bcd, cd, c.p3}, depth + 1, out);
}

void finish_contour(Contour& raw, Outline& out) {
    Contour c;
    c.reserve(raw.size());
    for (Point p : raw)
        if (c.empty() || distance(p, c.back()) > 1e-6)
            c.push_back(p);
    // Closing points that repeat the start are dropped, since the edge back to the first point is
    // implied.
    while (c.size() > 1 && distance(c.back(), c.front()) <= 1e-6)
        c.pop_back();
    if (c.size() < 3)
        return;
    if (signed_area(c) < 0)
        std::reverse(c.begin(), c.end());
    out.push_back(std::move(c));
}

} // namespace

void normalise_orientation(Outline& outline) {
    for (Contour& c : outline)
        if (signed_area(c) < 0)
            std::reverse(c.begin(), c.end());
}

Outline outline_from_anchors(std::span<const Anchor> anchors) {
    Outline out;
    Contour raw;
    std::size_t start = 0;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // A sub-path ends at the last anchor, at a close anchor, or before a move_to; the
        // short-circuit keeps i + 1 in range.
        const bool last = i + 1 == anchors.size() || anchors[i].close || anchors[i + 1].move_to;
        if (!last)
            continue;
        // A lone anchor has no segment, so it gives no contour.
        if (i > start) {
            raw.clear();
            raw.push_back(anchors[start].position());
            for (std::size_t k = start; k < i; ++k)
                flatten_into(segment_between(anchors[k], anchors[k + 1]), 0, raw);
            // A closed sub-path's closing segment may be curved; an open one is
            // closed by the straight edge every contour implies.
            if (anchors[i].close)
                flatten_into(segment_between(anchors[i], anchors[start]), 0, raw);
            finish_contour(raw, out);
        }
        start = i + 1;
    }
    return out;
}

} // namespace qel::geometry
