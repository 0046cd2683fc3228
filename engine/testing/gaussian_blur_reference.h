/*
 * Builds the expected output for the Gaussian blur tests from an RGBA8 copy of the input. It
 * premultiplies colour by alpha, runs three box passes across the rows and then three down the
 * columns, and unpremultiplies. The window size d comes from sigma; below 2 the copy comes back
 * untouched. Each pass writes into a second buffer that is then swapped in, so every pass reads
 * only the previous pass's output.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qel::testing {

// The three-box Gaussian written the obvious way, as the yardstick for the
// kernel: its own window size formula, every output summing its window
// directly (O(d) per sample), and the premultiply, round and unpremultiply
// written as fractions. `transparent` reads zeros outside the image instead of
// the edge pixel. Arguments are assumed valid.
inline std::vector<std::uint8_t> gaussian_blur_reference(std::span<const std::uint8_t> pixels, int width,
                                                         int height, double sigma, bool transparent) {
    std::vector<std::uint8_t> image(pixels.begin(), pixels.end());
    // Example: sigma 2 gives 2 * 3 * 2.5066 / 4 = 3.76, and adding 0.5 then flooring gives d = 4.
    const int d = static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5));
    if (d < 2)
        return image;
    // Premultiplies each colour, rounding c * a / 255 half up: colour 200 at alpha 128 gives
    // (51200 + 255) / 510 = 100. Alpha itself is left as is.
    for (std::size_t i = 0; i < image.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            image[i + c] = static_cast<std::uint8_t>((2 * image[i + c] * image[i + 3] + 255) / 510);

    struct Window {
        int from;
        int to;
    };
    Window passes[3];
    if (d % 2 == 1) {
        passes[0] = passes[1] = passes[2] = Window{-(d / 2), d / 2};
    } else {
        // An even d uses a window shifted left, then one shifted right, then a centred window of d
        // + 1; d = 4 gives [-2, 1], [-1, 2], [-2, 2].
        passes[0] = Window{-(d / 2), d / 2 - 1};
        passes[1] = Window{-(d / 2 - 1), d / 2};
        passes[2] = Window{-(d / 2), d / 2};
    }

    const auto at = [&](const std::vector<std::uint8_t>& from, int x, int y, int c) -> std::uint32_t {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            if (transparent)
                return 0;
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
        }
        return from[(static_cast<std::size_t>(y) * width + x) * 4 + c];
    };
    std::vector<std::uint8_t> next(image.size());
    for (int axis = 0; axis < 2; ++axis)
        for (const Window& w : passes) {
            const std::uint32_t n = static_cast<std::uint32_t>(w.to - w.from + 1);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        std::uint32_t sum = 0;
                        for (int i = w.from; i <= w.to; ++i)
                            sum += axis == 0 ? at(image, x + i, y, c) : at(image, x, y + i, c);
                        // Rounds sum / n half up: n = 4 and sum = 10 give 24 / 8 = 3.
                        next[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
                            static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
                    }
            image.swap(next);
        }

    for (std::size_t i = 0; i < image.size(); i += 4) {
        // Alpha 0 zeroes the colour; otherwise the code rounds 255 * c / a half up, capped at 255:
        // a = 128 and c = 100 give 51128 / 256 = 199.
        const std::uint32_t a = image[i + 3];
        for (int c = 0; c < 3; ++c)
            image[i + c] = a == 0 ? 0
                                  : static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                        255, (2 * 255 * std::uint32_t{image[i + c]} + a) / (2 * a)));
    }
    return image;
}

} // namespace qel::testing
