#include "raster/gaussian_blur.h"

#include "raster/box_blur.h"
#include "testing/gaussian_blur_reference.h"
#include "testing/sha256.h"
#include "testing/xorshift_noise.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qel::raster {
namespace {

using testing::gaussian_blur_reference;
using testing::xorshift32_bytes;

std::size_t byte_count(int width, int height) {
    return static_cast<std::size_t>(width) * height * 4;
}

struct GaussianCase {
    const char* name;
    int width;
    int height;
    double sigma;
    BlurEdges edges;
};

class GaussianBlurMatchesReference : public ::testing::TestWithParam<GaussianCase> {};

// Odd and even box widths (sigma 2 gives 4, 2.5 gives 5, 4 gives 8), windows
// wider than the image, single rows and columns, both edge rules, and a sigma
// too small to blur at all.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GaussianBlurMatchesReference,
    ::testing::Values(GaussianCase{"single_pixel_repeat", 1, 1, 3, BlurEdges::repeat},
                      GaussianCase{"single_pixel_transparent", 1, 1, 3, BlurEdges::transparent},
                      GaussianCase{"even_window_repeat", 37, 23, 2, BlurEdges::repeat},
                      GaussianCase{"even_window_transparent", 37, 23, 2, BlurEdges::transparent},
                      GaussianCase{"odd_window_repeat", 29, 31, 2.5, BlurEdges::repeat},
                      GaussianCase{"odd_window_transparent", 29, 31, 2.5, BlurEdges::transparent},
                      GaussianCase{"sigma_four", 64, 48, 4, BlurEdges::transparent},
                      GaussianCase{"window_wider_than_image", 9, 6, 12, BlurEdges::transparent},
                      GaussianCase{"window_wider_than_image_repeat", 9, 6, 12, BlurEdges::repeat},
                      GaussianCase{"single_row", 41, 1, 3, BlurEdges::transparent},
                      GaussianCase{"single_column", 1, 41, 3, BlurEdges::repeat},
                      GaussianCase{"tiny_sigma_is_identity", 13, 7, 0.5, BlurEdges::transparent},
                      GaussianCase{"sigma_zero", 13, 7, 0, BlurEdges::transparent},
                      GaussianCase{"largest_sigma", 11, 9, kMaxGaussianSigma, BlurEdges::transparent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(GaussianBlurMatchesReference, OnNoise) {
    const GaussianCase& c = GetParam();
    const std::vector<std::uint8_t> input =
        xorshift32_bytes(0x85ebca6bu + c.width * 977 + c.height, byte_count(c.width, c.height));
    std::vector<std::uint8_t> pixels = input;
    ASSERT_EQ(gaussian_blur_rgba8(pixels, c.width, c.height, c.sigma, c.edges), GaussianBlurStatus::ok);
    EXPECT_EQ(pixels,
              gaussian_blur_reference(input, c.width, c.height, c.sigma, c.edges == BlurEdges::transparent));
    if (gaussian_box_window(c.sigma) < 2) {
        EXPECT_EQ(pixels, input);
    }
}

TEST(GaussianBoxWindow, FollowsThreeRootTwoPiOverFour) {
    struct Row {
        double sigma;
        int window;
    };
    for (const Row row : {Row{0, 0}, Row{0.26, 0}, Row{0.27, 1}, Row{1, 2}, Row{2, 4}, Row{2.5, 5}, Row{4, 8},
                          Row{16, 30}, Row{64, 120}, Row{-1, 0}, Row{NAN, 0}}) {
        EXPECT_EQ(gaussian_box_window(row.sigma), row.window) << "sigma " << row.sigma;
    }
}

// The straight-alpha fault: blurring colour and alpha separately pulls the
// transparent black around a shape into its halo. Premultiplied, every pixel
// the halo reaches keeps the square's exact colour.
TEST(GaussianBlur, HaloOfARedSquareStaysRed) {
    const int size = 40;
    std::vector<std::uint8_t> pixels(byte_count(size, size), 0);
    for (int y = 12; y < 28; ++y)
        for (int x = 12; x < 28; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    ASSERT_EQ(gaussian_blur_rgba8(pixels, size, size, 2, BlurEdges::transparent), GaussianBlurStatus::ok);
    const std::uint8_t* one_out = &pixels[(static_cast<std::size_t>(20) * size + 11) * 4];
    EXPECT_GT(one_out[3], 60);
    EXPECT_LT(one_out[3], 200);
    int halo = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] == 0)
            continue;
        ++halo;
        ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4 << " alpha " + std::to_string(pixels[i + 3]);
        ASSERT_EQ(pixels[i + 1], 0);
        ASSERT_EQ(pixels[i + 2], 0);
    }
    EXPECT_GT(halo, 16 * 16);
}

// Transparent edges fade an opaque image towards its border; repeated edges
// keep a flat image flat (no rounding drift over six passes) wherever the
// premultiplied form holds the colour exactly: opaque pixels of any colour,
// and translucent ones whose channels are 0 or 255.
TEST(GaussianBlur, EdgeRules) {
    struct Flat {
        std::uint8_t pixel[4];
    };
    for (const Flat flat :
         {Flat{{0, 0, 0, 255}}, Flat{{1, 254, 128, 255}}, Flat{{200, 7, 99, 255}}, Flat{{255, 0, 255, 1}},
          Flat{{0, 255, 0, 128}}, Flat{{255, 255, 255, 254}}, Flat{{0, 0, 0, 0}}}) {
        std::vector<std::uint8_t> pixels(byte_count(23, 17));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = flat.pixel[i % 4];
        const std::vector<std::uint8_t> input = pixels;
        ASSERT_EQ(gaussian_blur_rgba8(pixels, 23, 17, 5, BlurEdges::repeat), GaussianBlurStatus::ok);
        EXPECT_EQ(pixels, input) << int{flat.pixel[0]} << "," << int{flat.pixel[1]} << ","
                                 << int{flat.pixel[2]} << "," << int{flat.pixel[3]};
    }
    std::vector<std::uint8_t> opaque(byte_count(40, 40), 255);
    ASSERT_EQ(gaussian_blur_rgba8(opaque, 40, 40, 3, BlurEdges::transparent), GaussianBlurStatus::ok);
    const auto alpha = [&](int x, int y) { return opaque[(static_cast<std::size_t>(y) * 40 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(20, 20), 255);
    EXPECT_LT(alpha(0, 20), 160); // about half of a Gaussian's mass lies outside at the edge
    EXPECT_GT(alpha(0, 20), 96);
    EXPECT_LT(alpha(0, 0), alpha(0, 20)); // a corner loses on both axes
}

// Across a straight edge between opaque and transparent, the three boxes must
// follow the Gaussian's integral: alpha(k) ~ 255 * Phi(-(k + 0.5) / sigma).
TEST(GaussianBlur, EdgeProfileFollowsTheGaussianIntegral) {
    for (double sigma : {3.0, 4.0, 8.0, 16.0}) {
        const int width = 8 * static_cast<int>(sigma) + 8;
        const int edge = width / 2;
        std::vector<std::uint8_t> pixels(byte_count(width, 1), 0);
        for (int x = 0; x < edge; ++x) {
            pixels[static_cast<std::size_t>(x) * 4 + 1] = 255;
            pixels[static_cast<std::size_t>(x) * 4 + 3] = 255;
        }
        ASSERT_EQ(gaussian_blur_rgba8(pixels, width, 1, sigma, BlurEdges::repeat), GaussianBlurStatus::ok);
        for (int x = 0; x < width; ++x) {
            const double centre = x + 0.5 - edge;
            const double expected = 255.0 * 0.5 * std::erfc(centre / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(pixels[static_cast<std::size_t>(x) * 4 + 3], expected, 6.0)
                << "sigma " << sigma << ", x " << x;
        }
    }
}

struct InvalidGaussian {
    const char* name;
    std::size_t bytes;
    int width;
    int height;
    double sigma;
    int edges;
    GaussianBlurStatus expected;
};

class GaussianBlurRejects : public ::testing::TestWithParam<InvalidGaussian> {};

INSTANTIATE_TEST_SUITE_P(
    Arguments, GaussianBlurRejects,
    ::testing::Values(
        InvalidGaussian{"zero_width", 0, 0, 5, 2, 1, GaussianBlurStatus::invalid_dimensions},
        InvalidGaussian{"negative_height", 16, 4, -1, 2, 1, GaussianBlurStatus::invalid_dimensions},
        InvalidGaussian{"one_byte_short", 23, 3, 2, 2, 1, GaussianBlurStatus::size_mismatch},
        InvalidGaussian{"byte_count_wraps_32_bits", 0, 65536, 16384, 2, 1, GaussianBlurStatus::size_mismatch},
        InvalidGaussian{"negative_sigma", 24, 3, 2, -0.5, 1, GaussianBlurStatus::invalid_sigma},
        InvalidGaussian{"nan_sigma", 24, 3, 2, NAN, 1, GaussianBlurStatus::invalid_sigma},
        InvalidGaussian{"infinite_sigma", 24, 3, 2, INFINITY, 1, GaussianBlurStatus::invalid_sigma},
        InvalidGaussian{"sigma_above_limit", 24, 3, 2, kMaxGaussianSigma + 1, 1,
                        GaussianBlurStatus::invalid_sigma},
        InvalidGaussian{"unknown_edges", 24, 3, 2, 2, 2, GaussianBlurStatus::invalid_edges}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(GaussianBlurRejects, WithItsStatusAndLeavesPixelsUntouched) {
    const InvalidGaussian& c = GetParam();
    const std::vector<std::uint8_t> input = xorshift32_bytes(11, c.bytes);
    std::vector<std::uint8_t> pixels = input;
    EXPECT_EQ(gaussian_blur_rgba8(pixels, c.width, c.height, c.sigma, static_cast<BlurEdges>(c.edges)),
              c.expected);
    EXPECT_EQ(pixels, input);
}

// The Gaussian's even boxes divide by even windows too: the reciprocal must be
// exact for every window the largest sigma reaches, not only the odd ones.
TEST(WindowDivisor, RoundDivideIsExactForEvenWindows) {
    for (std::uint32_t window = 2; window <= 2 * kMaxBoxBlurRadius; window += 2) {
        const WindowDivisor divisor(window);
        for (std::uint32_t sum = 0; sum <= 255 * window; ++sum) {
            if (divisor.round_divide(sum) != (2 * sum + window) / (2 * window)) {
                FAIL() << sum << " / " << window << " rounded to " << divisor.round_divide(sum);
            }
        }
    }
}

// Every build (native here, scalar and SIMD WebAssembly in the loader's tests)
// must reach each case's digest; the reference reaching it too ties the
// fixture to the definition of the blur rather than to the kernel's output.
TEST(GaussianBlurGolden, NativeOutputMatchesFixtureDigests) {
    std::ifstream file(QEL_ENGINE_TESTDATA_DIR "/gaussian_blur_golden.json");
    ASSERT_TRUE(file.good());
    const nlohmann::json golden = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(golden.is_object());
    ASSERT_FALSE(golden["cases"].empty());
    for (const nlohmann::json& c : golden["cases"]) {
        const int width = c["width"];
        const int height = c["height"];
        const double sigma = c["sigma"];
        const int edges = c["edges"];
        const std::vector<std::uint8_t> input =
            xorshift32_bytes(c["seed"].get<std::uint32_t>(), byte_count(width, height));
        std::vector<std::uint8_t> pixels = input;
        ASSERT_EQ(gaussian_blur_rgba8(pixels, width, height, sigma, static_cast<BlurEdges>(edges)),
                  GaussianBlurStatus::ok);
        EXPECT_EQ(testing::sha256_hex(pixels), c["outputSha256"]) << c.dump();
        EXPECT_EQ(testing::sha256_hex(gaussian_blur_reference(input, width, height, sigma, edges == 1)),
                  c["outputSha256"])
            << c.dump();
    }
}

} // namespace
} // namespace qel::raster
