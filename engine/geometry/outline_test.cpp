/*
 * Checks outline_from_anchors on an ellipse for point count, orientation, closeness to the true
 * curve and area, and on mixed sub-paths for splitting, duplicate removal and orientation.
 */
#include "geometry/outline.h"

#include "geometry/curve.h"
#include "geometry/shape_anchors.h"

#include <gtest/gtest.h>

#include <numbers>

namespace qel::geometry {
namespace {

// A corner anchor with no handles, neither closing nor starting a sub-path.
Anchor at(double x, double y) {
    return Anchor{x, y, std::nullopt, std::nullopt, false, false};
}

TEST(OutlineFromAnchors, FlattensCurvesWithinTheFlatness) {
    const auto ellipse = ellipse_anchors(200, 100);
    const Outline out = outline_from_anchors(ellipse);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(out[0].size(), 16u);
    EXPECT_GT(signed_area(out[0]), 0);
    // Every flattened edge's midpoint lies within the flatness of the true ellipse.
    const Contour& c = out[0];
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Point m = (c[i] + c[(i + 1) % c.size()]) * 0.5;
        const double r = std::hypot((m.x - 100) / 100, (m.y - 50) / 50);
        // In normalised radius, 0.25 page units across the 50-unit semi-axis is 0.005, plus 1e-3
        // slack.
        EXPECT_NEAR(r, 1, 0.25 / 50 + 1e-3);
    }
    EXPECT_NEAR(signed_area(c), std::numbers::pi * 100 * 50, std::numbers::pi * 100 * 50 * 0.01);
}

TEST(OutlineFromAnchors, SplitsSubPathsDropsDuplicatesAndNormalisesOrientation) {
    // The repeated (10, 0) is dropped, and (0, 1e-7) lies within 1e-6 of the start, leaving four
    // corners.
    std::vector<Anchor> a = {at(0, 0), at(0, 10), at(10, 10), at(10, 0), at(10, 0), at(0, 1e-7)};
    a.back().close = true;
    // A second, clockwise sub-path started by move_to, and a two-point one that
    // cannot make a contour.
    std::vector<Anchor> b = {at(20, 0), at(30, 0), at(30, 10)};
    b.front().move_to = true;
    std::vector<Anchor> c = {at(50, 50), at(60, 60)};
    c.front().move_to = true;
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    const Outline out = outline_from_anchors(a);
    // The two-anchor sub-path gives only two points and is discarded.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 4u);
    EXPECT_GT(signed_area(out[0]), 0);
    EXPECT_EQ(out[1].size(), 3u);
    EXPECT_GT(signed_area(out[1]), 0);
}

} // namespace
} // namespace qel::geometry
