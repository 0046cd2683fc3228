#include "raster/custom_blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qel::raster {
namespace {

constexpr std::size_t kChannels = 4;

inline float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

// Each mode's channel blend. Both sides of every choice are plain arithmetic,
// so the compiler may evaluate them as vector selects: a division by zero on
// the side not taken yields an infinity or NaN that the select discards.
inline float vivid_light(float b, float s) {
    if (s <= 0.5f) {
        if (b >= 1.0f)
            return 1.0f;
        if (s <= 0.0f)
            return 0.0f;
        return clamp01(1.0f - (1.0f - b) / (2.0f * s));
    }
    if (b <= 0.0f)
        return 0.0f;
    if (s >= 1.0f)
        return 1.0f;
    return clamp01(b / (2.0f * (1.0f - s)));
}

template <CustomBlendMode Mode> inline float blend(float b, float s) {
    if constexpr (Mode == CustomBlendMode::linear_burn)
        return clamp01(b + s - 1.0f);
    else if constexpr (Mode == CustomBlendMode::linear_dodge)
        return clamp01(b + s);
    else if constexpr (Mode == CustomBlendMode::vivid_light)
        return vivid_light(b, s);
    // Both halves of linear light are b + 2s − 1; one expression keeps one rounding.
    else if constexpr (Mode == CustomBlendMode::linear_light)
        return clamp01(b + (2.0f * s - 1.0f));
    else if constexpr (Mode == CustomBlendMode::pin_light)
        return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
    else if constexpr (Mode == CustomBlendMode::hard_mix)
        return vivid_light(b, s) >= 0.5f ? 1.0f : 0.0f;
    else if constexpr (Mode == CustomBlendMode::subtract)
        return clamp01(b - s);
    else if constexpr (Mode == CustomBlendMode::divide)
        return s <= 0.0f ? (b > 0.0f ? 1.0f : 0.0f) : clamp01(b / s);
    else
        return b;
}

inline std::uint8_t to_byte(float unit) {
    return static_cast<std::uint8_t>(clamp01(unit) * 255.0f + 0.5f);
}

template <CustomBlendMode Mode>
void composite(std::uint8_t* backdrop, const std::uint8_t* source, std::size_t pixel_count) {
    for (std::size_t i = 0; i < pixel_count; ++i) {
        std::uint8_t* bp = backdrop + i * kChannels;
        const std::uint8_t* sp = source + i * kChannels;
        const float as = static_cast<float>(sp[3]) / 255.0f;
        const float ab = static_cast<float>(bp[3]) / 255.0f;
        const float ao = as + ab * (1.0f - as);
        const float source_only = as * (1.0f - ab);
        const float both = as * ab;
        const float backdrop_only = (1.0f - as) * ab;
        const bool empty = !(ao > 0.0f);
        for (std::size_t c = 0; c < 3; ++c) {
            const float b = static_cast<float>(bp[c]) / 255.0f;
            const float s = static_cast<float>(sp[c]) / 255.0f;
            const float co = source_only * s + both * blend<Mode>(b, s) + backdrop_only * b;
            bp[c] = empty ? std::uint8_t{0} : to_byte(co / ao);
        }
        bp[3] = empty ? std::uint8_t{0} : to_byte(ao);
    }
}

// sin(a) by Cody–Waite reduction to [−π/4, π/4] and the classic minimax
// polynomials: nothing but additions, multiplications and floor, which give
// the same bits natively and in WebAssembly (contraction is off).
double portable_sine(double a) {
    constexpr double two_over_pi = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_3 = 2.02226624871116645580e-21;
    const double k = std::floor(a * two_over_pi + 0.5);
    const double r = ((a - k * pio2_1) - k * pio2_2) - k * pio2_3;
    const double z = r * r;
    const double sine =
        r + r * z *
                (-1.66666666666666324348e-01 +
                 z * (8.33333333332248946124e-03 +
                      z * (-1.98412698298579493134e-04 +
                           z * (2.75573137070700676789e-06 +
                                z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double cosine =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double quadrant = k - 4.0 * std::floor(k * 0.25);
    if (quadrant == 0.0)
        return sine;
    if (quadrant == 1.0)
        return cosine;
    if (quadrant == 2.0)
        return -sine;
    return -cosine;
}

void dissolve(std::uint8_t* backdrop, const std::uint8_t* source, int width, int height, int origin_x,
              int origin_y) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * kChannels;
            const std::uint8_t alpha = source[i + 3];
            if (alpha == 0)
                continue;
            if (dissolve_threshold(origin_x + x, origin_y + y) < static_cast<double>(alpha) / 255.0) {
                backdrop[i] = source[i];
                backdrop[i + 1] = source[i + 1];
                backdrop[i + 2] = source[i + 2];
                backdrop[i + 3] = 255;
            }
        }
    }
}

} // namespace

float custom_blend_channel(CustomBlendMode mode, float backdrop, float source) {
    switch (mode) {
    case CustomBlendMode::linear_burn:
        return blend<CustomBlendMode::linear_burn>(backdrop, source);
    case CustomBlendMode::linear_dodge:
        return blend<CustomBlendMode::linear_dodge>(backdrop, source);
    case CustomBlendMode::vivid_light:
        return blend<CustomBlendMode::vivid_light>(backdrop, source);
    case CustomBlendMode::linear_light:
        return blend<CustomBlendMode::linear_light>(backdrop, source);
    case CustomBlendMode::pin_light:
        return blend<CustomBlendMode::pin_light>(backdrop, source);
    case CustomBlendMode::hard_mix:
        return blend<CustomBlendMode::hard_mix>(backdrop, source);
    case CustomBlendMode::subtract:
        return blend<CustomBlendMode::subtract>(backdrop, source);
    case CustomBlendMode::divide:
        return blend<CustomBlendMode::divide>(backdrop, source);
    case CustomBlendMode::dissolve:
        break;
    }
    return backdrop;
}

double dissolve_threshold(int x, int y) {
    const double v =
        portable_sine(static_cast<double>(x) * 127.1 + static_cast<double>(y) * 311.7) * 43758.5453;
    return v - std::floor(v);
}

CustomBlendStatus custom_blend_rgba8(std::span<std::uint8_t> backdrop, std::span<const std::uint8_t> source,
                                     int width, int height, CustomBlendMode mode, int origin_x,
                                     int origin_y) {
    if (width < 1 || height < 1)
        return CustomBlendStatus::invalid_dimensions;
    const std::uint64_t expected = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (backdrop.size() != expected || source.size() != expected)
        return CustomBlendStatus::size_mismatch;
    const std::size_t pixels = backdrop.size() / kChannels;
    std::uint8_t* b = backdrop.data();
    const std::uint8_t* s = source.data();
    switch (mode) {
    case CustomBlendMode::linear_burn:
        composite<CustomBlendMode::linear_burn>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::linear_dodge:
        composite<CustomBlendMode::linear_dodge>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::vivid_light:
        composite<CustomBlendMode::vivid_light>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::linear_light:
        composite<CustomBlendMode::linear_light>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::pin_light:
        composite<CustomBlendMode::pin_light>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::hard_mix:
        composite<CustomBlendMode::hard_mix>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::subtract:
        composite<CustomBlendMode::subtract>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::divide:
        composite<CustomBlendMode::divide>(b, s, pixels);
        return CustomBlendStatus::ok;
    case CustomBlendMode::dissolve:
        dissolve(b, s, width, height, origin_x, origin_y);
        return CustomBlendStatus::ok;
    }
    return CustomBlendStatus::invalid_mode;
}

} // namespace qel::raster
