/*
 * Tests the offset code. It covers every refusal with its display name and checks that a square
 * grows to four mitred corners for either winding. It also checks that a sharp spike is bevelled
 * at its tip and that an ellipse is flattened at 16 points per curved segment and offset to a
 * near-circle.
 */
#include "geometry/offset.h"

#include "geometry/shape_anchors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel::geometry {
namespace {

// Builds point-only anchors with the last one closing, the shape offset_anchors requires.
std::vector<Anchor> closed(std::initializer_list<Point> pts) {
    std::vector<Anchor> a;
    for (Point p : pts)
        a.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
    a.back().close = true;
    return a;
}

TEST(Offset, RefusalsCarryTheirReason) {
    const auto square = rectangle_anchors(100, 100, {});
    auto open = square;
    open.back().close = false;
    struct Case {
        std::vector<Anchor> anchors;
        double distance;
        OffsetError error;
        const char* name;
    };
    // The two-anchor path fails the first count check. The four-anchor path with repeated points
    // flattens to two points and fails the second. The 100 by 20 rectangle folds once the inset
    // passes half its height.
    const Case cases[] = {
        {square, std::numeric_limits<double>::quiet_NaN(), OffsetError::invalid_distance, "INVALID_DISTANCE"},
        {square, std::numeric_limits<double>::infinity(), OffsetError::invalid_distance, "INVALID_DISTANCE"},
        {square, 1e-10, OffsetError::invalid_distance, "INVALID_DISTANCE"},
        {closed({{0, 0}, {10, 0}}), 4, OffsetError::too_few_anchors, "TOO_FEW_ANCHORS"},
        {closed({{0, 0}, {10, 0}, {10, 0}, {0, 0}}), 4, OffsetError::too_few_anchors, "TOO_FEW_ANCHORS"},
        {open, 4, OffsetError::open_path, "OPEN_PATH"},
        // Insetting past half the width turns every edge against itself.
        {square, -51, OffsetError::folded, "FOLDED"},
        {rectangle_anchors(100, 20, {}), -10.5, OffsetError::folded, "FOLDED"},
    };
    for (const Case& c : cases) {
        const OffsetResult r = offset_anchors(c.anchors, c.distance);
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(*r.error, c.error) << c.name;
        EXPECT_EQ(offset_error_name(*r.error), c.name);
        EXPECT_TRUE(r.anchors.empty());
    }
    // A rotation of 10 degrees or a vertical flip each marks the frame as transformed, which
    // offset_path refuses before scaling.
    NodeFrame rotated{0, 0, 100, 100, 100, 100, 10, 0, false, false};
    EXPECT_EQ(offset_path(square, rotated, 4).error, OffsetError::transformed);
    NodeFrame flipped{0, 0, 100, 100, 100, 100, 0, 0, false, true};
    EXPECT_EQ(offset_path(square, flipped, 4).error, OffsetError::transformed);
    EXPECT_EQ(offset_path({}, NodeFrame{}, 4).error, OffsetError::not_path);
}

TEST(Offset, SquareOutsetKeepsFourMitredCorners) {
    for (double d : {4.0, -4.0}) {
        // Either orientation: a positive distance always grows the shape.
        auto square = rectangle_anchors(100, 100, {});
        // Reversing flips the winding, but reverse also moves the close flag to the front, so it
        // is put back on the last anchor.
        if (d < 0) {
            std::reverse(square.begin(), square.end());
            square.front().close = false;
            square.back().close = true;
        }
        // Both passes use distance 4; d only selects the winding being tested.
        const OffsetResult r = offset_anchors(square, 4);
        ASSERT_FALSE(r.error);
        ASSERT_EQ(r.anchors.size(), 4u);
        EXPECT_TRUE(r.anchors.back().close);
        for (const Anchor& a : r.anchors) {
            // Corners at 50 ± 50 move 4 along both axes through the miter, landing at 50 ± 54.
            EXPECT_NEAR(std::abs(a.x - 50), 54, 1e-9);
            EXPECT_NEAR(std::abs(a.y - 50), 54, 1e-9);
        }
    }
    const OffsetResult inset = offset_anchors(rectangle_anchors(100, 100, {}), -4);
    ASSERT_FALSE(inset.error);
    for (const Anchor& a : inset.anchors)
        EXPECT_NEAR(std::abs(a.x - 50), 46, 1e-9);
}

TEST(Offset, SpikeSharperThanTheMiterLimitIsBevelled) {
    // A long thin spike at (100, 5): its turn is far sharper than the limit of 4;
    // the two base corners stay mitred.
    const auto spike = closed({{0, 0}, {100, 5}, {0, 10}});
    const OffsetResult r = offset_anchors(spike, 2);
    ASSERT_FALSE(r.error);
    // The spike's tip becomes two points, each 2 from the tip, none far beyond it.
    std::size_t near_tip = 0;
    for (const Anchor& a : r.anchors) {
        // The tip at x = 100 plus a 2-wide bevel stays under 103, so no long miter point spikes
        // out.
        EXPECT_LT(a.x, 103);
        if (a.x > 99)
            ++near_tip;
    }
    EXPECT_EQ(near_tip, 2u);
    // Two bevel points at the tip plus the two mitred base corners make four anchors.
    EXPECT_EQ(r.anchors.size(), 4u);
}

TEST(Offset, CurvesAreFlattenedWithSixteenSamples) {
    const auto circle = ellipse_anchors(100, 100);
    // Each curved segment contributes its start point and 15 samples, so 64 points means four
    // curved segments with no point dropped as a duplicate.
    EXPECT_EQ(flatten_for_offset(circle).size(), 64u);
    const OffsetResult r = offset_anchors(circle, 10);
    ASSERT_FALSE(r.error);
    for (const Anchor& a : r.anchors)
        EXPECT_NEAR(std::hypot(a.x - 50, a.y - 50), 60, 0.3);
}

} // namespace
} // namespace qel::geometry
