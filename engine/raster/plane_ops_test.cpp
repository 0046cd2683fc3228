/*
 * Checks the in-place plane operations from every side: dilate, erode and soften are compared byte
 * for byte with the reference versions over several plane shapes at every radius up to 60.
 * Soften's flat-plane and radius-zero behaviour is pinned down, and its single-precision rounded
 * mean is checked against whole-number division for every sum a window can hold. Each rejection
 * status must leave the plane unchanged. Outputs are also matched against SHA-256 digests in a
 * JSON fixture. All inputs come from seeded xorshift noise, so a fixture seed rebuilds the same
 * plane in every build.
 */
#include "raster/plane_ops.h"

#include "testing/plane_ops_reference.h"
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

using testing::xorshift32_bytes;

// Dense noise saturates a maximum within a few pixels; sparse spikes over zero
// keep large windows telling, so both kinds are used.
std::vector<std::uint8_t> test_plane(std::uint32_t seed, int width, int height, bool sparse) {
    // The byte count is multiplied in size_t, so width × height cannot overflow int here.
    std::vector<std::uint8_t> plane = xorshift32_bytes(seed, static_cast<std::size_t>(width) * height);
    if (sparse) {
        // The mask is drawn from a second seed, derived by XOR, so it is not the same byte stream
        // as the values: mask bytes 0–7 keep the noise value, 251–255 give 255, and every other
        // mask byte gives 0.
        const std::vector<std::uint8_t> mask = xorshift32_bytes(seed ^ 0x5bd1e995u, plane.size());
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = mask[i] < 8 ? plane[i] : (mask[i] > 250 ? 255 : 0);
    }
    return plane;
}

// name becomes the test's suffix through the name generator passed to INSTANTIATE_TEST_SUITE_P.
struct PlaneShape {
    const char* name;
    int width;
    int height;
    bool sparse;
};

class PlaneOpsMatchReferences : public ::testing::TestWithParam<PlaneShape> {};

// The 1 × 1, single-row and single-column shapes leave one axis with a single sample, so one of
// the two passes sees windows cut at both ends at once.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PlaneOpsMatchReferences,
    ::testing::Values(PlaneShape{"single_pixel", 1, 1, false}, PlaneShape{"single_row", 47, 1, true},
                      PlaneShape{"single_column", 1, 47, false}, PlaneShape{"noise", 37, 29, false},
                      PlaneShape{"spikes", 37, 29, true}, PlaneShape{"wide_spikes", 97, 5, true},
                      PlaneShape{"tall_noise", 6, 71, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every radius from 0 to 60: windows narrower than, equal to and wider than
// the plane, and every block alignment of the running maximum.
TEST_P(PlaneOpsMatchReferences, AtEveryRadiusUpTo60) {
    const PlaneShape& s = GetParam();
    // Each shape gets its own data through the seed: for 37 × 29 it is 0x2545f491 + 37 × 131 + 29.
    const std::vector<std::uint8_t> input =
        test_plane(0x2545f491u + s.width * 131 + s.height, s.width, s.height, s.sparse);
    for (int radius = 0; radius <= 60; ++radius) {
        std::vector<std::uint8_t> dilated = input;
        ASSERT_EQ(dilate_plane(dilated, s.width, s.height, radius), PlaneStatus::ok);
        ASSERT_EQ(dilated, testing::dilate_reference(input, s.width, s.height, radius))
            << "dilate, radius " << radius;

        std::vector<std::uint8_t> eroded = input;
        ASSERT_EQ(erode_plane(eroded, s.width, s.height, radius), PlaneStatus::ok);
        ASSERT_EQ(eroded, testing::erode_reference(input, s.width, s.height, radius))
            << "erode, radius " << radius;

        // Each whole radius is paired with radius + 0.5, which rounds to the next r': 3.5 gives
        // floor(4.0) = 4, and 0 and 0.5 give max(1, 0) = 1 and max(1, 1) = 1.
        for (double r : {static_cast<double>(radius), radius + 0.5}) {
            std::vector<std::uint8_t> softened = input;
            ASSERT_EQ(soften_plane(softened, s.width, s.height, r), PlaneStatus::ok);
            ASSERT_EQ(softened, testing::soften_reference(input, s.width, s.height, r))
                << "soften, radius " << r;
        }
    }
}

// Soften never goes below a flat plane's value and keeps it exactly; radius 0
// still softens (r' is at least 1), unlike Dilate and Erode.
TEST(PlaneOps, FlatPlanesAndRadiusZero) {
    for (int value : {0, 1, 128, 255}) {
        std::vector<std::uint8_t> plane(15 * 9, static_cast<std::uint8_t>(value));
        // On a flat plane every cut window holds only `value`, so its mean is exactly value and
        // floor(value + 0.5) gives it back.
        ASSERT_EQ(soften_plane(plane, 15, 9, 7), PlaneStatus::ok);
        EXPECT_EQ(plane, std::vector<std::uint8_t>(15 * 9, static_cast<std::uint8_t>(value)));
    }
    std::vector<std::uint8_t> spike(9 * 9, 0);
    spike[4 * 9 + 4] = 255;
    std::vector<std::uint8_t> unchanged = spike;
    // Radius 0 makes the window 1 × 1, so dilate must be the identity here.
    ASSERT_EQ(dilate_plane(unchanged, 9, 9, 0), PlaneStatus::ok);
    EXPECT_EQ(unchanged, spike);
    std::vector<std::uint8_t> softened = spike;
    ASSERT_EQ(soften_plane(softened, 9, 9, 0), PlaneStatus::ok);
    EXPECT_EQ(softened[4 * 9 + 4], 28); // 255 / 3 per axis, rounded twice: 85, then 28
}

// Soften's single-precision mean against whole-number division, at every sum
// a window can hold: small counts, and the largest, where the margin between
// the quotient and the nearest whole number is thinnest.
struct MeanCounts {
    const char* name;
    int first;
    int last;
};

class SoftenMeanIsExact : public ::testing::TestWithParam<MeanCounts> {};

INSTANTIATE_TEST_SUITE_P(Counts, SoftenMeanIsExact,
                         ::testing::Values(MeanCounts{"small", 1, 400},
                                           MeanCounts{"largest", 2 * kMaxPlaneRadius - 30,
                                                      2 * kMaxPlaneRadius + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SoftenMeanIsExact, ForEverySumOfTheWindow) {
    for (int count = GetParam().first; count <= GetParam().last; ++count) {
        const float reciprocal = plane_detail::half_reciprocal(count);
        for (std::int32_t sum = 0; sum <= 255 * count; ++sum) {
            // Whole-number floor((2 sum + count) / (2 count)) is floor(sum / count + 1/2): sum 255
            // and count 3 give 513 / 6 = 85.
            const auto exact = static_cast<std::uint8_t>((2 * sum + count) / (2 * count));
            ASSERT_EQ(plane_detail::rounded_mean(sum, count, reciprocal), exact)
                << "sum " << sum << ", count " << count;
        }
    }
}

struct InvalidPlaneCall {
    const char* name;
    std::size_t bytes;
    int width;
    int height;
    double radius;
    PlaneStatus expected;
};

class PlaneOpsReject : public ::testing::TestWithParam<InvalidPlaneCall> {};

INSTANTIATE_TEST_SUITE_P(
    Arguments, PlaneOpsReject,
    ::testing::Values(
        InvalidPlaneCall{"zero_width", 0, 0, 4, 1, PlaneStatus::invalid_dimensions},
        InvalidPlaneCall{"negative_height", 4, 4, -1, 1, PlaneStatus::invalid_dimensions},
        InvalidPlaneCall{"one_byte_short", 11, 3, 4, 1, PlaneStatus::size_mismatch},
        InvalidPlaneCall{"one_byte_long", 13, 3, 4, 1, PlaneStatus::size_mismatch},
        InvalidPlaneCall{"product_wraps_32_bits", 0, 65536, 65536, 1, PlaneStatus::size_mismatch},
        InvalidPlaneCall{"negative_radius", 12, 3, 4, -1, PlaneStatus::invalid_radius},
        InvalidPlaneCall{"radius_above_limit", 12, 3, 4, kMaxPlaneRadius + 1, PlaneStatus::invalid_radius}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PlaneOpsReject, WithItsStatusAndLeavesThePlaneUntouched) {
    const InvalidPlaneCall& c = GetParam();
    const std::vector<std::uint8_t> input = xorshift32_bytes(3, c.bytes);
    // dilate and erode take an int radius, so it is truncated: -1 stays -1 and kMaxPlaneRadius + 1
    // stays out of range.
    const int whole = static_cast<int>(c.radius);
    for (int op = 0; op < 3; ++op) {
        std::vector<std::uint8_t> plane = input;
        const PlaneStatus status = op == 0   ? dilate_plane(plane, c.width, c.height, whole)
                                   : op == 1 ? erode_plane(plane, c.width, c.height, whole)
                                             : soften_plane(plane, c.width, c.height, c.radius);
        EXPECT_EQ(status, c.expected) << "operation " << op;
        EXPECT_EQ(plane, input) << "operation " << op;
    }
    std::vector<std::uint8_t> plane = input;
    // The invalid_radius cases have a valid 3 × 4 plane of 12 bytes, so a NaN radius given to
    // soften can only be reported as invalid_radius.
    if (c.expected == PlaneStatus::invalid_radius) {
        EXPECT_EQ(soften_plane(plane, c.width, c.height, NAN), PlaneStatus::invalid_radius);
    }
}

// Every build (native here, scalar and SIMD WebAssembly in the loader's tests)
// must reach each case's digest; the references reaching it too tie the fixture
// to the operations' definitions.
TEST(PlaneOpsGolden, NativeOutputMatchesFixtureDigests) {
    std::ifstream file(QEL_ENGINE_TESTDATA_DIR "/plane_ops_golden.json");
    ASSERT_TRUE(file.good());
    // With exceptions off, malformed JSON yields a discarded value rather than throwing, and the
    // is_object check then fails.
    const nlohmann::json golden = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(golden.is_object());
    // An empty case list would otherwise let the test pass without checking anything.
    ASSERT_FALSE(golden["cases"].empty());
    for (const nlohmann::json& c : golden["cases"]) {
        const int width = c["width"];
        const int height = c["height"];
        const double radius = c["radius"];
        const std::string op = c["op"];
        const std::vector<std::uint8_t> input =
            test_plane(c["seed"].get<std::uint32_t>(), width, height, c["sparse"]);
        std::vector<std::uint8_t> plane = input;
        std::vector<std::uint8_t> expected;
        if (op == "dilate") {
            // The fixture stores radius as a number, and dilate and erode use its truncated whole
            // part.
            ASSERT_EQ(dilate_plane(plane, width, height, static_cast<int>(radius)), PlaneStatus::ok);
            expected = testing::dilate_reference(input, width, height, static_cast<int>(radius));
        } else if (op == "erode") {
            ASSERT_EQ(erode_plane(plane, width, height, static_cast<int>(radius)), PlaneStatus::ok);
            expected = testing::erode_reference(input, width, height, static_cast<int>(radius));
        } else {
            ASSERT_EQ(soften_plane(plane, width, height, radius), PlaneStatus::ok);
            expected = testing::soften_reference(input, width, height, radius);
        }
        // The built output and the reference output must both reach the fixture digest. The second
        // check fails on its own if the fixture and the operations' definitions drift apart.
        EXPECT_EQ(testing::sha256_hex(plane), c["outputSha256"]) << c.dump();
        EXPECT_EQ(testing::sha256_hex(expected), c["outputSha256"]) << c.dump();
    }
}

} // namespace
} // namespace qel::raster
