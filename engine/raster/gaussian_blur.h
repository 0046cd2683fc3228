#pragma once

#include <cstdint>
#include <span>

namespace qel::raster {

// Blurs above this sigma would need a box wider than 511 pixels, past the range
// in which WindowDivisor is exact; the largest layer blur (100 at 2x) is 200.
inline constexpr double kMaxGaussianSigma = 255.0;

// What a box window reads past the image's edge: the nearest edge pixel (a
// backdrop, which continues beyond what was copied) or nothing (a layer, whose
// blur fades into transparency: callers pad the image so the fade fits).
enum class BlurEdges : int {
    repeat = 0,
    transparent = 1,
};

// Numeric values cross the WebAssembly boundary unchanged.
enum class GaussianBlurStatus : int {
    ok = 0,
    invalid_dimensions = 1, // width or height below 1
    size_mismatch = 2,      // pixels.size() != width * height * 4
    invalid_sigma = 3,      // sigma not a number in [0, kMaxGaussianSigma]
    out_of_memory = 5,      // the scratch buffers could not be allocated
    invalid_edges = 6,      // edges not one of BlurEdges
};

// The box width d that approximates a Gaussian of standard deviation `sigma`
// with three successive boxes: floor(sigma * 3 * sqrt(2 * pi) / 4 + 0.5).
[[nodiscard]] int gaussian_box_window(double sigma);

// Blurs straight-alpha RGBA8 pixels in place by an approximate Gaussian of
// standard deviation `sigma`, horizontally then vertically, three box passes
// per axis. With d = gaussian_box_window(sigma): an odd d gives three centred
// boxes of d; an even d gives a box of d centred between the pixel and its left
// neighbour, one of d centred between the pixel and its right neighbour, then a
// centred box of d + 1. Colour is premultiplied by alpha before the passes and
// divided out after them, inside the kernel, so transparent pixels lend no
// colour (a red square's halo stays red). Every rounding is floor(x + 0.5) in
// exact integer arithmetic: the bytes are the same in every build. A d below 2
// leaves the pixels unchanged. Cost is O(width * height) whatever sigma is. On
// any status other than ok the pixels are untouched.
[[nodiscard]] GaussianBlurStatus gaussian_blur_rgba8(std::span<std::uint8_t> pixels, int width, int height,
                                                     double sigma, BlurEdges edges);

} // namespace qel::raster
