/*
 * Checks that the rounding helpers give the tightest float bound on each side of a double, and
 * that a region unions its boxes per side and empties on take.
 */
#include "scene/dirty_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qel::scene;

TEST(DirtyRegion, RoundsOutwardToFloats) {
    // The values include ones below and beyond float's range, and 16777217, which is 2^24 + 1, the
    // first integer a float cannot hold.
    const double values[] = {0.1, -0.1, 9.9, 10.1, 1e-50, -1e-50, 3.0, 1e300, -1e300, 16777217.0};
    for (const double v : values) {
        const float down = round_down_to_float(v);
        const float up = round_up_to_float(v);
        EXPECT_LE(down, v);
        EXPECT_GE(up, v);
        // Tight: the next float beyond each is on the other side of v.
        EXPECT_GT(std::nextafter(down, std::numeric_limits<float>::infinity()), v);
        EXPECT_LT(std::nextafter(up, -std::numeric_limits<float>::infinity()), v);
    }
    EXPECT_EQ(round_down_to_float(3.0), 3.0f);
    EXPECT_EQ(round_up_to_float(3.0), 3.0f);
}

TEST(DirtyRegion, UnionTakesEachSideAndEmptiesOnTake) {
    DirtyRegion region;
    EXPECT_FALSE(region.take());
    region.add({0, 5, 10, 6});
    region.add({-3, 7, 4, 20});
    const auto taken = region.take();
    ASSERT_TRUE(taken);
    // Each side comes from whichever box reaches furthest: min_x -3 and max_y 20 from the second
    // box, min_y 5 and max_x 10 from the first.
    EXPECT_EQ(*taken, (std::array<float, 4>{-3, 5, 10, 20}));
    EXPECT_FALSE(region.take());
}

} // namespace
