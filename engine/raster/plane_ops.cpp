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

// The larger or the smaller of two samples, with the value that never wins
// (what pixels outside the plane count as, so they do not count).
struct Larger {
    static constexpr std::uint8_t outside = 0;
    static std::uint8_t pick(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};
struct Smaller {
    static constexpr std::uint8_t outside = 255;
    static std::uint8_t pick(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
};

// Up to this radius the window is scanned directly, one shifted copy of the
// line at a time, which vectorises and beats the block method's three passes.
constexpr int kDirectRadius = 3;

// The running maximum (or minimum) of a window of 2r + 1, whatever r is (van
// Herk / Gil-Werman): the line is laid out with r samples of Pick::outside on
// each side and cut into blocks of 2r + 1; every window then spans at most two
// blocks and is the pick of the suffix of its first block and the prefix of
// its second. Columns run the same recurrences with whole rows as samples,
// which reads memory in order and vectorises across the row.
template <class Pick> class WindowPick {
  public:
    WindowPick(std::uint8_t* padded, std::uint8_t* prefix, std::uint8_t* suffix)
        : padded_(padded), prefix_(prefix), suffix_(suffix) {}

    void rows(std::uint8_t* plane, int width, int height, int radius) {
        const int r = std::min(radius, width - 1);
        if (r == 0)
            return;
        const std::size_t w = static_cast<std::size_t>(width);
        const std::size_t n = w + 2 * static_cast<std::size_t>(r);
        std::fill(padded_, padded_ + n, Pick::outside);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* line = plane + static_cast<std::size_t>(y) * w;
            std::copy(line, line + w, padded_ + r);
            if (r <= kDirectRadius) {
                std::copy(padded_, padded_ + w, line);
                for (int k = 1; k <= 2 * r; ++k)
                    for (std::size_t x = 0; x < w; ++x)
                        line[x] = Pick::pick(line[x], padded_[x + k]);
                continue;
            }
            const std::size_t window = 2 * static_cast<std::size_t>(r) + 1;
            for (std::size_t start = 0; start < n; start += window) {
                const std::size_t end = std::min(start + window, n);
                prefix_[start] = padded_[start];
                for (std::size_t j = start + 1; j < end; ++j)
                    prefix_[j] = Pick::pick(prefix_[j - 1], padded_[j]);
                suffix_[end - 1] = padded_[end - 1];
                for (std::size_t j = end - 1; j > start; --j)
                    suffix_[j - 1] = Pick::pick(suffix_[j], padded_[j - 1]);
            }
            for (std::size_t x = 0; x < w; ++x)
                line[x] = Pick::pick(suffix_[x], prefix_[x + 2 * r]);
        }
    }

    void columns(std::uint8_t* plane, int width, int height, int radius) {
        const int r = std::min(radius, height - 1);
        if (r == 0)
            return;
        const std::size_t w = static_cast<std::size_t>(width);
        const int padded = height + 2 * r;
        // Row j of the padded column layout: the plane's row j - r, or a row of outside values.
        std::fill(padded_, padded_ + w, Pick::outside);
        const auto source = [&](int j) -> const std::uint8_t* {
            const int y = j - r;
            return y >= 0 && y < height ? plane + static_cast<std::size_t>(y) * w : padded_;
        };
        const auto row_of = [&](std::uint8_t* base, int j) { return base + static_cast<std::size_t>(j) * w; };
        if (r <= kDirectRadius) {
            // The output rows go to prefix_ first, since the plane is still being read.
            for (int y = 0; y < height; ++y) {
                std::uint8_t* out = row_of(prefix_, y);
                std::copy(source(y), source(y) + w, out);
                for (int k = 1; k <= 2 * r; ++k) {
                    const std::uint8_t* in = source(y + k);
                    for (std::size_t x = 0; x < w; ++x)
                        out[x] = Pick::pick(out[x], in[x]);
                }
            }
            std::copy(prefix_, prefix_ + static_cast<std::size_t>(height) * w, plane);
            return;
        }
        const int window = 2 * r + 1;
        for (int start = 0; start < padded; start += window) {
            const int end = std::min(start + window, padded);
            std::copy(source(start), source(start) + w, row_of(prefix_, start));
            for (int j = start + 1; j < end; ++j) {
                const std::uint8_t* in = source(j);
                const std::uint8_t* previous = row_of(prefix_, j - 1);
                std::uint8_t* out = row_of(prefix_, j);
                for (std::size_t x = 0; x < w; ++x)
                    out[x] = Pick::pick(previous[x], in[x]);
            }
            std::copy(source(end - 1), source(end - 1) + w, row_of(suffix_, end - 1));
            for (int j = end - 2; j >= start; --j) {
                const std::uint8_t* in = source(j);
                const std::uint8_t* next = row_of(suffix_, j + 1);
                std::uint8_t* out = row_of(suffix_, j);
                for (std::size_t x = 0; x < w; ++x)
                    out[x] = Pick::pick(next[x], in[x]);
            }
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* first = row_of(suffix_, y);
            const std::uint8_t* last = row_of(prefix_, y + 2 * r);
            std::uint8_t* out = plane + static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x)
                out[x] = Pick::pick(first[x], last[x]);
        }
    }

  private:
    std::uint8_t* padded_;
    std::uint8_t* prefix_;
    std::uint8_t* suffix_;
};

template <class Pick>
PlaneStatus window_pick(std::span<std::uint8_t> plane, int width, int height, int radius) {
    if (const PlaneStatus status = check_plane(plane, width, height); status != PlaneStatus::ok)
        return status;
    if (radius < 0 || radius > kMaxPlaneRadius)
        return PlaneStatus::invalid_radius;
    if (radius == 0)
        return PlaneStatus::ok;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t row_need = w + 2 * static_cast<std::size_t>(std::min(radius, width - 1));
    const std::size_t column_need =
        w * (static_cast<std::size_t>(height) + 2 * static_cast<std::size_t>(std::min(radius, height - 1)));
    const std::size_t need = std::max(row_need, column_need);
    const ScratchArray<std::uint8_t> padded = allocate_zeroed<std::uint8_t>(std::max(row_need, w));
    const ScratchArray<std::uint8_t> prefix = allocate_zeroed<std::uint8_t>(need);
    const ScratchArray<std::uint8_t> suffix = allocate_zeroed<std::uint8_t>(need);
    if (!padded || !prefix || !suffix)
        return PlaneStatus::out_of_memory;
    WindowPick<Pick> pick(padded.get(), prefix.get(), suffix.get());
    pick.rows(plane.data(), width, height, radius);
    pick.columns(plane.data(), width, height, radius);
    return PlaneStatus::ok;
}

// floor(sum / count + 0.5) = floor((2 sum + count) / 2 count) for every window
// count, the division by 2 count through a 24.40 fixed-point reciprocal: the
// numerators stay below 2^23 and the divisors below 2^15, so the reciprocal's
// error (below one divisor) times the numerator stays below 2^40 and the floor
// is exact.
class MeanDivisors {
  public:
    explicit MeanDivisors(std::uint64_t* table) : table_(table) {}

    void fill(int largest_count) {
        for (std::uint64_t c = 1; c <= static_cast<std::uint64_t>(largest_count); ++c)
            table_[c] = ((std::uint64_t{1} << 40) + 2 * c - 1) / (2 * c);
    }

    std::uint8_t mean(std::uint32_t sum, std::uint32_t count) const {
        const std::uint64_t n = 2 * std::uint64_t{sum} + count;
        return static_cast<std::uint8_t>((n * table_[count]) >> 40);
    }

  private:
    std::uint64_t* table_;
};

// One line of the soften pass: prefix sums make both windows O(1).
void soften_line(const std::uint8_t* in, std::uint8_t* out, int n, int span, std::uint32_t* prefix,
                 const MeanDivisors& divisors) {
    prefix[0] = 0;
    for (int i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + in[i];
    for (int i = 0; i < n; ++i) {
        const int end_from = std::max(0, i - span);
        const int start_to = std::min(n - 1, i + span);
        const std::uint8_t ending =
            divisors.mean(prefix[i + 1] - prefix[end_from], static_cast<std::uint32_t>(i - end_from + 1));
        const std::uint8_t starting =
            divisors.mean(prefix[start_to + 1] - prefix[i], static_cast<std::uint32_t>(start_to - i + 1));
        out[i] = std::max(ending, starting);
    }
}

} // namespace

PlaneStatus dilate_plane(std::span<std::uint8_t> plane, int width, int height, int radius) {
    return window_pick<Larger>(plane, width, height, radius);
}

PlaneStatus erode_plane(std::span<std::uint8_t> plane, int width, int height, int radius) {
    return window_pick<Smaller>(plane, width, height, radius);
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
    const ScratchArray<std::uint64_t> reciprocals =
        allocate_zeroed<std::uint64_t>(static_cast<std::size_t>(span) + 2);
    if (!rows || !prefix || !ending || !starting || !reciprocals)
        return PlaneStatus::out_of_memory;
    MeanDivisors divisors(reciprocals.get());
    divisors.fill(span + 1);

    for (int y = 0; y < height; ++y)
        soften_line(plane.data() + y * w, rows.get() + y * w, width, span, prefix.get(), divisors);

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
                std::max(divisors.mean(ending[x], ending_count), divisors.mean(starting[x], starting_count));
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
