/*
 * Tests the cubic helpers by checking their results against the curves themselves rather than
 * against stored outputs. Bounds are compared with 20001 dense samples, each split half is
 * evaluated against the original at the matching parameter, and a bent segment is evaluated at its
 * own t. The kSegments fixtures feed both the bounds and split tests, so a curve added there is
 * covered by both. The rounding helpers are also checked on halves, near-halves, signed zero and
 * NaN.
 */
#include "geometry/curve.h"

#include "geometry/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qel::geometry {
namespace {

// Builds a fixture anchor; passing {} for a handle leaves it absent, and both trailing flags stay
// false.
Anchor at(double x, double y, std::optional<Point> in = std::nullopt,
          std::optional<Point> out = std::nullopt) {
    return Anchor{x, y, in, out, false, false};
}

// Curves with loops, cusps, inflections and extremes outside their end points.
const std::vector<std::pair<Anchor, Anchor>> kSegments = {
    {at(0, 0, {}, Point{30, -40}), at(100, 0, Point{-30, -40})},
    {at(0, 0, {}, Point{150, 100}), at(100, 0, Point{-150, 100})},
    {at(10, 80, {}, Point{200, -120}), at(30, 10, Point{-190, 50})},
    {at(-5, 3, {}, Point{0, 0}), at(40, 40, Point{10, -70})},
    {at(0, 0, {}, Point{100, 100}), at(100, 100, Point{-100, -100})},
};

// js_round sends exact halves towards +infinity, so -0.5 gives -0 and -2.5 gives -2.
// 0.49999999999999994 is the largest double below 0.5 and must give 0; a naive floor(x + 0.5)
// would return 1 there, because the sum rounds up. 4503599627370495.5 lies where doubles are
// spaced 0.5 apart.
TEST(JsRound, MatchesMathRoundOnHalvesAndNearHalves) {
    struct Case {
        double in, out;
    };
    for (const Case c : {Case{0.5, 1}, Case{-0.5, -0.0}, Case{1.5, 2}, Case{-1.5, -1}, Case{2.5, 3},
                         Case{-2.5, -2}, Case{0.49999999999999994, 0}, Case{-0.49999999999999994, -0.0},
                         Case{4503599627370495.5, 4503599627370496}, Case{1e300, 1e300}, Case{-7.0, -7}}) {
        EXPECT_EQ(js_round(c.in), c.out) << c.in;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(js_round(c.in)), std::signbit(c.out)) << c.in;
    }
    EXPECT_TRUE(std::isnan(js_round(std::numeric_limits<double>::quiet_NaN())));
    // A tiny negative rounded to 4 decimals must come back as +0, not -0.
    EXPECT_EQ(round_to_decimals(-0.00001, 4), 0.0);
    EXPECT_FALSE(std::signbit(round_to_decimals(-0.00001, 4)));
    EXPECT_EQ(round_to_decimals(1.23456, 4), 1.2346);
}

// The 1e-9 margin checks containment, and the 1e-6 margin checks tightness. A step of 1/20000 can
// land slightly short of an interior extreme, so the sampled box may fall a little inside the
// exact one.
TEST(CubicBounds, ContainAndTouchDenseSamples) {
    for (const auto& [a, b] : kSegments) {
        const Cubic c = segment_between(a, b);
        const Box box = cubic_bounds(c);
        Box sampled = Box::around(c.p0);
        for (int i = 0; i <= 20000; ++i) {
            const Point p = c.at(i / 20000.0);
            EXPECT_GE(p.x, box.min_x - 1e-9);
            EXPECT_LE(p.x, box.max_x + 1e-9);
            EXPECT_GE(p.y, box.min_y - 1e-9);
            EXPECT_LE(p.y, box.max_y + 1e-9);
            sampled.include(p);
        }
        // Every side of the box is reached by the curve, not just bounded.
        EXPECT_NEAR(sampled.min_x, box.min_x, 1e-6);
        EXPECT_NEAR(sampled.max_x, box.max_x, 1e-6);
        EXPECT_NEAR(sampled.min_y, box.min_y, 1e-6);
        EXPECT_NEAR(sampled.max_y, box.max_y, 1e-6);
    }
}

// Only the first anchor's in handle is curved, and only the closing segment from (100, 0) uses it.
// Open, the path is a flat line with max_y 0. Closed, that segment's y(t) = 3(1-t)t²·40 peaks at t
// = 2/3 at about 17.8.
TEST(PathBounds, IncludesTheCurvedClosingSegmentOnlyWhenClosed) {
    std::vector<Anchor> path = {at(0, 0, Point{0, 40}, {}), at(100, 0)};
    EXPECT_EQ(path_bounds(path)->max_y, 0);
    path.back().close = true;
    EXPECT_GT(path_bounds(path)->max_y, 10);
    EXPECT_FALSE(path_bounds({}).has_value());
}

// Left half at u must equal the original at u·t, and right half at u must equal the original at t
// + u(1-t). The outer anchors take the split's new facing handles first.
TEST(SplitSegment, BothHalvesLieOnTheOriginalCurve) {
    for (const auto& [a, b] : kSegments) {
        const Cubic original = segment_between(a, b);
        for (double t : {0.1, 0.37, 0.5, 0.9}) {
            const SegmentSplit s = split_segment(a, b, t);
            Anchor left_a = a, right_b = b;
            left_a.out = s.a_out;
            right_b.in = s.b_in;
            const Cubic left = segment_between(left_a, s.middle);
            const Cubic right = segment_between(s.middle, right_b);
            for (int i = 0; i <= 64; ++i) {
                const double u = i / 64.0;
                const Point l = left.at(u), lo = original.at(u * t);
                const Point r = right.at(u), ro = original.at(t + u * (1 - t));
                EXPECT_NEAR(l.x, lo.x, 1e-9);
                EXPECT_NEAR(l.y, lo.y, 1e-9);
                EXPECT_NEAR(r.x, ro.x, 1e-9);
                EXPECT_NEAR(r.y, ro.y, 1e-9);
            }
        }
    }
}

TEST(SplitSegment, StraightSegmentSplitsLinearlyWithoutHandles) {
    // The 1e-7 out handle counts as absent, so the segment splits linearly. At t = 0.25 from (0,
    // 0) to (10, 20) this gives (2.5, 5), and no handles are returned.
    const SegmentSplit s = split_segment(at(0, 0, {}, Point{1e-7, 0}), at(10, 20), 0.25);
    EXPECT_EQ(s.middle.position(), (Point{2.5, 5}));
    EXPECT_FALSE(s.middle.in || s.middle.out || s.a_out || s.b_in);
}

TEST(NearestOnPath, ProjectsOntoStraightSegmentsAndSkipsTheClosingOne) {
    std::vector<Anchor> square = {at(0, 0), at(10, 0), at(10, 10), at(0, 10)};
    square.back().close = true;
    const auto hit = nearest_on_path(square, {4, -3});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->segment, 0u);
    EXPECT_DOUBLE_EQ(hit->t, 0.4);
    EXPECT_DOUBLE_EQ(hit->distance, 3);
    // Nearest to the closing edge (x = 0), but that edge is not searched.
    const auto side = nearest_on_path(square, {-2, 5});
    ASSERT_TRUE(side);
    EXPECT_NE(side->segment, 3u);
    EXPECT_GT(side->distance, 2);
}

// The probe sits 1 unit off the curve at the eighth sample, (7 + 0.5)/16. The returned t must
// equal that sample exactly.
TEST(NearestOnPath, CurvedSegmentsUseSixteenMidSamples) {
    const std::vector<Anchor> path = {at(0, 0, {}, Point{30, -40}), at(100, 0, Point{-30, -40})};
    const Cubic c = segment_between(path[0], path[1]);
    const Point probe = c.at(7.5 / 16) + Point{0, -1};
    const auto hit = nearest_on_path(path, probe);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->t, 7.5 / 16);
}

TEST(BendSegment, CurvePassesThroughThePointerAtT) {
    for (double t : {0.2, 0.5, 0.8}) {
        Anchor a = at(0, 0), b = at(100, 20);
        const Point p{40, 70};
        ASSERT_TRUE(bend_segment(a, b, t, p));
        const Point on = segment_between(a, b).at(t);
        EXPECT_NEAR(on.x, p.x, 1e-9);
        EXPECT_NEAR(on.y, p.y, 1e-9);
    }
    // At t = 0, 2t(1-t) is 0, below the 1e-9 threshold, so the bend is refused and a keeps no out
    // handle.
    Anchor a = at(0, 0), b = at(1, 1);
    EXPECT_FALSE(bend_segment(a, b, 0, {5, 5}));
    EXPECT_FALSE(a.out.has_value());
}

} // namespace
} // namespace qel::geometry
