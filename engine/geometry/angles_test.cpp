#include "geometry/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qel::geometry {
namespace {

// The library's own argument d * pi / 180 carries a rounding error that grows
// with the angle, so the allowance does too.
TEST(Angles, AgreeWithTheLibraryWithinAnUlpOrTwo) {
    for (double d = -1000; d <= 1000; d += 0.37) {
        const SinCos v = sin_cos_degrees(d);
        const double r = d * std::numbers::pi / 180;
        const double allowance = 4e-16 + 2.5e-16 * std::abs(r);
        EXPECT_NEAR(v.sin, std::sin(r), allowance) << d;
        EXPECT_NEAR(v.cos, std::cos(r), allowance) << d;
    }
}

TEST(Angles, QuarterTurnsAreExact) {
    struct Case {
        double deg, sin, cos;
    };
    for (const Case c : {Case{0, 0, 1}, Case{90, 1, 0}, Case{180, 0, -1}, Case{270, -1, 0}, Case{-90, -1, 0},
                         Case{360, 0, 1}, Case{450, 1, 0}, Case{-180, 0, -1}}) {
        const SinCos v = sin_cos_degrees(c.deg);
        EXPECT_EQ(v.sin + 0.0, c.sin) << c.deg;
        EXPECT_EQ(v.cos + 0.0, c.cos) << c.deg;
    }
    EXPECT_NEAR(tan_degrees(45), 1, 3e-16);
    EXPECT_NEAR(tan_degrees(-80), -5.671281819617709, 1e-14);
    EXPECT_TRUE(std::isnan(sin_cos_degrees(NAN).sin));
}

} // namespace
} // namespace qel::geometry
