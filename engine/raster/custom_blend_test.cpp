/*
 * Tests the custom blend kernel against double-precision references written from the painter's
 * formulas. reference_blend gives each mode's B(b, s) and reference_composite applies the header's
 * composite over the backdrop's alpha. blend_one runs the kernel on a single pixel, and the
 * parameterised tests sweep modes, channel levels and alphas against those references. Further
 * tests check exact whole-number rounding of the weighted mean, the channel function's piecewise
 * edges, dissolve's dependence on device position and its standalone form, the threshold against
 * std::sin, refusal of bad arguments, and digests of seeded noise listed in a JSON fixture.
 */
#include "raster/custom_blend.h"

#include "testing/sha256.h"
#include "testing/xorshift_noise.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qel::raster {
namespace {

using testing::xorshift32_bytes;
using Pixel = std::array<std::uint8_t, 4>;

// Widens width to size_t before multiplying so the product is never taken in int; 64 by 64 gives
// 16384 bytes.
std::size_t byte_count(int width, int height) {
    return static_cast<std::size_t>(width) * height * 4;
}

// The modes' definitions as written for the painter, in double precision and
// with the piecewise forms kept apart, so the kernel's single-precision and
// merged forms are checked against them rather than against themselves.
double reference_blend(CustomBlendMode mode, double b, double s) {
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Vivid light's two pieces, 1 − (1 − b)/(2s) for s ≤ 0.5 and b/(2(1 − s)) above. The checks
    // before each division settle the zero denominators and give b = 1 precedence over s = 0 and b
    // = 0 over s = 1. Example: b = 0.5, s = 0.75 gives 0.5/0.5 = 1.
    const auto vivid = [&](double bb, double ss) {
        if (ss <= 0.5) {
            if (bb == 1.0)
                return 1.0;
            if (ss == 0.0)
                return 0.0;
            return clamp(1.0 - (1.0 - bb) / (2.0 * ss));
        }
        if (bb == 0.0)
            return 0.0;
        if (ss == 1.0)
            return 1.0;
        return clamp(bb / (2.0 * (1.0 - ss)));
    };
    switch (mode) {
    case CustomBlendMode::linear_burn:
        return clamp(b + s - 1.0);
    case CustomBlendMode::linear_dodge:
        return clamp(b + s);
    case CustomBlendMode::vivid_light:
        return vivid(b, s);
    case CustomBlendMode::linear_light:
        return s <= 0.5 ? clamp(b + 2.0 * s - 1.0) : clamp(b + 2.0 * (s - 0.5));
    case CustomBlendMode::pin_light:
        return s <= 0.5 ? std::min(b, 2.0 * s) : std::max(b, 2.0 * s - 1.0);
    case CustomBlendMode::hard_mix:
        // A vivid result of exactly 0.5, as from b = 0.5, s = 0.5 where 1 − 0.5/1 = 0.5, counts as
        // 1.
        return vivid(b, s) >= 0.5 ? 1.0 : 0.0;
    case CustomBlendMode::subtract:
        return clamp(b - s);
    case CustomBlendMode::divide:
        // A zero source gives 1 for any positive backdrop and 0 for a zero one instead of dividing
        // by zero.
        return s <= 0.0 ? (b > 0.0 ? 1.0 : 0.0) : clamp(b / s);
    case CustomBlendMode::dissolve:
        break;
    }
    // Dissolve has no channel formula and is kept out of kCompositeModes; returning b only keeps
    // the function total.
    return b;
}

// The composite over the backdrop's alpha, in double precision.
std::array<double, 4> reference_composite(CustomBlendMode mode, const Pixel& backdrop, const Pixel& source) {
    const double as = source[3] / 255.0;
    const double ab = backdrop[3] / 255.0;
    const double ao = as + ab * (1.0 - as);
    // Both alphas zero leaves nothing to divide by, so the expected pixel is all zeros.
    if (ao <= 0.0)
        return {0, 0, 0, 0};
    std::array<double, 4> out{};
    for (int c = 0; c < 3; ++c) {
        const double b = backdrop[c] / 255.0;
        const double s = source[c] / 255.0;
        // Left unrounded on the 0…255 scale so tests can accept the kernel's byte within 1.0 of
        // it.
        out[c] = 255.0 * (as * (1 - ab) * s + as * ab * reference_blend(mode, b, s) + (1 - as) * ab * b) / ao;
    }
    out[3] = 255.0 * ao;
    return out;
}

// Runs the kernel on one pixel at device origin (0, 0). The backdrop is a by-value copy, and
// EXPECT is used because gtest's ASSERT macros need a void-returning function.
Pixel blend_one(CustomBlendMode mode, Pixel backdrop, const Pixel& source) {
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 1, 1, mode, 0, 0), CustomBlendStatus::ok);
    return backdrop;
}

// The eight modes other than dissolve, each of which goes through the composite.
constexpr std::array kCompositeModes = {
    CustomBlendMode::linear_burn,  CustomBlendMode::linear_dodge, CustomBlendMode::vivid_light,
    CustomBlendMode::linear_light, CustomBlendMode::pin_light,    CustomBlendMode::hard_mix,
    CustomBlendMode::subtract,     CustomBlendMode::divide,
};

// The two cases the old composite got wrong: it blended against the
// backdrop's colour as if the backdrop were opaque.
TEST(CustomBlend, LinearBurnOverTransparentIsTheSource) {
    EXPECT_EQ(blend_one(CustomBlendMode::linear_burn, {0, 0, 0, 0}, {204, 51, 51, 255}),
              (Pixel{204, 51, 51, 255}));
    // Alpha 0 gives the backdrop's colour weight zero in every term, so its non-zero colour bytes
    // must not reach the result.
    EXPECT_EQ(blend_one(CustomBlendMode::linear_burn, {90, 200, 10, 0}, {204, 51, 51, 255}),
              (Pixel{204, 51, 51, 255}));
}

TEST(CustomBlend, SubtractOverHalfTransparentWhiteIsMidGrey) {
    // With αs = 1 the weights are 127/255 for the source and 128/255 for the blend. Red: (127·204
    // + 128·51)/255 ≈ 127.2. Green and blue: (127·51 + 128·204)/255 ≈ 127.8. Hence the 127…128
    // band.
    const Pixel out = blend_one(CustomBlendMode::subtract, {255, 255, 255, 128}, {204, 51, 51, 255});
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(out[c], 127) << "channel " << c;
        EXPECT_LE(out[c], 128) << "channel " << c;
    }
    EXPECT_EQ(out[3], 255);
}

// name becomes each instance's test-name suffix through the lambda below, so it must be a valid
// gtest name.
struct BackdropAlphaCase {
    const char* name;
    std::uint8_t backdrop_alpha;
};

class CustomBlendOverBackdrop : public ::testing::TestWithParam<BackdropAlphaCase> {};

INSTANTIATE_TEST_SUITE_P(Alphas, CustomBlendOverBackdrop,
                         ::testing::Values(BackdropAlphaCase{"transparent", 0}, BackdropAlphaCase{"faint", 1},
                                           BackdropAlphaCase{"half", 128}, BackdropAlphaCase{"most", 230},
                                           BackdropAlphaCase{"opaque", 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every mode, channel values at the pieces' edges (0, the 0.5 boundary, 1)
// and between them, and source alphas from none to full, against the sound
// formula within one step of rounding.
TEST_P(CustomBlendOverBackdrop, EveryModeFollowsTheSoundComposite) {
    const std::uint8_t ab = GetParam().backdrop_alpha;
    // 127 and 128 (0.498 and 0.502) straddle the 0.5 switch of the piecewise modes; 1 and 254 sit
    // next to the ends.
    const std::array<std::uint8_t, 8> levels = {0, 1, 64, 127, 128, 200, 254, 255};
    const std::array<std::uint8_t, 4> alphas = {0, 77, 128, 255};
    for (CustomBlendMode mode : kCompositeModes) {
        for (std::uint8_t b : levels)
            for (std::uint8_t s : levels)
                for (std::uint8_t as : alphas) {
                    // Channel pairs (b, s), (255 − b, s) and (128, 255 − s) give each pixel three
                    // different combinations.
                    const Pixel backdrop = {b, static_cast<std::uint8_t>(255 - b), 128, ab};
                    const Pixel source = {s, s, static_cast<std::uint8_t>(255 - s), as};
                    const Pixel out = blend_one(mode, backdrop, source);
                    const std::array<double, 4> want = reference_composite(mode, backdrop, source);
                    for (int c = 0; c < 4; ++c) {
                        // ASSERT stops at the first bad byte, with the whole case in the message;
                        // each backdrop alpha runs 8·8·8·4 = 2048 blends.
                        ASSERT_NEAR(out[c], want[c], 1.0)
                            << "mode " << static_cast<int>(mode) << " channel " << c << " b " << int{b}
                            << " s " << int{s} << " as " << int{as} << " ab " << int{ab};
                    }
                }
    }
}

// Opaque over opaque is the plain blend result; a transparent source leaves
// the backdrop's bytes exactly, except a fully transparent one, which is zeroed.
TEST(CustomBlend, OpaqueBackdropsAndTransparentSources) {
    for (CustomBlendMode mode : kCompositeModes) {
        const Pixel out = blend_one(mode, {200, 30, 128, 255}, {100, 220, 128, 255});
        for (int c = 0; c < 3; ++c) {
            // Picks the channel's bytes from the two pixels above: backdrop 200, 30, 128 against
            // source 100, 220, 128.
            const double b = (c == 0 ? 200 : c == 1 ? 30 : 128) / 255.0;
            const double s = (c == 0 ? 100 : c == 1 ? 220 : 128) / 255.0;
            EXPECT_NEAR(out[c], 255.0 * reference_blend(mode, b, s), 1.0) << static_cast<int>(mode);
        }
        EXPECT_EQ(out[3], 255);
        // Source alpha 0 zeroes the source and blend weights and leaves αo = αb, so the backdrop's
        // own bytes must come back even at αb = 3.
        EXPECT_EQ(blend_one(mode, {17, 99, 250, 3}, {255, 0, 0, 0}), (Pixel{17, 99, 250, 3}));
        // With αb = 0 as well, αo = 0 and the pixel becomes zeros.
        EXPECT_EQ(blend_one(mode, {17, 99, 250, 0}, {255, 0, 0, 0}), (Pixel{0, 0, 0, 0}));
    }
}

// Every pair of alphas: the kernel's bytes are the weighted mean of source,
// blend result and backdrop rounded exactly once (whole-number arithmetic
// here), whichever path the kernel takes for full alphas.
TEST(CustomBlend, EveryAlphaPairRoundsTheWeightedMeanOnce) {
    const std::array<std::uint8_t, 3> backdrop_colour = {0, 77, 255};
    const std::array<std::uint8_t, 3> source_colour = {255, 200, 3};
    for (CustomBlendMode mode : {CustomBlendMode::subtract, CustomBlendMode::vivid_light}) {
        // as starts at 1 so total, which equals 255·as + ab·(255 − as), is at least 255 and never
        // divides by zero.
        for (std::uint32_t as = 1; as < 256; ++as)
            for (std::uint32_t ab = 0; ab < 256; ++ab) {
                const Pixel out = blend_one(
                    mode,
                    {backdrop_colour[0], backdrop_colour[1], backdrop_colour[2],
                     static_cast<std::uint8_t>(ab)},
                    {source_colour[0], source_colour[1], source_colour[2], static_cast<std::uint8_t>(as)});
                // Each weight is 255² times its alpha term: αs(1 − αb), αs·αb and (1 − αs)·αb.
                // total is 255²·αo.
                const std::uint64_t source_only = as * (255 - ab);
                const std::uint64_t both = as * ab;
                const std::uint64_t backdrop_only = (255 - as) * ab;
                const std::uint64_t total = source_only + both + backdrop_only;
                for (int c = 0; c < 3; ++c) {
                    const float b = backdrop_colour[c] / 255.0f;
                    const float sc = source_colour[c] / 255.0f;
                    // B as one byte, rounded half up from the kernel's own float channel function,
                    // so this checks only the composite's rounding.
                    const auto mixed =
                        static_cast<std::uint64_t>(custom_blend_channel(mode, b, sc) * 255.0f + 0.5f);
                    // Adding total/2 rounds the weighted mean half up. Example: as = 255, ab = 0
                    // leaves only source_only = 65025, so want is the source byte.
                    const std::uint64_t want = (source_only * source_colour[c] + both * mixed +
                                                backdrop_only * backdrop_colour[c] + total / 2) /
                                               total;
                    ASSERT_EQ(out[c], want) << "mode " << static_cast<int>(mode) << " as " << as << " ab "
                                            << ab << " channel " << c;
                }
                // αo·255 is total/255, rounded by adding 127. Example: as = 128, ab = 255 gives
                // total = 32640 + 32385 = 65025, alpha 255.
                ASSERT_EQ(out[3], (total + 127) / 255) << "as " << as << " ab " << ab;
            }
    }
}

TEST(CustomBlend, ChannelEdgesOfThePiecewiseModes) {
    struct Row {
        CustomBlendMode mode;
        float b;
        float s;
        float want;
    };
    for (const Row row : {
             Row{CustomBlendMode::vivid_light, 1.0f, 0.0f, 1.0f}, // b = 1 wins over s = 0
             Row{CustomBlendMode::vivid_light, 0.5f, 0.0f, 0.0f},
             Row{CustomBlendMode::vivid_light, 0.0f, 1.0f, 0.0f}, // b = 0 wins over s = 1
             Row{CustomBlendMode::vivid_light, 0.5f, 1.0f, 1.0f},
             Row{CustomBlendMode::vivid_light, 0.5f, 0.75f, 1.0f},
             Row{CustomBlendMode::hard_mix, 0.5f, 0.5f, 1.0f},
             Row{CustomBlendMode::hard_mix, 0.4f, 0.5f, 0.0f},
             Row{CustomBlendMode::divide, 0.0f, 0.0f, 0.0f},
             Row{CustomBlendMode::divide, 0.2f, 0.0f, 1.0f},
             Row{CustomBlendMode::divide, 0.2f, 0.4f, 0.5f},
             Row{CustomBlendMode::pin_light, 0.9f, 0.25f, 0.5f},
             Row{CustomBlendMode::pin_light, 0.1f, 0.75f, 0.5f},
             Row{CustomBlendMode::linear_light, 0.5f, 0.25f, 0.0f},
             Row{CustomBlendMode::linear_light, 0.5f, 0.75f, 1.0f},
         }) {
        // EXPECT_FLOAT_EQ allows a few units in the last place, enough for 0.2f/0.4f against 0.5f.
        // Pin light with b = 0.9, s = 0.25 gives min(0.9, 0.5) = 0.5.
        EXPECT_FLOAT_EQ(custom_blend_channel(row.mode, row.b, row.s), row.want)
            << static_cast<int>(row.mode) << " b " << row.b << " s " << row.s;
    }
}

// Dissolve at alpha 0.5 makes about half the pixels the source at alpha 1 and
// leaves the rest; the choice follows the device position only, so a region
// painted again, or at another origin, shows the same dots at the same places.
TEST(CustomBlend, DissolveDependsOnlyOnDevicePosition) {
    const int size = 64;
    std::vector<std::uint8_t> source(byte_count(size, size));
    // Only red and alpha are set; the vector's value-initialisation zeroes the rest. Over an
    // all-zero backdrop an untaken pixel keeps alpha 0 and a taken one reads 255.
    for (std::size_t i = 0; i < source.size(); i += 4) {
        source[i] = 255;
        source[i + 3] = 128;
    }
    std::vector<std::uint8_t> first(byte_count(size, size), 0);
    ASSERT_EQ(custom_blend_rgba8(first, source, size, size, CustomBlendMode::dissolve, 100, 200),
              CustomBlendStatus::ok);
    int taken = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) {
        if (first[i + 3] == 0)
            continue;
        ASSERT_EQ(first[i + 3], 255);
        ASSERT_EQ(first[i], 255);
        ++taken;
    }
    // Of 4096 pixels, more than 1843 and fewer than 2252 must be taken for alpha 128/255 ≈ 0.502.
    EXPECT_GT(taken, size * size * 45 / 100);
    EXPECT_LT(taken, size * size * 55 / 100);

    std::vector<std::uint8_t> again(byte_count(size, size), 0);
    ASSERT_EQ(custom_blend_rgba8(again, source, size, size, CustomBlendMode::dissolve, 100, 200),
              CustomBlendStatus::ok);
    // Same inputs at the same origin must give identical bytes, so no state carries between calls.
    EXPECT_EQ(again, first);

    // The same pixels seen from a region that starts 3 columns and 5 rows earlier.
    std::vector<std::uint8_t> shifted(byte_count(size, size), 0);
    ASSERT_EQ(custom_blend_rgba8(shifted, source, size, size, CustomBlendMode::dissolve, 97, 195),
              CustomBlendStatus::ok);
    // Pixel (x, y) of shifted lies at device (97 + x, 195 + y), which is first's (x − 3, y − 5).
    // Only the overlap with x ≥ 3 and y ≥ 5 exists in both.
    for (int y = 5; y < size; ++y)
        for (int x = 3; x < size; ++x)
            ASSERT_EQ(shifted[(static_cast<std::size_t>(y) * size + x) * 4 + 3],
                      first[(static_cast<std::size_t>(y - 5) * size + x - 3) * 4 + 3])
                << x << "," << y;
}

// Dissolve alone, drawn over any backdrop with source-over, is the blend's
// dissolve over that backdrop.
TEST(CustomBlend, DissolveAloneOverTheBackdropIsTheBlend) {
    const int width = 37;
    const int height = 23;
    const std::vector<std::uint8_t> source = xorshift32_bytes(321, byte_count(width, height));
    std::vector<std::uint8_t> blended = xorshift32_bytes(654, byte_count(width, height));
    std::vector<std::uint8_t> over = blended;
    // The odd 37 by 23 size and the negative origin_x move the pattern away from zero on both
    // axes.
    ASSERT_EQ(custom_blend_rgba8(blended, source, width, height, CustomBlendMode::dissolve, -20, 9),
              CustomBlendStatus::ok);
    std::vector<std::uint8_t> alone = source;
    ASSERT_EQ(dissolve_rgba8(alone, width, height, -20, 9), CustomBlendStatus::ok);
    for (std::size_t i = 0; i < alone.size(); i += 4) {
        ASSERT_TRUE(alone[i + 3] == 0 || alone[i + 3] == 255) << i / 4;
        // With alphas only 0 or 255, source-over reduces to copying each opaque pixel and keeping
        // the backdrop under transparent ones.
        if (alone[i + 3] == 255)
            std::copy_n(&alone[i], 4, &over[i]);
        else
            ASSERT_EQ(alone[i] | alone[i + 1] | alone[i + 2], 0) << i / 4;
    }
    EXPECT_EQ(over, blended);
    std::vector<std::uint8_t> short_pixels(4 * 5);
    // 20 bytes against 3·2·4 = 24.
    EXPECT_EQ(dissolve_rgba8(short_pixels, 3, 2, 0, 0), CustomBlendStatus::size_mismatch);
    // The same 20 bytes also mismatch a width of 0, so this status shows dimensions are checked
    // first.
    EXPECT_EQ(dissolve_rgba8(short_pixels, 0, 2, 0, 0), CustomBlendStatus::invalid_dimensions);
}

TEST(CustomBlend, DissolveThresholdFollowsTheSine) {
    // Steps of 41 and 37 from −40 to 4000 reach negative coordinates and large sine arguments.
    for (int y = -40; y <= 4000; y += 37)
        for (int x = -40; x <= 4000; x += 41) {
            const double v = std::sin(x * 127.1 + y * 311.7) * 43758.5453;
            const double want = v - std::floor(v);
            const double got = dissolve_threshold(x, y);
            // Near a whole number the fraction wraps; compare on the circle.
            const double gap = std::abs(got - want);
            // The product by 43758.5453 scales any difference between the sines by about 4.4·10⁴,
            // so the 10⁻⁶ bound asks them to agree within about 2.3·10⁻¹¹.
            ASSERT_LT(std::min(gap, 1.0 - gap), 1e-6) << x << "," << y;
        }
}

TEST(CustomBlend, RefusesBadArgumentsAndLeavesTheBackdrop) {
    std::vector<std::uint8_t> backdrop = xorshift32_bytes(7, byte_count(3, 2));
    const std::vector<std::uint8_t> before = backdrop;
    const std::vector<std::uint8_t> source = xorshift32_bytes(9, byte_count(3, 2));
    // One byte short: 23 against 24.
    const std::vector<std::uint8_t> short_source(source.begin(), source.end() - 1);
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 0, 2, CustomBlendMode::subtract, 0, 0),
              CustomBlendStatus::invalid_dimensions);
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 3, -1, CustomBlendMode::subtract, 0, 0),
              CustomBlendStatus::invalid_dimensions);
    EXPECT_EQ(custom_blend_rgba8(backdrop, short_source, 3, 2, CustomBlendMode::subtract, 0, 0),
              CustomBlendStatus::size_mismatch);
    // Width 2 expects 16 bytes, so both buffers mismatch.
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 2, 2, CustomBlendMode::subtract, 0, 0),
              CustomBlendStatus::size_mismatch);
    // 9 is one past dissolve and −1 one below linear_burn.
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 3, 2, static_cast<CustomBlendMode>(9), 0, 0),
              CustomBlendStatus::invalid_mode);
    EXPECT_EQ(custom_blend_rgba8(backdrop, source, 3, 2, static_cast<CustomBlendMode>(-1), 0, 0),
              CustomBlendStatus::invalid_mode);
    // Every refused call ran on the same backdrop, so this one comparison catches a write by any
    // of them.
    EXPECT_EQ(backdrop, before);
}

// Every build (native here, scalar and SIMD WebAssembly in the loader's
// tests) must turn each case's noise into bytes with its digest.
TEST(CustomBlendGolden, NativeOutputMatchesFixtureDigests) {
    // QEL_ENGINE_TESTDATA_DIR must expand to a string literal for the adjacent literals to join
    // into one path.
    std::ifstream file(QEL_ENGINE_TESTDATA_DIR "/custom_blend_golden.json");
    ASSERT_TRUE(file.good());
    // With exceptions off, malformed JSON yields a discarded value, which fails is_object rather
    // than throwing.
    const nlohmann::json golden = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(golden.is_object());
    // An empty case list would otherwise pass without checking anything.
    ASSERT_FALSE(golden["cases"].empty());
    for (const nlohmann::json& c : golden["cases"]) {
        const int width = c["width"];
        const int height = c["height"];
        // The fixture holds seeds rather than pixels; both buffers are regenerated here from them.
        std::vector<std::uint8_t> backdrop =
            xorshift32_bytes(c["backdropSeed"].get<std::uint32_t>(), byte_count(width, height));
        const std::vector<std::uint8_t> source =
            xorshift32_bytes(c["sourceSeed"].get<std::uint32_t>(), byte_count(width, height));
        ASSERT_EQ(custom_blend_rgba8(backdrop, source, width, height, static_cast<CustomBlendMode>(c["mode"]),
                                     c["originX"], c["originY"]),
                  CustomBlendStatus::ok);
        // dump prints the whole failing case.
        EXPECT_EQ(testing::sha256_hex(backdrop), c["outputSha256"]) << c.dump();
    }
}

} // namespace
} // namespace qel::raster
