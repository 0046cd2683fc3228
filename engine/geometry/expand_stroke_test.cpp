#include "geometry/expand_stroke.h"

#include "geometry/curve.h"
#include "geometry/outline.h"
#include "geometry/shape_anchors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qel::geometry {
namespace {

Anchor at(double x, double y) {
    return Anchor{x, y, std::nullopt, std::nullopt, false, false};
}

StrokeStyle style(double width, StrokeCap cap = StrokeCap::butt, StrokeJoin join = StrokeJoin::miter) {
    StrokeStyle s;
    s.width = width;
    s.cap = cap;
    s.join = join;
    return s;
}

TEST(ExpandStroke, TwoAnchorLineByCap) {
    const std::vector<Anchor> line = {at(0, 0), at(100, 0)};
    struct Case {
        StrokeCap cap;
        std::size_t anchors;
        double min_x, max_x;
    };
    for (const Case c : {Case{StrokeCap::butt, 4, 0, 100}, Case{StrokeCap::square, 4, -5, 105},
                         Case{StrokeCap::round, 6, -5, 105}}) {
        const ExpandedStroke e = expand_open_path(line, style(10, c.cap));
        ASSERT_EQ(e.anchors.size(), c.anchors);
        EXPECT_TRUE(e.anchors.back().close);
        EXPECT_TRUE(e.even_odd);
        const Box box = *path_bounds(e.anchors);
        EXPECT_NEAR(box.height(), 10, 1e-9);
        EXPECT_NEAR(box.min_x, c.min_x, 1e-9);
        EXPECT_NEAR(box.max_x, c.max_x, 1e-9);
    }
    // A zero-length line gives a square of side w round the point.
    const std::vector<Anchor> dot = {at(7, 7), at(7, 7)};
    const Box sq = *path_bounds(expand_open_path(dot, style(10)).anchors);
    EXPECT_DOUBLE_EQ(sq.min_x, 2);
    EXPECT_DOUBLE_EQ(sq.max_y, 12);
}

// Distance from p to the polyline; points beyond its butt-capped ends are far.
double distance_to(std::span<const Point> line, Point p) {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point d = line[i + 1] - line[i];
        const double raw = dot(p - line[i], d) / dot(d, d);
        if ((i == 0 && raw < 0) || (i + 2 == line.size() && raw > 1))
            continue;
        const double t = std::clamp(raw, 0.0, 1.0);
        best = std::min(best, distance(p, line[i] + d * t));
    }
    return best;
}

// Signed area of anchors split into contours at `close`, orientation kept, so a
// hole counts against the ring around it.
double signed_area_of(const std::vector<Anchor>& anchors) {
    double sum = 0;
    Contour c;
    for (const Anchor& a : anchors) {
        c.push_back(a.position());
        if (a.close) {
            sum += signed_area(c);
            c.clear();
        }
    }
    return sum;
}

// Counts points along the result's edges that have stroke on both sides: probes
// just left and right of the edge both lie well inside the band round the line
// (a band with mitred joins and butt caps contains the round-joined one used here).
std::size_t inner_edge_points(const std::vector<Anchor>& anchors, std::span<const Point> line, double half) {
    std::size_t count = 0;
    const Outline contours = outline_from_anchors(anchors);
    for (const Contour& c : contours)
        for (std::size_t i = 0; i < c.size(); ++i) {
            const Point a = c[i], b = c[(i + 1) % c.size()];
            const Point d = b - a;
            const double l = length(d);
            if (l < 1e-3)
                continue;
            const Point n{-d.y / l, d.x / l};
            for (int k = 1; k < 40; ++k) {
                const Point m = a + d * (k / 40.0);
                if (distance_to(line, m + n * 0.5) < half - 0.25 &&
                    distance_to(line, m - n * 0.5) < half - 0.25)
                    ++count;
            }
        }
    return count;
}

TEST(ExpandStroke, SelfCrossingPolylineHasNoInnerEdges) {
    const std::vector<Point> line = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
    std::vector<Anchor> anchors;
    for (Point p : line)
        anchors.push_back(at(p.x, p.y));
    // The raw outline crosses itself where the strokes overlap: the fixture
    // does show the fault being tested for.
    const auto raw = stroke_polyline_outline(line, style(10));
    EXPECT_GE(inner_edge_points(raw, line, 5), 8u);
    const ExpandedStroke mitred = expand_open_path(anchors, style(10));
    EXPECT_EQ(inner_edge_points(mitred.anchors, line, 5), 0u);
    for (StrokeJoin join : {StrokeJoin::miter, StrokeJoin::bevel}) {
        const ExpandedStroke e = expand_open_path(anchors, style(10, StrokeCap::butt, join));
        ASSERT_FALSE(e.anchors.empty());
        EXPECT_TRUE(e.even_odd);
        // The loop the line makes stays a hole (its ring runs the other way),
        // and the covered area is three 10-wide strips less their one overlap.
        const double area = std::abs(signed_area_of(e.anchors));
        EXPECT_GT(area, 10 * (2 * 141.42 + 100) - 250);
        EXPECT_LT(area, 10 * (2 * 141.42 + 100));
    }
}

TEST(ExpandStroke, JoinsGoOnTheOuterSideOfATurn) {
    // Right angle at (100, 0); outer corner at (105, -5), inner at (95, 5).
    const std::vector<Point> line = {{0, 0}, {100, 0}, {100, 100}};
    const auto miter = stroke_polyline_outline(line, style(10));
    const auto has = [](const std::vector<Anchor>& a, Point p) {
        return std::any_of(a.begin(), a.end(),
                           [&](const Anchor& x) { return distance(x.position(), p) < 1e-9; });
    };
    EXPECT_TRUE(has(miter, {105, -5}));
    EXPECT_TRUE(has(miter, {95, 5}));
    const auto bevel = stroke_polyline_outline(line, style(10, StrokeCap::butt, StrokeJoin::bevel));
    EXPECT_FALSE(has(bevel, {105, -5}));
    EXPECT_TRUE(has(bevel, {100, -5}) && has(bevel, {105, 0}));
    const auto round = stroke_polyline_outline(line, style(10, StrokeCap::butt, StrokeJoin::round));
    const auto it = std::find_if(round.begin(), round.end(), [](const Anchor& a) { return a.in && a.out; });
    ASSERT_NE(it, round.end());
    EXPECT_NEAR(distance(it->position(), {100, 0}), 5, 1e-9);
    EXPECT_LT(it->y, 0);
    EXPECT_NEAR(length(*it->out), 0.552 * 5, 1e-9);
}

TEST(ExpandStroke, WidthProfilesTaperTheEnds) {
    const std::vector<Point> line = {{0, 0}, {50, 0}, {100, 0}};
    StrokeStyle s = style(20);
    s.profile = WidthProfile::taper_in;
    const auto in = stroke_polyline_outline(line, s);
    // Start: 0.05 * 20 wide; end: the full 20.
    EXPECT_NEAR(in.front().y, -0.5, 1e-9);
    const Box box = *path_bounds(in);
    EXPECT_NEAR(box.height(), 20, 1e-9);
    s.profile = WidthProfile::taper_both;
    const auto both = stroke_polyline_outline(line, s);
    EXPECT_NEAR(both.front().y, -0.5, 1e-9);
    EXPECT_NEAR(path_bounds(both)->height(), 20, 1e-9);
}

double even_odd_abs_area(const std::vector<Anchor>& anchors) {
    double sum = 0;
    for (const Contour& c : outline_from_anchors(anchors))
        sum += std::abs(signed_area(c));
    return sum;
}

TEST(ExpandStroke, ClosedOutlinesBecomeRingsByAlignment) {
    const auto square = rectangle_anchors(100, 100, {});
    struct Case {
        StrokeAlign align;
        double outer, inner;
    };
    for (const Case c : {Case{StrokeAlign::center, 110, 90}, Case{StrokeAlign::inside, 100, 80},
                         Case{StrokeAlign::outside, 120, 100}}) {
        StrokeStyle s = style(10);
        s.align = c.align;
        const ExpandedStroke e = expand_closed_path(square, s);
        EXPECT_TRUE(e.even_odd);
        EXPECT_NEAR(even_odd_abs_area(e.anchors), c.outer * c.outer + c.inner * c.inner, 1e-6);
        const ExpandedStroke box = expand_box_shape(BoxShape::rectangle, NodeFrame{0, 0, 100, 100}, {}, s);
        EXPECT_NEAR(even_odd_abs_area(box.anchors), c.outer * c.outer + c.inner * c.inner, 1e-6);
    }
    // An inset that folds leaves the outer shape alone.
    const ExpandedStroke thick = expand_closed_path(square, style(150));
    EXPECT_NEAR(even_odd_abs_area(thick.anchors), 250 * 250, 1e-6);
    // Curved outlines come back smoothed.
    const ExpandedStroke ring = expand_box_shape(BoxShape::ellipse, NodeFrame{0, 0, 100, 100}, {}, style(10));
    EXPECT_FALSE(ring.even_odd);
    EXPECT_TRUE(std::any_of(ring.anchors.begin(), ring.anchors.end(),
                            [](const Anchor& a) { return a.in.has_value(); }));
}

} // namespace
} // namespace qel::geometry

namespace qel::geometry {
namespace {

// The area of an outline measured about a point, so that coordinates near 1e11
// do not cancel in the shoelace sum.
double area_about(const Outline& outline, Point origin) {
    double sum = 0;
    for (const Contour& c : outline) {
        Contour local;
        for (Point p : c)
            local.push_back(p - origin);
        sum += std::abs(signed_area(local));
    }
    return sum;
}

// Every stroke operation answers far from the origin as it does near it.
TEST(ExpandStroke, FarFromTheOriginAnswersAsNearIt) {
    for (const double far : {0.0, 1e11}) {
        const Point origin{far, far};
        // A 20-unit open line with a 4-wide butt stroke and a bend: a polyline outline.
        const std::vector<Anchor> bent = {at(far, far), at(far + 20, far), at(far + 20, far + 20)};
        const ExpandedStroke open = expand_open_path(bent, style(4));
        ASSERT_FALSE(open.anchors.empty()) << far;
        // Two 20 × 4 bands; the mitred outer corner adds what the inner corner overlaps.
        EXPECT_NEAR(area_about(outline_from_anchors(open.anchors), origin), 2 * 20 * 4, 0.5) << far;
        // A 10 × 10 rectangle's centred 2-wide stroke: a ring of 12² − 8².
        NodeFrame frame;
        frame.x = far;
        frame.y = far;
        frame.width = 10;
        frame.height = 10;
        StrokeStyle centred = style(2);
        const ExpandedStroke ring = expand_box_shape(BoxShape::rectangle, frame, CornerRadii{}, centred);
        ASSERT_FALSE(ring.anchors.empty()) << far;
        const Outline rings = outline_from_anchors(ring.anchors);
        ASSERT_EQ(rings.size(), 2u) << far;
        const double outer = std::max(area_about({rings[0]}, origin), area_about({rings[1]}, origin));
        const double inner = std::min(area_about({rings[0]}, origin), area_about({rings[1]}, origin));
        EXPECT_NEAR(outer - inner, 144 - 64, 1e-2) << far;
        // A closed square path's stroke (the offset route).
        const std::vector<Anchor> square = {at(far, far), at(far + 10, far), at(far + 10, far + 10),
                                            Anchor{far, far + 10, std::nullopt, std::nullopt, true, false}};
        const ExpandedStroke path_ring = expand_closed_path(square, centred);
        ASSERT_FALSE(path_ring.anchors.empty()) << far;
        EXPECT_EQ(outline_from_anchors(path_ring.anchors).size(), 2u) << far;
    }
}

} // namespace
} // namespace qel::geometry
