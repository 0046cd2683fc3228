#pragma once

#include <cstdint>
#include <span>

namespace qel::raster {

// The blend modes the 2-D canvas has no composite operation for. Numeric
// values cross the WebAssembly boundary unchanged.
enum class CustomBlendMode : int {
    linear_burn = 0,
    linear_dodge = 1,
    vivid_light = 2,
    linear_light = 3,
    pin_light = 4,
    hard_mix = 5,
    subtract = 6,
    divide = 7,
    dissolve = 8,
};

enum class CustomBlendStatus : int {
    ok = 0,
    invalid_dimensions = 1, // width or height below 1
    size_mismatch = 2,      // a buffer's size != width * height * 4
    invalid_mode = 3,       // mode not one of CustomBlendMode
    out_of_memory = 5,      // dissolve's column table could not be allocated
};

// The blend result B(b, s) of one colour channel in 0…1, as the painter
// defines each mode (dissolve has none: it picks a pixel instead).
[[nodiscard]] float custom_blend_channel(CustomBlendMode mode, float backdrop, float source);

// Dissolve's threshold at device pixel (x, y): frac(sin(x·127.1 + y·311.7) ·
// 43758.5453), the sine taken as sin(x·127.1)cos(y·311.7) +
// cos(x·127.1)sin(y·311.7) with a sine of the kernel's own, so every build
// gives the same bits (the C library's sine may differ in its last place
// between builds) and a pixel costs two products.
[[nodiscard]] double dissolve_threshold(int x, int y);

// Blends straight-alpha RGBA8 `source` onto straight-alpha RGBA8 `backdrop`
// in place. Every mode but dissolve composites over the backdrop's alpha:
// αo = αs + αb(1 − αs) and each colour channel
// (αs(1 − αb)·s + αs·αb·B(b, s) + (1 − αs)·αb·b) / αo, so a source over a
// transparent pixel is the source, a transparent source keeps the backdrop,
// and a pixel with αo = 0 becomes all zeros. Dissolve takes the source colour
// at alpha 1 where dissolve_threshold(origin_x + column, origin_y + row) is
// below the source's alpha, else the backdrop: the pattern depends only on the
// pixel's position on the device. B(b, s) is taken as a byte (the blend's
// result rounded once) and the composite is a weighted mean in whole numbers
// rounded once, so every channel lies within one step of the exact formula
// and every build gives the same bytes. On any status other than ok the
// backdrop is untouched.
[[nodiscard]] CustomBlendStatus custom_blend_rgba8(std::span<std::uint8_t> backdrop,
                                                   std::span<const std::uint8_t> source, int width,
                                                   int height, CustomBlendMode mode, int origin_x,
                                                   int origin_y);

// Dissolve on its own, in place: each pixel of `pixels` (straight-alpha
// RGBA8) that custom_blend_rgba8's dissolve would take becomes opaque, every
// other pixel transparent zeros. Drawn over a backdrop with source-over, the
// result is dissolve's, without reading the backdrop back.
[[nodiscard]] CustomBlendStatus dissolve_rgba8(std::span<std::uint8_t> pixels, int width, int height,
                                               int origin_x, int origin_y);

} // namespace qel::raster
