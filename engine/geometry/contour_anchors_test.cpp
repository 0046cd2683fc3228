#include "geometry/contour_anchors.h"

#include "geometry/outline.h"
#include "geometry/shape_anchors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qel::geometry {
namespace {

TEST(ContoursToAnchors, SquareStaysFourCornersStartingAtASharpestCorner) {
    const Outline square{{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const auto a = contours_to_anchors(square);
    ASSERT_EQ(a.size(), 4u);
    for (const Anchor& x : a)
        EXPECT_FALSE(x.in || x.out);
    EXPECT_TRUE(a.back().close);
    // (5, 0) is straight, not a corner of the turn, so the start is a real corner.
    EXPECT_NE(a[0].position(), (Point{5, 0}));
}

TEST(ContoursToAnchors, FlattenedCircleBecomesSmoothAnchors) {
    const Outline circle = outline_from_anchors(ellipse_anchors(200, 200));
    const auto a = contours_to_anchors(circle);
    ASSERT_GE(a.size(), 8u);
    std::size_t smooth = 0;
    for (const Anchor& x : a) {
        EXPECT_NEAR(std::hypot(x.x - 100, x.y - 100), 100, 0.5);
        if (x.in && x.out)
            ++smooth;
    }
    EXPECT_GT(smooth, a.size() / 2);
}

TEST(ContoursToAnchors, NoHandleTowardsACornerAndSeveralContoursClose) {
    // A half disc: two sharp corners on the diameter, smooth points on the arc.
    Contour half;
    for (int i = 0; i <= 24; ++i) {
        const double t = std::numbers::pi * i / 24;
        half.push_back({100 + 100 * std::cos(t), 100 - 100 * std::sin(t)});
    }
    const Outline two{half, {{300, 0}, {310, 0}, {310, 10}, {300, 10}}, {{0, 0}, {0.1, 0}, {0, 0.1}}};
    const auto a = contours_to_anchors(two);
    std::size_t closes = 0;
    for (const Anchor& x : a)
        closes += x.close ? 1 : 0;
    // The tiny triangle simplifies below three points and is dropped.
    EXPECT_EQ(closes, 2u);
    // The half disc starts at one of its two right-angle corners.
    EXPECT_NEAR(std::abs(a[0].x - 100), 100, 1e-9);
    EXPECT_FALSE(a[0].in || a[0].out);
    EXPECT_FALSE(a[1].in.has_value()) << "the anchor after a corner has no handle towards it";
    EXPECT_TRUE(a[1].out.has_value());
}

} // namespace
} // namespace qel::geometry
