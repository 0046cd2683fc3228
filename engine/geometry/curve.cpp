/*
 * Cubic Bezier helpers for anchor paths. Handles are stored as offsets from their anchor, and a
 * missing handle puts the control point on the anchor itself. On top of segment_between, the file
 * provides exact bounds from derivative roots, de Casteljau splitting, a nearest-point search and
 * bending a segment through a point.
 */
#include "geometry/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::geometry {

Point Cubic::at(double t) const {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

Cubic segment_between(const Anchor& a, const Anchor& b) {
    const Point p0 = a.position();
    const Point p3 = b.position();
    return {p0, a.out ? p0 + *a.out : p0, b.in ? p3 + *b.in : p3, p3};
}

namespace {

// Roots in (0, 1) of the derivative of one coordinate of a cubic.
template <typename Out> void derivative_roots(double p0, double p1, double p2, double p3, Out&& out) {
    // B'(t)/3 = a t^2 + b t + c
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    // These are the coefficients of B'(t)/3 written as a t^2 + b t + c, expanded from the
    // differences c1-p0, c2-c1 and p3-c2.
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    // When a is near zero the derivative is linear, so the single root -c/b is used. If b is also
    // near zero there are no interior extremes.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) {
            const double t = -c / b;
            if (t > 0 && t < 1)
                out(t);
        }
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const double s = std::sqrt(disc);
    // Roots at exactly 0 or 1 are skipped because both ends are already in the box.
    for (double t : {(-b + s) / (2 * a), (-b - s) / (2 * a)})
        if (t > 0 && t < 1)
            out(t);
}

} // namespace

Box cubic_bounds(const Cubic& c) {
    Box box = Box::around(c.p0);
    box.include(c.p3);
    if (c.is_straight())
        return box;
    auto include_t = [&](double t) { box.include(c.at(t)); };
    derivative_roots(c.p0.x, c.c1.x, c.c2.x, c.p3.x, include_t);
    derivative_roots(c.p0.y, c.c1.y, c.c2.y, c.p3.y, include_t);
    return box;
}

std::optional<Box> path_bounds(std::span<const Anchor> anchors) {
    if (anchors.empty())
        return std::nullopt;
    Box box = Box::around(anchors[0].position());
    for (const Anchor& a : anchors)
        box.include(a.position());
    // The box of each segment is merged through its two corners, so curves that bulge past their
    // anchors widen the path box.
    for_each_segment(anchors, true, [&](std::size_t i, std::size_t j) {
        const Box b = cubic_bounds(segment_between(anchors[i], anchors[j]));
        box.include({b.min_x, b.min_y});
        box.include({b.max_x, b.max_y});
    });
    return box;
}

SegmentSplit split_segment(const Anchor& a, const Anchor& b, double t) {
    SegmentSplit result;
    // With both handles zero the segment is a line, so the split is plain interpolation and a_out
    // and b_in stay unset. For example, t=0.25 on (0,0)-(8,0) gives (2,0).
    if (is_zero_handle(a.out) && is_zero_handle(b.in)) {
        const Point p = a.position() + (b.position() - a.position()) * t;
        result.middle = Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false};
        return result;
    }
    const Cubic c = segment_between(a, b);
    auto lerp = [t](Point p, Point q) { return p + (q - p) * t; };
    const Point ab = lerp(c.p0, c.c1);
    const Point bc = lerp(c.c1, c.c2);
    const Point cd = lerp(c.c2, c.p3);
    const Point abc = lerp(ab, bc);
    const Point bcd = lerp(bc, cd);
    const Point m = lerp(abc, bcd);
    // The new handles are relative offsets. a_out equals t times the old a.out, so t=0.5 halves
    // it.
    result.a_out = ab - c.p0;
    result.b_in = cd - c.p3;
    result.middle = Anchor{m.x, m.y, abc - m, bcd - m, false, false};
    return result;
}

std::optional<NearestPoint> nearest_on_path(std::span<const Anchor> anchors, Point p) {
    std::optional<NearestPoint> best;
    auto consider = [&](std::size_t segment, double t, Point q) {
        const double d = distance(p, q);
        if (!best || d < best->distance)
            best = NearestPoint{segment, t, q, d};
    };
    for_each_segment(anchors, false, [&](std::size_t i, std::size_t j) {
        const Anchor& a = anchors[i];
        const Anchor& b = anchors[j];
        if (is_zero_handle(a.out) && is_zero_handle(b.in)) {
            const Point d = b.position() - a.position();
            const double len2 = dot(d, d);
            // The projection is clamped onto the segment. For a=(0,0), b=(10,0) and p=(15,3), t
            // comes out as 1.5, is clamped to 1, and gives (10,0). A zero-length segment uses t=0.
            const double t = len2 > 0 ? std::clamp(dot(p - a.position(), d) / len2, 0.0, 1.0) : 0.0;
            consider(i, t, a.position() + d * t);
            return;
        }
        const Cubic c = segment_between(a, b);
        // Curved segments are only sampled at 16 midpoints, from t=1/32 to 31/32, so the result is
        // approximate and never lands exactly on the ends.
        for (int s = 0; s < 16; ++s) {
            const double t = (s + 0.5) / 16;
            consider(i, t, c.at(t));
        }
    });
    return best;
}

bool bend_segment(Anchor& a, Anchor& b, double t, Point p) {
    const double u = 1 - t;
    const double k = 2 * t * u;
    // k is small near t=0 or t=1 and negative for t outside (0,1). In those cases the anchors are
    // left unchanged and the function returns false.
    if (k < 1e-9)
        return false;
    const Point A = a.position();
    const Point B = b.position();
    // Solves p = u²A + 2tuC + t²B for the control point C of a quadratic, then raises it to a
    // cubic with handles of 2/3 (C - anchor). For example, A=(0,0), B=(10,0), t=0.5 and p=(5,5)
    // give C=(5,10), out=(10/3, 20/3) and in=(-10/3, 20/3), and the curve then passes through
    // (5,5).
    const Point C = (p - A * (u * u) - B * (t * t)) * (1 / k);
    a.out = (C - A) * (2.0 / 3.0);
    b.in = (C - B) * (2.0 / 3.0);
    return true;
}

} // namespace qel::geometry
