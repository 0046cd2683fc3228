/*
 * Computes an outset or inset of a closed path as a polygon of corner anchors. offset_path refuses
 * empty or transformed nodes, scales the stored anchors by the frame and hands them to
 * offset_anchors. offset_anchors checks the distance, the anchor count and closure, then flattens
 * the path through flatten_for_offset. It shifts each edge along a normal oriented outward, joins
 * corners by miter or bevel, refuses folded results and simplifies the ring with Douglas-Peucker.
 * offset_error_name turns a refusal into the text shown to the user.
 */
#include "geometry/offset.h"

#include "geometry/anchor_ops.h"
#include "geometry/curve.h"

#include <cmath>

namespace qel::geometry {

std::string_view offset_error_name(OffsetError error) {
    switch (error) {
    case OffsetError::open_path:
        return "OPEN_PATH";
    case OffsetError::too_few_anchors:
        return "TOO_FEW_ANCHORS";
    case OffsetError::invalid_distance:
        return "INVALID_DISTANCE";
    case OffsetError::folded:
        return "FOLDED";
    case OffsetError::not_path:
        return "NOT_PATH";
    case OffsetError::transformed:
        return "TRANSFORMED";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::vector<Point> flatten_for_offset(std::span<const Anchor> a) {
    std::vector<Point> raw;
    const std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Anchor& from = a[i];
        // The modulo wraps the last anchor back to the first, so the closing segment is flattened
        // too.
        const Anchor& to = a[(i + 1) % n];
        raw.push_back(from.position());
        if (is_zero_handle(from.out) && is_zero_handle(to.in))
            continue;
        const Cubic c = segment_between(from, to);
        // Adds 15 interior samples, s/16 for s = 1..15. The end point arrives as the next
        // segment's start.
        for (int s = 1; s < 16; ++s)
            raw.push_back(c.at(s / 16.0));
    }
    std::vector<Point> out;
    out.reserve(raw.size());
    for (Point p : raw)
        if (out.empty() || distance(p, out.back()) > 1e-9)
            out.push_back(p);
    // Drops trailing copies of the first point so the polygon is not closed twice.
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    return out;
}

OffsetResult offset_anchors(std::span<const Anchor> scaled, double dist) {
    if (!std::isfinite(dist) || std::abs(dist) < 1e-9)
        return {OffsetError::invalid_distance, {}};
    if (scaled.size() < 3)
        return {OffsetError::too_few_anchors, {}};
    if (!scaled.back().close)
        return {OffsetError::open_path, {}};
    const std::vector<Point> pts = flatten_for_offset(scaled);
    const std::size_t n = pts.size();
    if (n < 3)
        return {OffsetError::too_few_anchors, {}};
    double area = 0;
    // The shoelace sum gives twice the signed area. flip orients every normal outward for either
    // winding, so a positive distance always grows the shape.
    for (std::size_t i = 0; i < n; ++i)
        area += pts[i].x * pts[(i + 1) % n].y - pts[(i + 1) % n].x * pts[i].y;
    const double flip = area > 0 ? -1 : 1;
    // normals[i] belongs to the edge from pts[i] to pts[i + 1].
    std::vector<Point> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point d = pts[(i + 1) % n] - pts[i];
        const double l = length(d);
        normals[i] = l > 0 ? Point{-d.y / l * flip, d.x / l * flip} : Point{0, 0};
    }
    // Each vertex becomes one point (mitred) or two (bevelled); first/last of each
    // are kept for the fold test.
    std::vector<Point> ring;
    std::vector<std::size_t> first(n), last(n);
    ring.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = normals[(i + n - 1) % n];
        const Point c = normals[i];
        // d is 1 plus the cosine between adjacent normals, and the miter point lies dist·sqrt(2/d)
        // from the vertex. A square corner has d = 1, so at distance 4 the miter reaches about
        // 5.66. Corners with d below 0.125 exceed the limit of 4 and are bevelled.
        const double d = 1 + dot(a, c);
        first[i] = ring.size();
        if (d <= 1e-9 || std::sqrt(2 / d) > kOffsetMiterLimit) {
            ring.push_back(pts[i] + a * dist);
            ring.push_back(pts[i] + c * dist);
        } else {
            ring.push_back(pts[i] + (a + c) * (dist / d));
        }
        last[i] = ring.size() - 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Point edge = pts[j] - pts[i];
        // moved is the offset edge between this vertex's last point and the next vertex's first.
        // If it points against the original edge, the offset has folded over, as a 100-wide square
        // inset by 51 does.
        const Point moved = ring[first[j]] - ring[last[i]];
        if (length(moved) > 1e-9 && dot(moved, edge) <= 0)
            return {OffsetError::folded, {}};
    }
    // The ring is closed so the simplifier also treats the closing edge. The duplicate end point
    // is then popped.
    ring.push_back(ring.front());
    std::vector<Point> simple = douglas_peucker(ring, 0.2);
    simple.pop_back();
    if (simple.size() < 3)
        return {OffsetError::folded, {}};
    OffsetResult result;
    result.anchors.reserve(simple.size());
    for (Point p : simple)
        result.anchors.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
    // Only the last anchor closes, matching the input convention.
    result.anchors.back().close = true;
    return result;
}

OffsetResult offset_path(std::span<const Anchor> anchors, const NodeFrame& frame, double dist) {
    if (anchors.empty())
        return {OffsetError::not_path, {}};
    if (frame.is_transformed())
        return {OffsetError::transformed, {}};
    return offset_anchors(scaled_anchors(anchors, frame), dist);
}

} // namespace qel::geometry
