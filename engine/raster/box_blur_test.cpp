#include "raster/box_blur.h"

#include "testing/box_blur_reference.h"
#include "testing/sha256.h"
#include "testing/xorshift_noise.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qel::raster {
namespace {

using testing::box_blur_reference;
using testing::sha256_hex;
using testing::xorshift32_bytes;

std::size_t byte_count(int width, int height) {
    return static_cast<std::size_t>(width) * height * 4;
}

struct BlurCase {
    const char* name;
    int width;
    int height;
    int radius;
    int passes;
};

class BoxBlurMatchesReference : public ::testing::TestWithParam<BlurCase> {};

// Degenerate shapes, windows wider than the image, the radius and pass limits,
// and widths whose rows are not a multiple of sixteen bytes (the SIMD tail).
INSTANTIATE_TEST_SUITE_P(
    Shapes, BoxBlurMatchesReference,
    ::testing::Values(BlurCase{"single_pixel", 1, 1, 1, 1}, BlurCase{"single_pixel_max_radius", 1, 1, 255, 3},
                      BlurCase{"single_column", 1, 23, 3, 2}, BlurCase{"single_row", 23, 1, 3, 2},
                      BlurCase{"radius_wider_than_image", 5, 3, 10, 3},
                      BlurCase{"radius_equals_width", 7, 7, 7, 1},
                      BlurCase{"radius_one_below_width", 8, 5, 7, 1}, BlurCase{"radius_zero", 16, 9, 0, 3},
                      BlurCase{"passes_zero", 16, 9, 5, 0}, BlurCase{"one_pass", 33, 21, 1, 1},
                      BlurCase{"two_passes", 31, 17, 2, 2}, BlurCase{"three_passes", 97, 61, 4, 3},
                      BlurCase{"row_with_simd_tail", 67, 5, 6, 3}, BlurCase{"max_radius", 40, 30, 255, 1},
                      BlurCase{"max_passes", 9, 7, 2, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BoxBlurMatchesReference, OnNoise) {
    const BlurCase& c = GetParam();
    const std::vector<std::uint8_t> input =
        xorshift32_bytes(0x9e3779b9u + c.width * 131 + c.height, byte_count(c.width, c.height));
    std::vector<std::uint8_t> pixels = input;

    ASSERT_EQ(box_blur_rgba8(pixels, c.width, c.height, c.radius, c.passes), BoxBlurStatus::ok);

    EXPECT_EQ(pixels, box_blur_reference(input, c.width, c.height, c.radius, c.passes));
    if (c.radius == 0 || c.passes == 0) {
        EXPECT_EQ(pixels, input);
    }
}

// A flat image must stay flat at every radius: this pins the rounding (no bias
// creeping in pass after pass) and the largest window sums, which noise rarely reaches.
TEST(BoxBlur, FlatImagesStayFlat) {
    for (int value : {0, 1, 127, 128, 254, 255}) {
        for (int radius : {1, 2, 17, kMaxBoxBlurRadius}) {
            std::vector<std::uint8_t> pixels(byte_count(19, 11), static_cast<std::uint8_t>(value));
            ASSERT_EQ(box_blur_rgba8(pixels, 19, 11, radius, 3), BoxBlurStatus::ok);
            EXPECT_EQ(pixels, std::vector<std::uint8_t>(pixels.size(), static_cast<std::uint8_t>(value)))
                << "value " << value << ", radius " << radius;
        }
    }
}

// Channels must not leak into one another: a pure red image keeps zero green,
// blue and alpha however far the window reaches.
TEST(BoxBlur, ChannelsAreIndependent) {
    std::vector<std::uint8_t> pixels(byte_count(6, 4), 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = static_cast<std::uint8_t>(40 * (i / 4 % 6));
    const std::vector<std::uint8_t> input = pixels;
    ASSERT_EQ(box_blur_rgba8(pixels, 6, 4, 2, 3), BoxBlurStatus::ok);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 1], 0);
        EXPECT_EQ(pixels[i + 2], 0);
        EXPECT_EQ(pixels[i + 3], 0);
    }
    EXPECT_EQ(pixels, box_blur_reference(input, 6, 4, 2, 3));
}

struct InvalidCall {
    const char* name;
    std::size_t bytes;
    int width;
    int height;
    int radius;
    int passes;
    BoxBlurStatus expected;
};

class BoxBlurRejects : public ::testing::TestWithParam<InvalidCall> {};

INSTANTIATE_TEST_SUITE_P(
    Arguments, BoxBlurRejects,
    ::testing::Values(
        InvalidCall{"zero_width", 0, 0, 5, 1, 1, BoxBlurStatus::invalid_dimensions},
        InvalidCall{"negative_height", 16, 4, -1, 1, 1, BoxBlurStatus::invalid_dimensions},
        InvalidCall{"one_byte_short", 23, 3, 2, 1, 1, BoxBlurStatus::size_mismatch},
        InvalidCall{"one_byte_long", 25, 3, 2, 1, 1, BoxBlurStatus::size_mismatch},
        InvalidCall{"one_pixel_long", 28, 3, 2, 1, 1, BoxBlurStatus::size_mismatch},
        // 65536 * 16384 * 4 is 2^32, which a 32-bit byte count would wrap to 0.
        InvalidCall{"byte_count_wraps_32_bits", 0, 65536, 16384, 1, 1, BoxBlurStatus::size_mismatch},
        InvalidCall{"negative_radius", 24, 3, 2, -1, 1, BoxBlurStatus::invalid_radius},
        InvalidCall{"radius_above_limit", 24, 3, 2, kMaxBoxBlurRadius + 1, 1, BoxBlurStatus::invalid_radius},
        InvalidCall{"negative_passes", 24, 3, 2, 1, -1, BoxBlurStatus::invalid_passes},
        InvalidCall{"passes_above_limit", 24, 3, 2, 1, kMaxBoxBlurPasses + 1, BoxBlurStatus::invalid_passes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BoxBlurRejects, WithItsStatusAndLeavesPixelsUntouched) {
    const InvalidCall& c = GetParam();
    const std::vector<std::uint8_t> input = xorshift32_bytes(7, c.bytes);
    std::vector<std::uint8_t> pixels = input;
    EXPECT_EQ(box_blur_rgba8(pixels, c.width, c.height, c.radius, c.passes), c.expected);
    EXPECT_EQ(pixels, input);
}

// The kernel's rounding rests on this identity; checking every numerator the
// blur can produce, for every window it can use, turns the claim into a fact.
TEST(WindowDivisor, FloorDivideIsExactBelow2To17ForEveryOddWindow) {
    for (std::uint32_t window = 1; window <= 2 * kMaxBoxBlurRadius + 1; window += 2) {
        const WindowDivisor divisor(window);
        for (std::uint32_t n = 0; n < (1u << 17); ++n) {
            if (divisor.floor_divide(n) != n / window) {
                FAIL() << n << " / " << window << " gave " << divisor.floor_divide(n);
            }
        }
    }
}

TEST(WindowDivisor, RoundDivideRoundsToNearestForEveryWindowSum) {
    for (std::uint32_t window = 1; window <= 2 * kMaxBoxBlurRadius + 1; window += 2) {
        const WindowDivisor divisor(window);
        for (std::uint32_t sum = 0; sum <= 255 * window; ++sum) {
            if (divisor.round_divide(sum) != (2 * sum + window) / (2 * window)) {
                FAIL() << sum << " / " << window << " rounded to " << divisor.round_divide(sum);
            }
        }
    }
}

TEST(WindowDivisor, MultiplierFits32BitsFromWindowThree) {
    // The SIMD path multiplies 32-bit lanes; window 1 never reaches it (radius 0 copies).
    EXPECT_LE(WindowDivisor(3).multiplier(), 0xffffffffu);
    EXPECT_GT(WindowDivisor(1).multiplier(), 0xffffffffu);
}

nlohmann::json read_golden() {
    std::ifstream file(QEL_ENGINE_TESTDATA_DIR "/box_blur_golden.json");
    EXPECT_TRUE(file.good()) << "missing fixture " QEL_ENGINE_TESTDATA_DIR "/box_blur_golden.json";
    return nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
}

// Every build (native here, scalar and SIMD WebAssembly in the UI tests) must
// reach the same digest; the reference reaching it too ties the fixture to the
// definition of the blur rather than to whatever the kernel happened to output.
TEST(BoxBlurGolden, NativeOutputMatchesFixtureDigest) {
    const nlohmann::json golden = read_golden();
    ASSERT_TRUE(golden.is_object());
    ASSERT_EQ(golden["input"]["generator"], "xorshift32");
    const int width = golden["width"];
    const int height = golden["height"];
    const int radius = golden["radius"];
    const int passes = golden["passes"];
    const std::vector<std::uint8_t> input =
        xorshift32_bytes(golden["input"]["seed"].get<std::uint32_t>(), byte_count(width, height));
    ASSERT_EQ(sha256_hex(input), golden["inputSha256"]) << "the noise generator changed";

    std::vector<std::uint8_t> pixels = input;
    ASSERT_EQ(box_blur_rgba8(pixels, width, height, radius, passes), BoxBlurStatus::ok);
    EXPECT_EQ(sha256_hex(pixels), golden["outputSha256"]);
    EXPECT_EQ(sha256_hex(box_blur_reference(input, width, height, radius, passes)), golden["outputSha256"]);
}

} // namespace
} // namespace qel::raster
