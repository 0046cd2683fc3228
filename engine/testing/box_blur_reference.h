#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qel::testing {

// The box blur written the obvious way, as the yardstick for the running-sum
// kernel: every output sums its 2 * radius + 1 clamped neighbours directly
// (O(radius) per sample) and rounds half up with its own formula. Arguments are
// assumed valid.
inline std::vector<std::uint8_t> box_blur_reference(std::span<const std::uint8_t> pixels, int width,
                                                    int height, int radius, int passes) {
    std::vector<std::uint8_t> image(pixels.begin(), pixels.end());
    std::vector<std::uint8_t> across(image.size());
    const std::uint32_t window = 2 * static_cast<std::uint32_t>(radius) + 1;
    const auto at = [&](const std::vector<std::uint8_t>& from, int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return std::uint32_t{from[(static_cast<std::size_t>(y) * width + x) * 4 + c]};
    };
    const auto rounded = [&](std::uint32_t sum) {
        return static_cast<std::uint8_t>((2 * sum + window) / (2 * window));
    };

    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t sum = 0;
                    for (int i = -radius; i <= radius; ++i)
                        sum += at(image, x + i, y, c);
                    across[(static_cast<std::size_t>(y) * width + x) * 4 + c] = rounded(sum);
                }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t sum = 0;
                    for (int i = -radius; i <= radius; ++i)
                        sum += at(across, x, y + i, c);
                    image[(static_cast<std::size_t>(y) * width + x) * 4 + c] = rounded(sum);
                }
    }
    return image;
}

} // namespace qel::testing
