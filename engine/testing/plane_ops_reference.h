/*
 * Builds expected outputs for the single-channel plane kernels, one byte per pixel in rows of
 * `width`. Dilate and erode take the maximum or minimum over a square of side 2 * radius + 1,
 * clipped to the plane. Soften runs a horizontal pass and then a vertical one, each keeping, per
 * pixel, the larger mean of two one-sided windows.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qel::testing {

// The plane operations written the obvious way, as yardsticks for the kernels:
// every output scans its whole window. Arguments are assumed valid.

inline std::vector<std::uint8_t> dilate_reference(std::span<const std::uint8_t> plane, int width, int height,
                                                  int radius) {
    std::vector<std::uint8_t> out(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // 0 is the identity for max, and the window always holds the pixel itself, so radius 0
            // copies the plane.
            std::uint8_t best = 0;
            // Positions outside the plane are skipped rather than clamped; for a maximum this
            // gives the same result as repeating the edge pixel.
            for (int v = std::max(0, y - radius); v <= std::min(height - 1, y + radius); ++v)
                for (int u = std::max(0, x - radius); u <= std::min(width - 1, x + radius); ++u)
                    best = std::max(best, plane[static_cast<std::size_t>(v) * width + u]);
            out[static_cast<std::size_t>(y) * width + x] = best;
        }
    return out;
}

inline std::vector<std::uint8_t> erode_reference(std::span<const std::uint8_t> plane, int width, int height,
                                                 int radius) {
    std::vector<std::uint8_t> out(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // 255 is the identity for min, mirroring dilate's start value.
            std::uint8_t least = 255;
            for (int v = std::max(0, y - radius); v <= std::min(height - 1, y + radius); ++v)
                for (int u = std::max(0, x - radius); u <= std::min(width - 1, x + radius); ++u)
                    least = std::min(least, plane[static_cast<std::size_t>(v) * width + u]);
            out[static_cast<std::size_t>(y) * width + x] = least;
        }
    return out;
}

inline std::vector<std::uint8_t> soften_reference(std::span<const std::uint8_t> plane, int width, int height,
                                                  double radius) {
    // Rounds half up, with a floor of 1: radius 0.4 gives 1 and radius 2.5 gives 3.
    const int r = std::max(1, static_cast<int>(std::floor(radius + 0.5)));
    const auto pass = [&](const std::vector<std::uint8_t>& in, bool across) {
        std::vector<std::uint8_t> out(in.size());
        const int n = across ? width : height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int i = across ? x : y;
                const auto sample = [&](int k) {
                    return across ? in[static_cast<std::size_t>(y) * width + k]
                                  : in[static_cast<std::size_t>(k) * width + x];
                };
                double best = 0;
                // Uses a trailing window [i - 2r, i] and a leading window [i, i + 2r], each 2r + 1
                // samples before clipping.
                for (const auto& [from, to] : {std::pair{i - 2 * r, i}, std::pair{i, i + 2 * r}}) {
                    double sum = 0;
                    int count = 0;
                    // count counts only in-range samples, and it is at least 1 because i lies in
                    // both windows.
                    for (int k = std::max(0, from); k <= std::min(n - 1, to); ++k, ++count)
                        sum += sample(k);
                    // Example with r = 1 and row 0 0 90 0 0 at i = 1: the trailing mean is 0 and
                    // the leading mean is (0 + 90 + 0) / 3 = 30, so the output is 30.
                    best = std::max(best, sum / count);
                }
                out[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>(std::floor(best + 0.5));
            }
        return out;
    };
    // The vertical pass reads the horizontal pass's output, not the input plane.
    return pass(pass(std::vector<std::uint8_t>(plane.begin(), plane.end()), true), false);
}

} // namespace qel::testing
