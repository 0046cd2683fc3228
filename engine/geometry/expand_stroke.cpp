/*
 * Turns strokes into filled outlines in page space. Closed paths and box shapes become rings:
 * ring_offsets picks outer and inner distances from the alignment. The shape is offset or grown by
 * each distance, and the inner shape is subtracted from the outer one. The result is converted
 * back to anchors, smoothed when the source had curves and otherwise kept as corners marked
 * even-odd. Open paths take a direct rectangle or capsule when they are a single straight uniform
 * segment. Otherwise they are flattened to a polyline, outlined by stroke_polyline_outline, and
 * cleaned by a nonzero union. Closed paths far from the origin are worked about their first anchor
 * and moved back afterwards.
 */
#include "geometry/expand_stroke.h"

#include "geometry/angles.h"
#include "geometry/contour_anchors.h"
#include "geometry/curve.h"
#include "geometry/offset.h"
#include "geometry/outline.h"
#include "geometry/polygon_boolean.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel::geometry {

namespace {

// A handle-less anchor with both flags false; the polyline outline is built from these.
Anchor corner(Point p) {
    return Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false};
}

// Returns (outer, inner) offsets, where 0 means the outline itself. For width 10 this gives center
// (5, -5), inside (0, -10) and outside (10, 0). Any value not listed falls through to the centred
// split.
std::pair<double, double> ring_offsets(const StrokeStyle& s) {
    switch (s.align) {
    case StrokeAlign::inside:
        return {0, -s.width};
    case StrokeAlign::outside:
        return {s.width, 0};
    case StrokeAlign::center:
        break;
    }
    return {s.width / 2, -s.width / 2};
}

// Decides between smoothing the ring back into curves and keeping corner anchors.
bool has_curves(std::span<const Anchor> anchors) {
    return std::any_of(anchors.begin(), anchors.end(),
                       [](const Anchor& a) { return !is_zero_handle(a.in) || !is_zero_handle(a.out); });
}

// Curved sources are smoothed with even_odd false; otherwise the contour points themselves become
// corner anchors with even_odd true.
ExpandedStroke from_contours(const Outline& contours, bool curved) {
    if (curved)
        return {contours_to_anchors(contours), false};
    return {contours_to_corner_anchors(contours), true};
}

// The fallbacks run in this order. With no outer shape the outline itself is filled. With no inner
// shape, such as an inset that folded away or a box shrunk to nothing, the outer shape is filled
// whole. Otherwise the inner shape is subtracted from the outer one.
ExpandedStroke ring_from(const Outline& outer, const Outline* inner, const Outline& itself, bool curved) {
    if (outer.empty())
        return from_contours(itself, curved);
    if (!inner || inner->empty())
        return from_contours(outer, curved);
    return from_contours(polygon_boolean(outer, *inner, BooleanOperation::subtract), curved);
}

// t is the fraction of arc length along the line, and the tapers never go below 5% of the width.
// For width 20, taper_in gives 1 at t = 0 and 20 at t = 1. taper_both peaks at t = 0.5 through
// sin(180t).
double profile_width(const StrokeStyle& s, double t) {
    switch (s.profile) {
    case WidthProfile::taper_in:
        return s.width * (0.05 + 0.95 * t);
    case WidthProfile::taper_out:
        return s.width * (0.05 + 0.95 * (1 - t));
    case WidthProfile::taper_both:
        return s.width * (0.05 + 0.95 * sin_cos_degrees(180 * t).sin);
    case WidthProfile::uniform:
        break;
    }
    return s.width;
}

// Past this distance from the origin the offset's and booleans' absolute
// tolerances (1e-9 to 1e-4) near the spacing of doubles, so the outline is
// worked about its own first point and moved back after.
constexpr double kFarFromOrigin = 1e6;

// Only the anchor positions move; the handles are left untouched.
std::vector<Anchor> moved_anchors(std::span<const Anchor> anchors, Point by) {
    std::vector<Anchor> out(anchors.begin(), anchors.end());
    for (Anchor& a : out) {
        a.x += by.x;
        a.y += by.y;
    }
    return out;
}

// Declared here so expand_closed_path can call it before its definition further down.
ExpandedStroke closed_path_ring(std::span<const Anchor> page_anchors, const StrokeStyle& style);

} // namespace

// Empty input gives no anchors. The distance test looks only at the first anchor: a path starting
// at (2e6, 0) is shifted by (-2e6, 0), stroked, and its anchors are shifted back.
ExpandedStroke expand_closed_path(std::span<const Anchor> page_anchors, const StrokeStyle& style) {
    if (page_anchors.empty())
        return {};
    const Point first = page_anchors.front().position();
    if (std::max(std::abs(first.x), std::abs(first.y)) <= kFarFromOrigin)
        return closed_path_ring(page_anchors, style);
    ExpandedStroke ring = closed_path_ring(moved_anchors(page_anchors, first * -1), style);
    ring.anchors = moved_anchors(ring.anchors, first);
    return ring;
}

namespace {

ExpandedStroke closed_path_ring(std::span<const Anchor> page_anchors, const StrokeStyle& style) {
    const auto [o, i] = ring_offsets(style);
    const Outline itself = outline_from_anchors(page_anchors);
    // An offset of 0 reuses the outline unchanged. A failed offset yields an empty outline, which
    // ring_from then treats as missing.
    auto shape_at = [&](double d) -> Outline {
        if (d == 0)
            return itself;
        const OffsetResult r = offset_anchors(page_anchors, d);
        if (r.error)
            return {};
        return outline_from_anchors(r.anchors);
    };
    const Outline outer = shape_at(o);
    const Outline inner = shape_at(i);
    return ring_from(outer, &inner, itself, has_curves(page_anchors));
}

} // namespace

ExpandedStroke expand_box_shape(BoxShape shape, const NodeFrame& frame, CornerRadii radii,
                                const StrokeStyle& style) {
    const auto [o, i] = ring_offsets(style);
    // The box grows by d on every side. For a 10-wide frame and d = 1, x moves by -1 and the width
    // becomes 12. A shrink that leaves no positive size yields an empty outline.
    auto box_outline = [&](double d) -> Outline {
        NodeFrame f = frame;
        // The grown box keeps the node's centre, so the transform about it is unchanged.
        f.x -= d;
        f.y -= d;
        f.width += 2 * d;
        f.height += 2 * d;
        f.base_width = f.base_height = 0;
        if (f.width <= 0 || f.height <= 0)
            return {};
        const std::vector<Anchor> local = shape == BoxShape::ellipse
                                              ? ellipse_anchors(f.width, f.height)
                                              : rectangle_anchors(f.width, f.height, radii);
        return outline_from_anchors(anchors_to_page(local, f));
    };
    const Outline itself = box_outline(0);
    const Outline outer = box_outline(o);
    const Outline inner = box_outline(i);
    // Any positive corner radius produces arcs, so the ring is smoothed like an ellipse's.
    const bool curved = shape == BoxShape::ellipse || radii.top_left > 0 || radii.top_right > 0 ||
                        radii.bottom_right > 0 || radii.bottom_left > 0;
    return ring_from(outer, &inner, itself, curved);
}

std::vector<Anchor> stroke_polyline_outline(std::span<const Point> input, const StrokeStyle& style) {
    // Segments shorter than 1e-6 are skipped by merging their ends.
    std::vector<Point> pts;
    // Merging points closer than 1e-6 keeps every later dir() length at least 1e-6, so its
    // division stays finite.
    for (Point p : input)
        if (pts.empty() || distance(p, pts.back()) >= 1e-6)
            pts.push_back(p);
    if (pts.size() < 2)
        return {};
    const std::size_t segs = pts.size() - 1;
    // along[k] is the arc length up to point k. half(k) feeds along[k] / total to the width
    // profile, and the total > 0 test guards that division.
    std::vector<double> along(pts.size(), 0);
    for (std::size_t k = 0; k < segs; ++k)
        along[k + 1] = along[k] + distance(pts[k], pts[k + 1]);
    const double total = along.back();
    auto half = [&](std::size_t k) { return profile_width(style, total > 0 ? along[k] / total : 0) / 2; };
    auto dir = [&](std::size_t k) {
        const Point d = pts[k + 1] - pts[k];
        return d * (1 / length(d));
    };
    // Rotates a unit direction by +90 degrees. The plus side is pts + u·h and the minus side is
    // pts - u·h.
    auto normal = [](Point d) { return Point{-d.y, d.x}; };

    std::vector<Anchor> minus, plus;
    minus.reserve(pts.size() + 2);
    plus.reserve(pts.size() + 2);
    {
        const double h = half(0);
        const Point u = normal(dir(0));
        minus.push_back(corner(pts[0] - u * h));
        plus.push_back(corner(pts[0] + u * h));
    }
    for (std::size_t k = 1; k < segs; ++k) {
        const Point c = pts[k];
        const Point d = dir(k - 1), d2 = dir(k);
        const Point u = normal(d), u2 = normal(d2);
        const double h = half(k);
        // The cross product of unit directions is the sine of the turn. Below 1e-4 both sides get
        // a single offset point along the incoming normal.
        const double turn = cross(d, d2);
        const double s = dot(u, u2);
        if (std::abs(turn) < 1e-4) {
            minus.push_back(corner(c - u * h));
            plus.push_back(corner(c + u * h));
            continue;
        }
        // The path turns towards the +u side when turn > 0: that side is inner
        // and gets the offset lines' crossing, the other (outer) side the join.
        const double side = turn > 0 ? 1 : -1;
        std::vector<Anchor>& inner = turn > 0 ? plus : minus;
        std::vector<Anchor>& outer = turn > 0 ? minus : plus;
        // bis runs from c to where the two offset lines cross. For (0,0)→(100,0)→(100,100) at h =
        // 5: u = (0,1), u2 = (-1,0), s = 0 and turn = 1, so bis = (-5, 5). The inner plus point is
        // (95, 5) and the outer mitre is (105, -5).
        const Point bis = (u + u2) * (h / (1 + s));
        // 1/sqrt((1+s)/2) is the mitre length over the half-width. It is √2 ≈ 1.41 at a right
        // angle, and the default limit of 4 is reached at s = -0.875.
        const bool miter_fits = 1 / std::sqrt((1 + s) / 2) <= style.miter_limit;
        if (miter_fits)
            inner.push_back(corner(c + bis * side));
        else {
            // Past the limit the crossing runs far away; the two side points
            // overlap the neighbouring segments instead, and the union cleans that.
            inner.push_back(corner(c + u * (h * side)));
            inner.push_back(corner(c + u2 * (h * side)));
        }
        // A mitre join that exceeds the limit falls through to the bevel branch below.
        if (style.join == StrokeJoin::miter && miter_fits) {
            outer.push_back(corner(c - bis * side));
        } else if (style.join == StrokeJoin::round) {
            // e is the unit bisector of the normals, and the anchor sits h from c on the outer
            // side. The tangent is flipped to follow the travel direction d + d2, and its handles,
            // kRoundJoinHandle·h long, point both ways along it.
            const Point sum = u + u2;
            const Point e = sum * (1 / length(sum));
            Point tangent{e.y, -e.x};
            if (dot(tangent, d + d2) < 0)
                tangent = tangent * -1;
            const Point handle = tangent * (kRoundJoinHandle * h);
            outer.push_back(
                Anchor{c.x - e.x * h * side, c.y - e.y * h * side, handle * -1, handle, false, false});
        } else {
            outer.push_back(corner(c - u * (h * side)));
            outer.push_back(corner(c - u2 * (h * side)));
        }
    }
    const Point d_end = dir(segs - 1);
    const Point u_end = normal(d_end);
    const double h_end = half(segs);
    const Point p_end = pts[segs];
    minus.push_back(corner(p_end - u_end * h_end));
    plus.push_back(corner(p_end + u_end * h_end));

    const Point d_start = dir(0);
    const Point u_start = normal(d_start);
    const double h_start = half(0);
    const Point p_start = pts[0];

    // The outline is walked as the minus side forwards, then the end cap, the plus side backwards
    // and the start cap, closing onto the first minus point.
    std::vector<Anchor> out = minus;
    if (style.cap == StrokeCap::square) {
        // A square cap pushes the minus end forward by h and adds the plus corner pushed the same
        // way. Together with the unchanged plus end point this makes a straight edge.
        out.back() = corner(out.back().position() + d_end * h_end);
        out.push_back(corner(p_end + u_end * h_end + d_end * h_end));
    } else if (style.cap == StrokeCap::round) {
        // Five corners at 30° steps run from the minus side (-u) through the tip (d, at 90°)
        // towards +u. The plus end point that follows closes the half-circle as six chords.
        for (int k = 1; k <= 5; ++k) {
            const SinCos a = sin_cos_degrees(30.0 * k);
            out.push_back(corner(p_end + (u_end * -a.cos + d_end * a.sin) * h_end));
        }
    }
    // The plus side runs backwards, so its handles swap.
    for (auto it = plus.rbegin(); it != plus.rend(); ++it) {
        Anchor a = *it;
        std::swap(a.in, a.out);
        out.push_back(a);
    }
    if (style.cap == StrokeCap::square) {
        // Both start points move back along the line; the minus one is the first anchor.
        out.back() = corner(out.back().position() - d_start * h_start);
        out.front() = corner(out.front().position() - d_start * h_start);
    } else if (style.cap == StrokeCap::round) {
        // This cap runs from the plus start (+u) through -d to -u, and the closing edge returns to
        // the first anchor.
        for (int k = 1; k <= 5; ++k) {
            const SinCos a = sin_cos_degrees(30.0 * k);
            out.push_back(corner(p_start + (u_start * a.cos - d_start * a.sin) * h_start));
        }
    }
    // Flagging the last anchor closes everything into one contour.
    out.back().close = true;
    return out;
}

ExpandedStroke expand_open_path(std::span<const Anchor> page_anchors, const StrokeStyle& style) {
    const double h = style.width / 2;
    const bool curved = has_curves(page_anchors);
    // A non-uniform profile or any handle sends even two anchors through the polyline route.
    if (page_anchors.size() == 2 && !curved && style.profile == WidthProfile::uniform) {
        const Point p = page_anchors[0].position();
        const Point q = page_anchors[1].position();
        const double len = distance(p, q);
        // A zero-length line gives a square of side width round the point, whatever the cap.
        if (len < 1e-6) {
            std::vector<Anchor> sq = {corner(p + Point{-h, -h}), corner(p + Point{h, -h}),
                                      corner(p + Point{h, h}), corner(p + Point{-h, h})};
            sq.back().close = true;
            return {sq, true};
        }
        const Point d = (q - p) * (1 / len);
        const Point n{-d.y, d.x};
        std::vector<Anchor> out;
        if (style.cap == StrokeCap::round) {
            // The six anchors are each side's two ends plus the two tips. Handles of kKappa·h on
            // the end-to-tip segments form quarter circles, so each cap is a semicircle.
            const double k = kKappa * h;
            out = {
                Anchor{p.x + n.x * h, p.y + n.y * h, d * -k, std::nullopt, false, false},
                Anchor{q.x + n.x * h, q.y + n.y * h, std::nullopt, d * k, false, false},
                Anchor{q.x + d.x * h, q.y + d.y * h, n * k, n * -k, false, false},
                Anchor{q.x - n.x * h, q.y - n.y * h, d * k, std::nullopt, false, false},
                Anchor{p.x - n.x * h, p.y - n.y * h, std::nullopt, d * -k, false, false},
                Anchor{p.x - d.x * h, p.y - d.y * h, n * -k, n * k, false, false},
            };
        } else {
            const double ext = style.cap == StrokeCap::square ? h : 0;
            const Point a = p - d * ext, b = q + d * ext;
            out = {corner(a + n * h), corner(b + n * h), corner(b - n * h), corner(a - n * h)};
        }
        out.back().close = true;
        // A straight centre line: the anchors are used as they are.
        return {out, true};
    }
    std::vector<Point> line;
    // Straight segments add only their end point. Curved ones add 20 samples at s/20, with the
    // start already present from the previous step.
    for (std::size_t i = 0; i < page_anchors.size(); ++i) {
        if (i == 0) {
            line.push_back(page_anchors[0].position());
            continue;
        }
        const Anchor& a = page_anchors[i - 1];
        const Anchor& b = page_anchors[i];
        if (is_zero_handle(a.out) && is_zero_handle(b.in)) {
            line.push_back(b.position());
            continue;
        }
        const Cubic c = segment_between(a, b);
        for (int s = 1; s <= 20; ++s)
            line.push_back(c.at(s / 20.0));
    }
    const std::vector<Anchor> raw = stroke_polyline_outline(line, style);
    if (raw.empty())
        return {};
    // The raw outline overlaps itself at sharp turns and loops, and the nonzero union merges those
    // pieces.
    const std::optional<Outline> united = union_nonzero(outline_from_anchors(raw));
    if (!united || united->empty())
        return {raw, true}; // a failed union keeps the outline as it is
    return from_contours(*united, curved);
}

} // namespace qel::geometry
