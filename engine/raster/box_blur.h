#pragma once

#include <cstdint>
#include <span>

namespace qel::raster {

// The window of the largest radius is 2 * 255 + 1 = 511 pixels wide, which keeps
// every channel's window sum (at most 255 * 511) below 2^17, the range in which
// WindowDivisor is exact, and is already wider than any blur the UI offers.
inline constexpr int kMaxBoxBlurRadius = 255;

// Work grows linearly with the pass count and three passes are already close to
// a Gaussian, so a larger count is treated as a caller error rather than served.
inline constexpr int kMaxBoxBlurPasses = 16;

// Returned by value so every caller has to look at it; the numeric values cross
// the WebAssembly boundary unchanged and the loader maps them to messages.
enum class BoxBlurStatus : int {
    ok = 0,
    invalid_dimensions = 1, // width or height below 1
    size_mismatch = 2,      // pixels.size() != width * height * 4
    invalid_radius = 3,     // radius outside [0, kMaxBoxBlurRadius]
    invalid_passes = 4,     // passes outside [0, kMaxBoxBlurPasses]
    out_of_memory = 5,      // the scratch buffers could not be allocated
};

// Blurs an RGBA8 image in place with `passes` rounds of a box filter of
// 2 * radius + 1 taps, each round horizontal then vertical. Pixels are rows of
// `width` * 4 bytes, no padding, top row first. The four channels are blurred
// independently as straight (not premultiplied) values, so a caller holding
// premultiplied pixels gets a premultiplied result. Samples outside the image
// repeat the nearest edge pixel. Every output byte is the window sum divided by
// the window length, rounded to nearest, in exact integer arithmetic: the bytes
// are the same on every platform and in every build (native, scalar and SIMD
// WebAssembly). Radius 0 or passes 0 leaves the pixels unchanged. Cost is
// O(width * height * passes) whatever the radius; one scratch image and one row
// of sums are allocated per call. On any status other than ok the pixels are
// untouched.
[[nodiscard]] BoxBlurStatus box_blur_rgba8(std::span<std::uint8_t> pixels, int width, int height, int radius,
                                           int passes);

// Division by an odd window length through a 32.32 fixed-point reciprocal, so
// the scalar and SIMD paths can share one exact formula: with
// multiplier = ceil(2^32 / window), (n * multiplier) >> 32 == floor(n / window)
// for every n < 2^17 and every window up to 511, odd or even (the Gaussian's
// boxes are both; checked exhaustively by the tests).
class WindowDivisor {
  public:
    explicit constexpr WindowDivisor(std::uint32_t window)
        : window_(window), multiplier_(((std::uint64_t{1} << 32) + window - 1) / window) {}

    constexpr std::uint32_t window() const { return window_; }

    // Fits 32 bits for every window of 3 or more, which is what the SIMD path needs.
    constexpr std::uint64_t multiplier() const { return multiplier_; }

    constexpr std::uint32_t floor_divide(std::uint32_t n) const {
        return static_cast<std::uint32_t>((n * multiplier_) >> 32);
    }

    // Adding half the window and flooring is floor(sum / window + 0.5): exact
    // round-to-nearest for an odd window, ties up for an even one.
    constexpr std::uint32_t round_divide(std::uint32_t sum) const { return floor_divide(sum + window_ / 2); }

  private:
    std::uint32_t window_;
    std::uint64_t multiplier_;
};

} // namespace qel::raster
