#include "raster/plane_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qel::raster {
namespace {

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};
template <class T> using ScratchArray = std::unique_ptr<T[], FreeDeleter>;

template <class T> ScratchArray<T> allocate_zeroed(std::size_t count) {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return ScratchArray<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

PlaneStatus check_plane(std::span<const std::uint8_t> plane, int width, int height) {
    if (width < 1 || height < 1)
        return PlaneStatus::invalid_dimensions;
    if (plane.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))
        return PlaneStatus::size_mismatch;
    return PlaneStatus::ok;
}

// The running maximum of a window of 2r + 1 over a line of n samples, whatever
// r is (van Herk / Gil-Werman): the line is laid out with r zeros on each side
// (zero never wins a maximum, so outside does not count) and cut into blocks of
// 2r + 1; every window then spans at most two blocks and is the larger of the
// suffix maximum of its first block and the prefix maximum of its second.
// Columns run the same recurrences with whole rows as samples, which reads
// memory in order.
class WindowMax {
  public:
    WindowMax(std::uint8_t* prefix, std::uint8_t* suffix) : prefix_(prefix), suffix_(suffix) {}

    // Rows: each row alone, samples adjacent.
    void rows(std::uint8_t* plane, int width, int height, int radius) {
        const int r = std::min(radius, width - 1);
        if (r == 0)
            return;
        for (int y = 0; y < height; ++y)
            line(plane + static_cast<std::size_t>(y) * width, width, r);
    }

    // Columns: the same recurrences with whole rows as the samples.
    void columns(std::uint8_t* plane, int width, int height, int radius) {
        const int r = std::min(radius, height - 1);
        if (r == 0)
            return;
        const int window = 2 * r + 1;
        const int padded = height + 2 * r;
        const std::size_t w = static_cast<std::size_t>(width);
        const auto source = [&](int j) -> const std::uint8_t* {
            const int y = j - r;
            return y >= 0 && y < height ? plane + static_cast<std::size_t>(y) * w : nullptr;
        };
        for (int j = 0; j < padded; ++j) {
            const std::uint8_t* in = source(j);
            std::uint8_t* out = prefix_ + static_cast<std::size_t>(j) * w;
            const std::uint8_t* previous = j % window == 0 ? nullptr : out - w;
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t v = in ? in[x] : 0;
                out[x] = previous ? std::max(v, previous[x]) : v;
            }
        }
        for (int j = padded - 1; j >= 0; --j) {
            const std::uint8_t* in = source(j);
            std::uint8_t* out = suffix_ + static_cast<std::size_t>(j) * w;
            const bool block_end = j % window == window - 1 || j == padded - 1;
            const std::uint8_t* next = block_end ? nullptr : out + w;
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t v = in ? in[x] : 0;
                out[x] = next ? std::max(v, next[x]) : v;
            }
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* first = suffix_ + static_cast<std::size_t>(y) * w;
            const std::uint8_t* last = prefix_ + static_cast<std::size_t>(y + 2 * r) * w;
            std::uint8_t* out = plane + static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x)
                out[x] = std::max(first[x], last[x]);
        }
    }

  private:
    void line(std::uint8_t* samples, int n, int r) {
        const int window = 2 * r + 1;
        const int padded = n + 2 * r;
        const auto at = [&](int j) -> std::uint8_t {
            const int i = j - r;
            return i >= 0 && i < n ? samples[i] : 0;
        };
        for (int j = 0; j < padded; ++j)
            prefix_[j] = j % window == 0 ? at(j) : std::max(at(j), prefix_[j - 1]);
        for (int j = padded - 1; j >= 0; --j)
            suffix_[j] =
                (j % window == window - 1 || j == padded - 1) ? at(j) : std::max(at(j), suffix_[j + 1]);
        for (int i = 0; i < n; ++i)
            samples[i] = std::max(suffix_[i], prefix_[i + 2 * r]);
    }

    std::uint8_t* prefix_;
    std::uint8_t* suffix_;
};

PlaneStatus dilate(std::span<std::uint8_t> plane, int width, int height, int radius) {
    if (const PlaneStatus status = check_plane(plane, width, height); status != PlaneStatus::ok)
        return status;
    if (radius < 0 || radius > kMaxPlaneRadius)
        return PlaneStatus::invalid_radius;
    if (radius == 0)
        return PlaneStatus::ok;
    // Scratch for the longer of a padded row and the padded columns' rows.
    const int r = radius;
    const std::size_t row_need =
        static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(std::min(r, width - 1));
    const std::size_t column_need =
        static_cast<std::size_t>(width) *
        (static_cast<std::size_t>(height) + 2 * static_cast<std::size_t>(std::min(r, height - 1)));
    const std::size_t need = std::max(row_need, column_need);
    const ScratchArray<std::uint8_t> prefix = allocate_zeroed<std::uint8_t>(need);
    const ScratchArray<std::uint8_t> suffix = allocate_zeroed<std::uint8_t>(need);
    if (!prefix || !suffix)
        return PlaneStatus::out_of_memory;
    WindowMax window_max(prefix.get(), suffix.get());
    window_max.rows(plane.data(), width, height, radius);
    window_max.columns(plane.data(), width, height, radius);
    return PlaneStatus::ok;
}

void invert(std::span<std::uint8_t> plane) {
    for (std::uint8_t& v : plane)
        v = static_cast<std::uint8_t>(255 - v);
}

// floor(sum / count + 0.5) for the window means.
inline std::uint8_t rounded_mean(std::uint32_t sum, std::uint32_t count) {
    return static_cast<std::uint8_t>((2 * sum + count) / (2 * count));
}

// One line of the soften pass: prefix sums make both windows O(1).
void soften_line(const std::uint8_t* in, std::uint8_t* out, int n, int span, std::uint32_t* prefix) {
    prefix[0] = 0;
    for (int i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + in[i];
    for (int i = 0; i < n; ++i) {
        const int end_from = std::max(0, i - span);
        const int start_to = std::min(n - 1, i + span);
        const std::uint8_t ending =
            rounded_mean(prefix[i + 1] - prefix[end_from], static_cast<std::uint32_t>(i - end_from + 1));
        const std::uint8_t starting =
            rounded_mean(prefix[start_to + 1] - prefix[i], static_cast<std::uint32_t>(start_to - i + 1));
        out[i] = std::max(ending, starting);
    }
}

} // namespace

PlaneStatus dilate_plane(std::span<std::uint8_t> plane, int width, int height, int radius) {
    return dilate(plane, width, height, radius);
}

PlaneStatus erode_plane(std::span<std::uint8_t> plane, int width, int height, int radius) {
    if (const PlaneStatus status = check_plane(plane, width, height); status != PlaneStatus::ok)
        return status;
    if (radius < 0 || radius > kMaxPlaneRadius)
        return PlaneStatus::invalid_radius;
    invert(plane);
    const PlaneStatus status = dilate(plane, width, height, radius);
    // Inverting twice restores the plane when the dilation could not run.
    invert(plane);
    return status;
}

PlaneStatus soften_plane(std::span<std::uint8_t> plane, int width, int height, double radius) {
    if (const PlaneStatus status = check_plane(plane, width, height); status != PlaneStatus::ok)
        return status;
    if (!(radius >= 0.0) || radius > kMaxPlaneRadius)
        return PlaneStatus::invalid_radius;
    const int span = 2 * std::max(1, static_cast<int>(std::floor(radius + 0.5)));
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t longest = static_cast<std::size_t>(std::max(width, height));
    const ScratchArray<std::uint8_t> rows = allocate_zeroed<std::uint8_t>(plane.size());
    const ScratchArray<std::uint32_t> prefix = allocate_zeroed<std::uint32_t>(longest + 1);
    const ScratchArray<std::uint32_t> ending = allocate_zeroed<std::uint32_t>(w);
    const ScratchArray<std::uint32_t> starting = allocate_zeroed<std::uint32_t>(w);
    if (!rows || !prefix || !ending || !starting)
        return PlaneStatus::out_of_memory;

    for (int y = 0; y < height; ++y)
        soften_line(plane.data() + y * w, rows.get() + y * w, width, span, prefix.get());

    // Columns as running sums of whole rows: the window ending at y and the one
    // starting at y, both slid down one row per output row.
    const auto row = [&](int y) { return rows.get() + static_cast<std::size_t>(y) * w; };
    const int first_to = std::min(height - 1, span);
    for (int y = 0; y <= first_to; ++y)
        for (std::size_t x = 0; x < w; ++x)
            starting[x] += row(y)[x];
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* entering_end = row(y);
        for (std::size_t x = 0; x < w; ++x)
            ending[x] += entering_end[x];
        if (y - span - 1 >= 0) {
            const std::uint8_t* leaving_end = row(y - span - 1);
            for (std::size_t x = 0; x < w; ++x)
                ending[x] -= leaving_end[x];
        }
        const std::uint32_t ending_count = static_cast<std::uint32_t>(y - std::max(0, y - span) + 1);
        const std::uint32_t starting_count =
            static_cast<std::uint32_t>(std::min(height - 1, y + span) - y + 1);
        std::uint8_t* out = plane.data() + y * w;
        for (std::size_t x = 0; x < w; ++x)
            out[x] =
                std::max(rounded_mean(ending[x], ending_count), rounded_mean(starting[x], starting_count));
        const std::uint8_t* leaving_start = row(y);
        for (std::size_t x = 0; x < w; ++x)
            starting[x] -= leaving_start[x];
        if (y + span + 1 < height) {
            const std::uint8_t* entering_start = row(y + span + 1);
            for (std::size_t x = 0; x < w; ++x)
                starting[x] += entering_start[x];
        }
    }
    return PlaneStatus::ok;
}

} // namespace qel::raster
