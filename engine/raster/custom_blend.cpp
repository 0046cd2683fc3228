#include "raster/custom_blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace qel::raster {
namespace {

constexpr std::size_t kChannels = 4;
constexpr double kHalfPi = 1.57079632679489661923;

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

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

// B(b, s) for every pair of bytes, built on first use: the per-pixel work is
// then a lookup and integer arithmetic, the same in every build.
using BlendTable = std::array<std::uint8_t, 256 * 256>;

template <CustomBlendMode Mode> const BlendTable& blend_table() {
    static const BlendTable table = [] {
        BlendTable t{};
        for (int b = 0; b < 256; ++b)
            for (int s = 0; s < 256; ++s) {
                const float v = blend<Mode>(static_cast<float>(b) / 255.0f, static_cast<float>(s) / 255.0f);
                t[static_cast<std::size_t>(b) * 256 + static_cast<std::size_t>(s)] =
                    static_cast<std::uint8_t>(clamp01(v) * 255.0f + 0.5f);
            }
        return t;
    }();
    return table;
}

// floor((n + d / 2) / d) for one divisor and several numerators below 2^25,
// through one reciprocal: the estimate is off by at most one, which the
// integer checks mend, so the quotient is exact in every build.
class RoundedDivisor {
  public:
    explicit RoundedDivisor(std::uint32_t divisor)
        : divisor_(divisor), half_(divisor / 2), reciprocal_(1.0 / static_cast<double>(divisor)) {}

    std::uint32_t operator()(std::uint32_t numerator) const {
        const std::uint32_t n = numerator + half_;
        auto q = static_cast<std::uint32_t>(static_cast<double>(n) * reciprocal_);
        if (q * divisor_ > n)
            --q;
        else if ((q + 1) * divisor_ <= n)
            ++q;
        return q;
    }

  private:
    std::uint32_t divisor_;
    std::uint32_t half_;
    double reciprocal_;
};

// The composite over the backdrop's alpha in whole numbers: with the alphas
// as bytes, the three weights αs(1 − αb), αs·αb and (1 − αs)·αb scaled by
// 255² sum to αo·255², so each channel is a weighted mean rounded once.
template <CustomBlendMode Mode>
void composite(std::uint8_t* backdrop, const std::uint8_t* source, std::size_t pixel_count) {
    const BlendTable& table = blend_table<Mode>();
    for (std::size_t i = 0; i < pixel_count; ++i) {
        std::uint8_t* bp = backdrop + i * kChannels;
        const std::uint8_t* sp = source + i * kChannels;
        const std::uint32_t as = sp[3];
        if (as == 0) {
            // Nothing of the source: the backdrop stays, a transparent one as zeros.
            if (bp[3] == 0)
                bp[0] = bp[1] = bp[2] = 0;
            continue;
        }
        const std::uint32_t ab = bp[3];
        // With either alpha full the weights share a factor of 255 and the
        // mean is a division by 255, which compiles to a multiply; the bytes
        // are those of the general form.
        if (as == 255 || ab == 255) {
            const std::uint32_t blended = as == 255 ? ab : as;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t b = bp[c];
                const std::uint32_t s = sp[c];
                const std::uint32_t plain = as == 255 ? s : b;
                bp[c] = static_cast<std::uint8_t>(
                    (blended * table[b * 256 + s] + (255 - blended) * plain + 127) / 255);
            }
            bp[3] = 255;
            continue;
        }
        const std::uint32_t source_only = as * (255 - ab);
        const std::uint32_t both = as * ab;
        const std::uint32_t backdrop_only = (255 - as) * ab;
        const std::uint32_t total = source_only + both + backdrop_only;
        const RoundedDivisor divide(total);
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t b = bp[c];
            const std::uint32_t s = sp[c];
            const std::uint32_t mixed = table[b * 256 + s];
            bp[c] = static_cast<std::uint8_t>(divide(source_only * s + both * mixed + backdrop_only * b));
        }
        bp[3] = static_cast<std::uint8_t>((total + 127) / 255);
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

// alpha / 255 for every byte, computed once at compile time.
constexpr std::array<double, 256> kUnitAlpha = [] {
    std::array<double, 256> table{};
    for (std::size_t a = 0; a < 256; ++a)
        table[a] = static_cast<double>(a) / 255.0;
    return table;
}();

// One row's and one column's sine and cosine, combined by the angle-addition
// formula: the threshold of a pixel costs two products instead of a sine.
struct Angle {
    double sine;
    double cosine;
};

Angle angle_of(double a) {
    return {portable_sine(a), portable_sine(a + kHalfPi)};
}

double threshold_from(Angle column, Angle row) {
    const double v = (column.sine * row.cosine + column.cosine * row.sine) * 43758.5453;
    return v - std::floor(v);
}

Angle column_angle(int x) {
    return angle_of(static_cast<double>(x) * 127.1);
}
Angle row_angle(int y) {
    return angle_of(static_cast<double>(y) * 311.7);
}

// Calls take(i) for every pixel whose source alpha beats its threshold and
// skip(i) for every other pixel.
template <class Take, class Skip>
CustomBlendStatus for_each_dissolved(const std::uint8_t* source, int width, int height, int origin_x,
                                     int origin_y, Take take, Skip skip) {
    const std::unique_ptr<Angle[], FreeDeleter> columns(
        static_cast<Angle*>(std::malloc(static_cast<std::size_t>(width) * sizeof(Angle))));
    if (!columns)
        return CustomBlendStatus::out_of_memory;
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = column_angle(origin_x + x);
    for (int y = 0; y < height; ++y) {
        const Angle row = row_angle(origin_y + y);
        for (int x = 0; x < width; ++x) {
            const std::size_t i =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * kChannels;
            const std::uint32_t alpha = source[i + 3];
            // A threshold is at least 0 and below 1: a transparent source pixel
            // is never taken, an opaque one always.
            if (alpha != 0 && (alpha == 255 ||
                               threshold_from(columns[static_cast<std::size_t>(x)], row) < kUnitAlpha[alpha]))
                take(i);
            else
                skip(i);
        }
    }
    return CustomBlendStatus::ok;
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
        return for_each_dissolved(
            s, width, height, origin_x, origin_y,
            [&](std::size_t i) {
                b[i] = s[i];
                b[i + 1] = s[i + 1];
                b[i + 2] = s[i + 2];
                b[i + 3] = 255;
            },
            [](std::size_t) {});
    }
    return CustomBlendStatus::invalid_mode;
}

CustomBlendStatus dissolve_rgba8(std::span<std::uint8_t> pixels, int width, int height, int origin_x,
                                 int origin_y) {
    if (width < 1 || height < 1)
        return CustomBlendStatus::invalid_dimensions;
    if (pixels.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4)
        return CustomBlendStatus::size_mismatch;
    std::uint8_t* p = pixels.data();
    return for_each_dissolved(
        p, width, height, origin_x, origin_y, [&](std::size_t i) { p[i + 3] = 255; },
        [&](std::size_t i) { p[i] = p[i + 1] = p[i + 2] = p[i + 3] = 0; });
}

} // namespace qel::raster
