/*
 * Turns polygon contours into closed pen paths. For each contour with at least three points, the
 * point with the sharpest turn becomes the start, the contour is simplified, and each remaining
 * point is marked as a corner or a smooth point. Smooth points get auto-smooth handles, with any
 * handle that points towards a corner removed. All contours go into one anchor list, each ending
 * in an anchor with `close` set. contours_to_corner_anchors skips the analysis and copies every
 * point as a corner anchor.
 */
#include "geometry/contour_anchors.h"

#include "geometry/anchor_ops.h"
#include "geometry/angles.h"

#include <cmath>
#include <numbers>

namespace qel::geometry {

namespace {

// Cosine of the turn at b between edges a->b and b->c; nothing for short edges.
std::optional<double> turn_cosine(Point a, Point b, Point c) {
    const Point u = b - a;
    const Point v = c - b;
    const double lu = length(u);
    const double lv = length(v);
    if (lu < 1e-6 || lv < 1e-6)
        return std::nullopt;
    return dot(u, v) / (lu * lv);
}

} // namespace

std::vector<Anchor> contours_to_anchors(const Outline& contours) {
    static const double kSharp = sin_cos_degrees(38).cos;
    std::vector<Anchor> out;
    std::vector<Point> ring;
    std::vector<char> corner;
    for (const Contour& c : contours) {
        const std::size_t n = c.size();
        if (n < 3)
            continue;
        std::size_t start = 0;
        // 2 is above any cosine, so the first vertex with a measurable turn is taken. The strict <
        // keeps the earliest vertex on a tie. If every edge is shorter than 1e-6, the start stays
        // at 0.
        double sharpest = 2;
        for (std::size_t i = 0; i < n; ++i) {
            const auto cosine = turn_cosine(c[(i + n - 1) % n], c[i], c[(i + 1) % n]);
            if (cosine && *cosine < sharpest) {
                sharpest = *cosine;
                start = i;
            }
        }
        ring.clear();
        // k runs to n so the start point appears at both ends of the ring. Douglas-Peucker always
        // keeps both ends, so the sharpest corner survives simplification.
        for (std::size_t k = 0; k <= n; ++k)
            ring.push_back(c[(start + k) % n]);
        std::vector<Point> pts = douglas_peucker(ring, 0.35);
        // Drops the repeated start point so the ring is open again, with m distinct points.
        pts.pop_back();
        const std::size_t m = pts.size();
        if (m < 3)
            continue;
        corner.assign(m, 0);
        for (std::size_t i = 0; i < m; ++i) {
            const auto cosine = turn_cosine(pts[(i + m - 1) % m], pts[i], pts[(i + 1) % m]);
            // Points that turn by 38 degrees or more, points on a degenerate edge, and points that
            // are nearly straight (cosine at or above 0.9995) all stay plain corners with no
            // handles.
            corner[i] = !cosine || *cosine <= kSharp || *cosine >= 0.9995;
        }
        const std::size_t first = out.size();
        for (Point p : pts)
            out.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
        for (std::size_t i = 0; i < m; ++i) {
            if (corner[i])
                continue;
            const std::size_t prev = (i + m - 1) % m;
            const std::size_t next = (i + 1) % m;
            Anchor& a = out[first + i];
            const Anchor p = out[first + prev];
            const Anchor q = out[first + next];
            auto_smooth_anchor(a, &p, &q);
            // Dropping the handle on the side facing a corner keeps that side of the segment
            // tangent to the straight line into the corner.
            if (corner[prev])
                a.in.reset();
            if (corner[next])
                a.out.reset();
        }
        out.back().close = true;
    }
    return out;
}

std::vector<Anchor> contours_to_corner_anchors(const Outline& contours) {
    std::vector<Anchor> out;
    for (const Contour& c : contours) {
        if (c.empty())
            continue;
        for (Point p : c)
            out.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
        out.back().close = true;
    }
    return out;
}

} // namespace qel::geometry
