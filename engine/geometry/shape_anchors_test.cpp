/*
 * Checks the anchor builders through their counts, positions, closing flags and path bounds. It
 * also evaluates the rounded-corner curve to compare it with a true circle.
 */
#include "geometry/shape_anchors.h"

#include "geometry/curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qel::geometry {
namespace {

TEST(RectangleAnchors, CountsByRadiiAndTheLastCloses) {
    struct Case {
        CornerRadii radii;
        std::size_t anchors;
    };
    // Each rounded corner adds one anchor, so {0, 5, 0, 5} gives 6, and -3 and NaN both count as 0
    // and give 4.
    for (const Case& c : {Case{{0, 0, 0, 0}, 4}, Case{{10, 10, 10, 10}, 8}, Case{{10, 0, 0, 0}, 5},
                          Case{{0, 10, 0, 0}, 5}, Case{{0, 5, 0, 5}, 6}, Case{{-3, NAN, 0, 0}, 4}}) {
        const auto a = rectangle_anchors(100, 60, c.radii);
        ASSERT_EQ(a.size(), c.anchors);
        EXPECT_TRUE(a.back().close);
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            EXPECT_FALSE(a[i].close);
        // The bounds must span the box whatever the corners, since rounded anchors still lie on
        // its edges.
        const Box box = *path_bounds(a);
        EXPECT_DOUBLE_EQ(box.min_x, 0);
        EXPECT_DOUBLE_EQ(box.max_x, 100);
        EXPECT_DOUBLE_EQ(box.max_y, 60);
    }
    // The default radii are all 0, so index 2 is the bottom-right corner itself, without handles.
    const auto sharp = rectangle_anchors(100, 60, {});
    EXPECT_EQ(sharp[2].position(), (Point{100, 60}));
    EXPECT_FALSE(sharp[2].in || sharp[2].out);
}

TEST(RectangleAnchors, RoundedCornersFollowTheQuarterCircle) {
    const auto a = rectangle_anchors(100, 60, {10, 10, 10, 10});
    EXPECT_EQ(a[0].position(), (Point{10, 0}));
    // The first anchor's in handle points back along the top edge toward the corner.
    EXPECT_DOUBLE_EQ(a[0].in->x, -kKappa * 10);
    EXPECT_EQ(a[7].position(), (Point{0, 10}));
    EXPECT_DOUBLE_EQ(a[7].out->y, -kKappa * 10);
    // The closing segment (last to first) is the top-left quarter circle: its
    // middle lies on the circle of radius 10 around (10, 10) within 0.03 %.
    const Point mid = segment_between(a[7], a[0]).at(0.5);
    EXPECT_NEAR(distance(mid, {10, 10}), 10, 10 * 3e-4);
    // A radius larger than half the short side is limited to it.
    const auto pill = rectangle_anchors(100, 20, {50, 50, 50, 50});
    EXPECT_EQ(pill[0].position(), (Point{10, 0}));
}

TEST(EllipseAnchors, FourSmoothAnchorsOnTheBoxMidpoints) {
    const auto a = ellipse_anchors(80, 40);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].position(), (Point{80, 20}));
    EXPECT_EQ(a[1].position(), (Point{40, 40}));
    EXPECT_TRUE(a[3].close);
    const Box box = *path_bounds(a);
    EXPECT_NEAR(box.min_x, 0, 1e-12);
    EXPECT_NEAR(box.max_y, 40, 1e-12);
    // Pins the constant to its decimal value, so any change to its formula shows up here.
    EXPECT_NEAR(kKappa, 0.5522847498, 1e-10);
}

TEST(PolylineAnchors, ClosesOnlyClosedShapes) {
    const Point pts[] = {{0, 0}, {10, 0}, {5, 8}};
    EXPECT_TRUE(polyline_anchors(pts, true).back().close);
    EXPECT_FALSE(polyline_anchors(pts, false).back().close);
    // An empty span gives an empty list, because closing needs a last anchor.
    EXPECT_TRUE(polyline_anchors({}, true).empty());
}

} // namespace
} // namespace qel::geometry
