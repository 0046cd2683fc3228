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

// Up to this radius the window is scanned directly, one shifted copy of a row
// at a time, which vectorises and beats the block method's three passes.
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

// Small windows in one pass down the plane: each row is picked across into a
// ring of 2r + 1 rows as it comes into reach, and each output row is the pick
// of the ring's rows, written over the plane row it replaces (the rows still
// to be read lie below it). Scratch stays a few rows, so no page of a fresh
// plane-sized block is touched, and every loop runs over whole rows.
template <class Pick> PlaneStatus direct_window_pick(std::uint8_t* plane, int width, int height, int radius) {
    const int rh = std::min(radius, width - 1);
    const int rv = std::min(radius, height - 1);
    const std::size_t w = static_cast<std::size_t>(width);
    const int slots = 2 * rv + 1;
    const ScratchArray<std::uint8_t> ring =
        allocate_zeroed<std::uint8_t>(static_cast<std::size_t>(slots) * w);
    const ScratchArray<std::uint8_t> padded =
        allocate_zeroed<std::uint8_t>(w + 2 * static_cast<std::size_t>(rh));
    if (!ring || !padded)
        return PlaneStatus::out_of_memory;
    std::fill(padded.get(), padded.get() + w + 2 * static_cast<std::size_t>(rh), Pick::outside);
    const auto slot = [&](int y) { return ring.get() + static_cast<std::size_t>(y % slots) * w; };
    const auto across = [&](int y) {
        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * w;
        std::uint8_t* out = slot(y);
        if (rh == 0) {
            std::copy(in, in + w, out);
            return;
        }
        std::copy(in, in + w, padded.get() + rh);
        std::copy(padded.get(), padded.get() + w, out);
        for (int k = 1; k <= 2 * rh; ++k) {
            const std::uint8_t* shifted = padded.get() + k;
            for (std::size_t x = 0; x < w; ++x)
                out[x] = Pick::pick(out[x], shifted[x]);
        }
    };
    for (int y = 0; y < rv; ++y)
        across(y);
    for (int y = 0; y < height; ++y) {
        if (y + rv < height)
            across(y + rv);
        const int from = std::max(0, y - rv);
        const int to = std::min(height - 1, y + rv);
        std::uint8_t* out = plane + static_cast<std::size_t>(y) * w;
        std::copy(slot(from), slot(from) + w, out);
        for (int j = from + 1; j <= to; ++j) {
            const std::uint8_t* in = slot(j);
            for (std::size_t x = 0; x < w; ++x)
                out[x] = Pick::pick(out[x], in[x]);
        }
    }
    return PlaneStatus::ok;
}

template <class Pick>
PlaneStatus window_pick(std::span<std::uint8_t> plane, int width, int height, int radius) {
    if (const PlaneStatus status = check_plane(plane, width, height); status != PlaneStatus::ok)
        return status;
    if (radius < 0 || radius > kMaxPlaneRadius)
        return PlaneStatus::invalid_radius;
    if (radius == 0)
        return PlaneStatus::ok;
    if (radius <= kDirectRadius)
        return direct_window_pick<Pick>(plane.data(), width, height, radius);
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

// Up to this span a window's sums are added up directly from shifted copies of
// the line (vectorised), beyond it taken from prefix sums.
constexpr int kDirectSpan = 8;

// Soften's rounded mean for windows of one count, in two kinds: single
// precision for any count (plane_detail::rounded_mean), and for small counts
// 16-bit lanes, twice as many per vector, with the division as a multiply by
// ceil(2^16 / 2 count) keeping the top half, exact while every numerator n
// (at most 511 count) has n × (multiplier × 2 count - 2^16) below 2^16.
struct FloatMeans {
    using Sum = std::int32_t;
    struct Mean {
        std::int32_t count;
        float reciprocal;
        std::uint8_t operator()(std::int32_t sum) const {
            return plane_detail::rounded_mean(sum, count, reciprocal);
        }
    };
    static Mean of(int count) { return {count, plane_detail::half_reciprocal(count)}; }
    static void row(const Sum* sums, std::uint8_t* means, std::size_t n, Mean mean) {
        for (std::size_t x = 0; x < n; ++x)
            means[x] = mean(sums[x]);
    }
};

struct ShortMeans {
    using Sum = std::uint16_t;
    struct Mean {
        std::uint16_t count;
        std::uint16_t multiplier;
        std::uint8_t operator()(std::uint16_t sum) const {
            const auto n = static_cast<std::uint16_t>(2 * sum + count);
            return static_cast<std::uint8_t>(
                static_cast<std::uint16_t>((std::uint32_t{n} * std::uint32_t{multiplier}) >> 16));
        }
    };
    static Mean of(int count) {
        const std::uint32_t divisor = 2 * static_cast<std::uint32_t>(count);
        return {static_cast<std::uint16_t>(count),
                static_cast<std::uint16_t>((65536 + divisor - 1) / divisor)};
    }
    // Kept out of line: inlined into the plane loop, the compiler widens the
    // product to 32-bit lanes instead of taking the high half of 16-bit ones.
    [[gnu::noinline]] static void row(const Sum* sums, std::uint8_t* means, std::size_t n, Mean mean) {
        for (std::size_t x = 0; x < n; ++x)
            means[x] = mean(sums[x]);
    }
    static bool exact_up_to(int largest_count) {
        for (int count = 1; count <= largest_count; ++count) {
            const std::uint32_t divisor = 2 * static_cast<std::uint32_t>(count);
            const std::uint32_t multiplier = (65536 + divisor - 1) / divisor;
            const std::uint32_t largest_numerator = 511 * static_cast<std::uint32_t>(count);
            if (multiplier > 65535 || largest_numerator > 65535 ||
                largest_numerator * (multiplier * divisor - 65536) >= 65536)
                return false;
        }
        return true;
    }
};

// Soften's mean of every window of a line, for j in [0, n + span): the samples
// [max(0, j - span), min(j, n - 1)]. The window ending at i is number i and
// the one starting at i is number i + span, so the line's result is the larger
// of means[i] and means[i + span]. Full windows share one count and run as one
// vectorised loop; the few cut at an edge are taken one by one.
template <class Means> class SoftenLine {
    using Sum = typename Means::Sum;

  public:
    SoftenLine(int n, int span, Sum* sums, Sum* prefix, std::uint8_t* means)
        : n_(n), span_(span), sums_(sums), prefix_(prefix), means_(means) {}

    void run(const std::uint8_t* in, std::uint8_t* out) {
        const int full_from = span_;
        const int full_to = n_ - 1; // last full window; none when below full_from
        if (span_ > kDirectSpan || full_to < full_from) {
            prefix_[0] = 0;
            for (int i = 0; i < n_; ++i)
                prefix_[i + 1] = static_cast<Sum>(prefix_[i] + in[i]);
            for (int j = full_from; j <= full_to; ++j)
                sums_[j] = static_cast<Sum>(prefix_[j + 1] - prefix_[j - span_]);
            for (int j = 0; j < n_ + span_; ++j)
                if (j < full_from || j > full_to)
                    sums_[j] =
                        static_cast<Sum>(prefix_[std::min(j, n_ - 1) + 1] - prefix_[std::max(0, j - span_)]);
        } else {
            const int full = full_to - full_from + 1;
            Sum* s = sums_ + full_from;
            switch (span_) {
            case 2:
                full_window_sums<2>(in, s, full);
                break;
            case 4:
                full_window_sums<4>(in, s, full);
                break;
            case 6:
                full_window_sums<6>(in, s, full);
                break;
            case 8:
                full_window_sums<8>(in, s, full);
                break;
            default:
                for (int x = 0; x < full; ++x)
                    s[x] = in[x + span_];
                for (int k = 1; k <= span_; ++k) {
                    const std::uint8_t* shifted = in + span_ - k;
                    for (int x = 0; x < full; ++x)
                        s[x] = static_cast<Sum>(s[x] + shifted[x]);
                }
            }
            Sum running = 0;
            for (int j = 0; j < full_from; ++j)
                sums_[j] = running = static_cast<Sum>(running + in[j]);
            for (int j = full_to + 1; j < n_ + span_; ++j)
                sums_[j] = static_cast<Sum>(sums_[j - 1] - in[j - span_ - 1]);
        }
        const auto cut_mean = [&](int j) {
            const int count = std::min(j, n_ - 1) - std::max(0, j - span_) + 1;
            means_[j] = Means::of(count)(sums_[j]);
        };
        for (int j = 0; j < full_from; ++j)
            cut_mean(j);
        if (full_to >= full_from)
            Means::row(sums_ + full_from, means_ + full_from,
                       static_cast<std::size_t>(full_to - full_from + 1), Means::of(span_ + 1));
        for (int j = std::max(full_from, full_to + 1); j < n_ + span_; ++j)
            cut_mean(j);
        for (int i = 0; i < n_; ++i)
            out[i] = std::max(means_[i], means_[i + span_]);
    }

  private:
    // The sums of in[x … x + Span] for x below `full`, all terms in one pass.
    template <int Span> static void full_window_sums(const std::uint8_t* in, Sum* sums, int full) {
        for (int x = 0; x < full; ++x) {
            std::uint32_t total = 0;
            for (int k = 0; k <= Span; ++k)
                total += in[x + k];
            sums[x] = static_cast<Sum>(total);
        }
    }

    int n_;
    int span_;
    Sum* sums_;
    Sum* prefix_;
    std::uint8_t* means_;
};

// One row of means of column sums, kept in `means` when it is given (a later
// output row needs them), and each output sample the larger of the mean and
// `ending` in one pass. Out of line for the same reason as ShortMeans::row.
template <class Means>
[[gnu::noinline]] void column_means(const typename Means::Sum* sums, std::uint8_t* means,
                                    const std::uint8_t* ending, std::uint8_t* out, std::size_t n,
                                    typename Means::Mean mean) {
    if (!means) {
        for (std::size_t x = 0; x < n; ++x)
            out[x] = std::max(ending[x], mean(sums[x]));
        return;
    }
    for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t m = mean(sums[x]);
        means[x] = m;
        out[x] = std::max(ending[x], m);
    }
}

template <class Means> PlaneStatus soften(std::uint8_t* plane, int width, int height, int span) {
    using Sum = typename Means::Sum;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t longest = static_cast<std::size_t>(std::max(width, height));
    // Rows softened across are kept while a column window can still reach
    // them, the means down the columns while an output row still needs them.
    const int across_slots = std::min(span + 2, height);
    const int mean_slots = std::min(span + 1, height);
    const ScratchArray<Sum> sums = allocate_zeroed<Sum>(longest + span);
    const ScratchArray<Sum> prefix = allocate_zeroed<Sum>(longest + 1);
    const ScratchArray<std::uint8_t> line_means = allocate_zeroed<std::uint8_t>(longest + span);
    const ScratchArray<std::uint8_t> across =
        allocate_zeroed<std::uint8_t>(static_cast<std::size_t>(across_slots) * w);
    const ScratchArray<std::uint8_t> down =
        allocate_zeroed<std::uint8_t>(static_cast<std::size_t>(mean_slots) * w);
    const ScratchArray<Sum> column_sums = allocate_zeroed<Sum>(w);
    if (!sums || !prefix || !line_means || !across || !down || !column_sums)
        return PlaneStatus::out_of_memory;
    SoftenLine<Means> line(width, span, sums.get(), prefix.get(), line_means.get());
    const auto across_row = [&](int y) {
        return across.get() + static_cast<std::size_t>(y % across_slots) * w;
    };
    const auto down_row = [&](int j) { return down.get() + static_cast<std::size_t>(j % mean_slots) * w; };

    // Down the columns the same windows as along a line, numbered j in
    // [0, height + span), from running sums of whole rows; output row y is the
    // larger of means j = y and j = y + span, written once the second is known
    // (row y itself was read span steps earlier, and later steps read only
    // rows below it).
    Sum* column = column_sums.get();
    for (int j = 0; j < height + span; ++j) {
        // The row leaving the window (j - span - 1 is always above the last row) is
        // taken off in the same pass as the entering one is added.
        const std::uint8_t* leaving = j - span - 1 >= 0 ? across_row(j - span - 1) : nullptr;
        if (j < height) {
            std::uint8_t* entering = across_row(j);
            line.run(plane + static_cast<std::size_t>(j) * w, entering);
            if (leaving)
                for (std::size_t x = 0; x < w; ++x)
                    column[x] = static_cast<Sum>(column[x] + entering[x] - leaving[x]);
            else
                for (std::size_t x = 0; x < w; ++x)
                    column[x] = static_cast<Sum>(column[x] + entering[x]);
        } else if (leaving) {
            for (std::size_t x = 0; x < w; ++x)
                column[x] = static_cast<Sum>(column[x] - leaving[x]);
        }
        const typename Means::Mean mean = Means::of(std::min(j, height - 1) - std::max(0, j - span) + 1);
        std::uint8_t* means = j < height ? down_row(j) : nullptr;
        if (j < span) {
            if (means)
                Means::row(column, means, w, mean);
        } else
            column_means<Means>(column, means, down_row(j - span),
                                plane + static_cast<std::size_t>(j - span) * w, w, mean);
    }
    return PlaneStatus::ok;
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
    return ShortMeans::exact_up_to(span + 1) ? soften<ShortMeans>(plane.data(), width, height, span)
                                             : soften<FloatMeans>(plane.data(), width, height, span);
}

} // namespace qel::raster
