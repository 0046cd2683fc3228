#include "raster/gaussian_blur.h"

#include "raster/box_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace qel::raster {
namespace {

constexpr std::size_t kChannels = 4;

// 3 * sqrt(2 * pi) / 4, the factor between a Gaussian's sigma and the width of
// the box that, applied three times, approximates it.
constexpr double kBoxPerSigma = 1.8799712059732503;

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};
template <class T> using ScratchArray = std::unique_ptr<T[], FreeDeleter>;

// calloc so that a failed allocation is a status, not an exception, and the
// transparent edge rows and row padding start as zeros.
template <class T> ScratchArray<T> allocate_zeroed(std::size_t count) {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return ScratchArray<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

// One box pass reads the samples from x - left to x + right for output x.
struct BoxWindow {
    int left;
    int right;
    int size() const { return left + right + 1; }
};

std::array<BoxWindow, 3> box_windows(int d) {
    const int half = d / 2;
    if (d % 2 == 1)
        return {BoxWindow{half, half}, BoxWindow{half, half}, BoxWindow{half, half}};
    return {BoxWindow{half, half - 1}, BoxWindow{half - 1, half}, BoxWindow{half, half}};
}

// floor(c * a / 255 + 0.5): c * a + 127 never lands on a multiple of 255 plus
// a half, so the integer form is exact.
inline std::uint8_t premultiply(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// floor(p * 255 / a + 0.5) = floor((510 p + a) / 2a), the division by 2a
// through a 32.32 reciprocal per alpha: the numerators stay below 2^17 and the
// divisors at most 510, so the product's error never reaches the next integer.
struct Unpremultiplier {
    constexpr Unpremultiplier() {
        for (std::uint32_t a = 1; a < 256; ++a)
            reciprocal[a] = ((std::uint64_t{1} << 32) + 2 * a - 1) / (2 * a);
    }
    constexpr std::uint8_t operator()(std::uint32_t p, std::uint32_t a) const {
        if (a == 0)
            return 0;
        const std::uint64_t q = ((510 * p + a) * reciprocal[a]) >> 32;
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(q, 255));
    }
    std::uint64_t reciprocal[256] = {};
};

// Built at compile time, so no run-time guard or constructor is needed.
constexpr Unpremultiplier kUnpremultiply{};

// A row with `pad` pixels of room on both sides, refilled before each pass by
// the edge rule.
class PaddedRow {
  public:
    PaddedRow(std::uint8_t* storage, int width, int pad) : storage_(storage), width_(width), pad_(pad) {}

    std::uint8_t* pixels() { return storage_ + static_cast<std::size_t>(pad_) * kChannels; }

    void fill_edges(BlurEdges edges) {
        std::uint8_t* first = pixels();
        std::uint8_t* after_last = first + static_cast<std::size_t>(width_) * kChannels;
        for (int i = 0; i < pad_; ++i) {
            std::uint8_t* before = storage_ + static_cast<std::size_t>(i) * kChannels;
            std::uint8_t* after = after_last + static_cast<std::size_t>(i) * kChannels;
            if (edges == BlurEdges::repeat) {
                std::memcpy(before, first, kChannels);
                std::memcpy(after, after_last - kChannels, kChannels);
            } else {
                std::memset(before, 0, kChannels);
                std::memset(after, 0, kChannels);
            }
        }
    }

  private:
    std::uint8_t* storage_;
    int width_;
    int pad_;
};

// One box over a row whose samples before 0 and after width - 1 are readable.
void box_row(const std::uint8_t* src, std::uint8_t* dst, int width, BoxWindow window, WindowDivisor divisor) {
    std::uint32_t sums[kChannels] = {};
    for (int i = -window.left; i <= window.right; ++i)
        for (std::size_t c = 0; c < kChannels; ++c)
            sums[c] += src[static_cast<std::ptrdiff_t>(i) * 4 + static_cast<std::ptrdiff_t>(c)];
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* entering = src + static_cast<std::ptrdiff_t>(x + window.right + 1) * 4;
        const std::uint8_t* leaving = src + static_cast<std::ptrdiff_t>(x - window.left) * 4;
        std::uint8_t* out = dst + static_cast<std::size_t>(x) * kChannels;
        for (std::size_t c = 0; c < kChannels; ++c) {
            out[c] = static_cast<std::uint8_t>(divisor.round_divide(sums[c]));
            // Unsigned wrap-around is harmless: the true sum never goes negative.
            sums[c] += std::uint32_t{entering[c]} - std::uint32_t{leaving[c]};
        }
    }
}

// One box down every column at once, a running sum per byte column, reading
// the image row by row. Rows outside the image are the edge rows or zeros.
void box_columns(const std::uint8_t* src, std::uint8_t* dst, std::size_t row_bytes, int height,
                 BoxWindow window, WindowDivisor divisor, BlurEdges edges, const std::uint8_t* zero_row,
                 std::uint32_t* sums) {
    const auto row = [&](int y) -> const std::uint8_t* {
        if (y < 0)
            return edges == BlurEdges::repeat ? src : zero_row;
        if (y >= height)
            return edges == BlurEdges::repeat ? src + static_cast<std::size_t>(height - 1) * row_bytes
                                              : zero_row;
        return src + static_cast<std::size_t>(y) * row_bytes;
    };
    std::fill(sums, sums + row_bytes, 0u);
    for (int i = -window.left; i <= window.right; ++i) {
        const std::uint8_t* r = row(i);
        for (std::size_t b = 0; b < row_bytes; ++b)
            sums[b] += r[b];
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* entering = row(y + window.right + 1);
        const std::uint8_t* leaving = row(y - window.left);
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * row_bytes;
        for (std::size_t b = 0; b < row_bytes; ++b) {
            out[b] = static_cast<std::uint8_t>(divisor.round_divide(sums[b]));
            sums[b] += std::uint32_t{entering[b]} - std::uint32_t{leaving[b]};
        }
    }
}

} // namespace

int gaussian_box_window(double sigma) {
    if (!(sigma >= 0.0) || sigma > kMaxGaussianSigma)
        return 0;
    return static_cast<int>(std::floor(sigma * kBoxPerSigma + 0.5));
}

GaussianBlurStatus gaussian_blur_rgba8(std::span<std::uint8_t> pixels, int width, int height, double sigma,
                                       BlurEdges edges) {
    if (width < 1 || height < 1)
        return GaussianBlurStatus::invalid_dimensions;
    if (pixels.size() % kChannels != 0 ||
        pixels.size() / kChannels != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))
        return GaussianBlurStatus::size_mismatch;
    if (!(sigma >= 0.0) || sigma > kMaxGaussianSigma)
        return GaussianBlurStatus::invalid_sigma;
    if (edges != BlurEdges::repeat && edges != BlurEdges::transparent)
        return GaussianBlurStatus::invalid_edges;
    const int d = gaussian_box_window(sigma);
    if (d < 2)
        return GaussianBlurStatus::ok;

    const std::array<BoxWindow, 3> windows = box_windows(d);
    const int pad = d / 2 + 1;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * kChannels;
    const std::size_t padded_bytes =
        (static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(pad)) * kChannels;
    const ScratchArray<std::uint8_t> scratch = allocate_zeroed<std::uint8_t>(pixels.size());
    const ScratchArray<std::uint8_t> rows = allocate_zeroed<std::uint8_t>(2 * padded_bytes);
    const ScratchArray<std::uint8_t> zero_row = allocate_zeroed<std::uint8_t>(row_bytes);
    const ScratchArray<std::uint32_t> sums = allocate_zeroed<std::uint32_t>(row_bytes);
    if (!scratch || !rows || !zero_row || !sums)
        return GaussianBlurStatus::out_of_memory;

    // Rows: premultiplied into a padded row, two passes between the two padded
    // rows, the third back into the image.
    PaddedRow a(rows.get(), width, pad);
    PaddedRow b(rows.get() + padded_bytes, width, pad);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        std::uint8_t* into = a.pixels();
        for (std::size_t i = 0; i < row_bytes; i += kChannels) {
            const std::uint32_t alpha = line[i + 3];
            into[i] = premultiply(line[i], alpha);
            into[i + 1] = premultiply(line[i + 1], alpha);
            into[i + 2] = premultiply(line[i + 2], alpha);
            into[i + 3] = static_cast<std::uint8_t>(alpha);
        }
        a.fill_edges(edges);
        box_row(a.pixels(), b.pixels(), width, windows[0], WindowDivisor(windows[0].size()));
        b.fill_edges(edges);
        box_row(b.pixels(), a.pixels(), width, windows[1], WindowDivisor(windows[1].size()));
        a.fill_edges(edges);
        box_row(a.pixels(), line, width, windows[2], WindowDivisor(windows[2].size()));
    }

    // Columns: image to scratch, back, and to scratch again.
    std::uint8_t* image = pixels.data();
    box_columns(image, scratch.get(), row_bytes, height, windows[0], WindowDivisor(windows[0].size()), edges,
                zero_row.get(), sums.get());
    box_columns(scratch.get(), image, row_bytes, height, windows[1], WindowDivisor(windows[1].size()), edges,
                zero_row.get(), sums.get());
    box_columns(image, scratch.get(), row_bytes, height, windows[2], WindowDivisor(windows[2].size()), edges,
                zero_row.get(), sums.get());

    const std::uint8_t* blurred = scratch.get();
    for (std::size_t i = 0; i < pixels.size(); i += kChannels) {
        const std::uint32_t alpha = blurred[i + 3];
        image[i] = kUnpremultiply(blurred[i], alpha);
        image[i + 1] = kUnpremultiply(blurred[i + 1], alpha);
        image[i + 2] = kUnpremultiply(blurred[i + 2], alpha);
        image[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    return GaussianBlurStatus::ok;
}

} // namespace qel::raster
