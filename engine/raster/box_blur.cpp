#include "raster/box_blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace qel::raster {
namespace {

constexpr std::size_t kChannels = 4;

// Scratch memory comes from malloc so a failed allocation becomes a status
// instead of an exception, and so the buffers are not zero-filled for nothing.
struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};
template <class T> using ScratchArray = std::unique_ptr<T[], FreeDeleter>;

template <class T> ScratchArray<T> allocate_scratch(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return ScratchArray<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// The window sum of the first output: the edge sample counted radius + 1 times
// (itself plus the clamped samples before it), then the next radius samples,
// where those past the far edge repeat the last one. O(min(radius, length)).
template <class Sample> std::uint32_t leading_window_sum(Sample sample, int length, int radius) {
    const int last = length - 1;
    const int inside = std::min(radius, last);
    std::uint32_t sum = static_cast<std::uint32_t>(radius + 1) * sample(0);
    for (int i = 1; i <= inside; ++i)
        sum += sample(i);
    sum += static_cast<std::uint32_t>(radius - inside) * sample(last);
    return sum;
}

// One row, all four channels, running sums: each step adds the sample entering
// the window and drops the one leaving it. SIMD builds use blur_row_simd.
[[maybe_unused]] void blur_row_scalar(const std::uint8_t* src, std::uint8_t* dst, int width, int radius,
                                      WindowDivisor divisor) {
    const int last = width - 1;
    std::uint32_t sums[kChannels];
    for (std::size_t c = 0; c < kChannels; ++c)
        sums[c] =
            leading_window_sum([&](int x) { return std::uint32_t{src[x * kChannels + c]}; }, width, radius);

    for (int x = 0; x < width; ++x) {
        const std::uint8_t* entering = src + std::min(x + radius + 1, last) * kChannels;
        const std::uint8_t* leaving = src + std::max(x - radius, 0) * kChannels;
        std::uint8_t* out = dst + x * kChannels;
        for (std::size_t c = 0; c < kChannels; ++c) {
            out[c] = static_cast<std::uint8_t>(divisor.round_divide(sums[c]));
            // Unsigned wrap-around is harmless: the true sum never goes negative.
            sums[c] += std::uint32_t{entering[c]} - std::uint32_t{leaving[c]};
        }
    }
}

// Emits one output row from the column sums and slides every column's window
// down by one row.
void step_columns_scalar(std::uint32_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                         std::uint8_t* out, std::size_t count, WindowDivisor divisor) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(divisor.round_divide(sums[i]));
        sums[i] += std::uint32_t{entering[i]} - std::uint32_t{leaving[i]};
    }
}

#ifdef __wasm_simd128__

// Lane-wise WindowDivisor::floor_divide: the 64-bit products' high halves are
// the quotients.
inline v128_t floor_divide_u32x4(v128_t n, v128_t multiplier) {
    // Opaque to the optimiser: otherwise LLVM 14 hoists the multiplier's widening
    // out of the loop, loses the extmul pattern and emits an emulated i64x2.mul.
    __asm__("" : "+r"(multiplier));
    const v128_t low = wasm_u64x2_extmul_low_u32x4(n, multiplier);
    const v128_t high = wasm_u64x2_extmul_high_u32x4(n, multiplier);
    return wasm_i32x4_shuffle(low, high, 1, 3, 5, 7);
}

struct SimdDivisor {
    explicit SimdDivisor(WindowDivisor divisor)
        : multiplier(wasm_i32x4_splat(static_cast<std::int32_t>(divisor.multiplier()))),
          half(wasm_i32x4_splat(static_cast<std::int32_t>(divisor.window() / 2))) {}

    // Rounds sixteen window sums and packs them into bytes; the narrowing cannot
    // saturate because every quotient is at most 255.
    v128_t round_to_bytes(v128_t s0, v128_t s1, v128_t s2, v128_t s3) const {
        const v128_t q0 = floor_divide_u32x4(wasm_i32x4_add(s0, half), multiplier);
        const v128_t q1 = floor_divide_u32x4(wasm_i32x4_add(s1, half), multiplier);
        const v128_t q2 = floor_divide_u32x4(wasm_i32x4_add(s2, half), multiplier);
        const v128_t q3 = floor_divide_u32x4(wasm_i32x4_add(s3, half), multiplier);
        return wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(q0, q1), wasm_u16x8_narrow_i32x4(q2, q3));
    }

    // The same for one pixel's four sums; the bytes land in lane 0 of the result.
    v128_t round_pixel(v128_t sums) const {
        const v128_t quotient = floor_divide_u32x4(wasm_i32x4_add(sums, half), multiplier);
        const v128_t words = wasm_u16x8_narrow_i32x4(quotient, quotient);
        return wasm_u8x16_narrow_i16x8(words, words);
    }

    v128_t multiplier;
    v128_t half;
};

// Sixteen byte differences (entering minus leaving) as four vectors of 32-bit
// lanes. A difference of bytes fits 16 signed bits, so widening through i16
// keeps the sums exact.
struct ByteDeltas {
    ByteDeltas(v128_t entering, v128_t leaving) {
        const v128_t low =
            wasm_i16x8_sub(wasm_u16x8_extend_low_u8x16(entering), wasm_u16x8_extend_low_u8x16(leaving));
        const v128_t high =
            wasm_i16x8_sub(wasm_u16x8_extend_high_u8x16(entering), wasm_u16x8_extend_high_u8x16(leaving));
        lanes[0] = wasm_i32x4_extend_low_i16x8(low);
        lanes[1] = wasm_i32x4_extend_high_i16x8(low);
        lanes[2] = wasm_i32x4_extend_low_i16x8(high);
        lanes[3] = wasm_i32x4_extend_high_i16x8(high);
    }

    v128_t lanes[4];
};

// One pixel's four channels widened to 32-bit lanes.
inline v128_t load_pixel_u32x4(const std::uint8_t* pixel) {
    return wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(pixel)));
}

// The row walk with one pixel's four channel sums in one vector. Where no
// sample needs clamping, four pixels go per step: their entering and leaving
// samples are contiguous, and one store writes all four outputs.
void blur_row_simd(const std::uint8_t* src, std::uint8_t* dst, int width, int radius, WindowDivisor divisor) {
    const int last = width - 1;
    const int inside = std::min(radius, last);
    v128_t sums = wasm_i32x4_mul(load_pixel_u32x4(src), wasm_i32x4_splat(radius + 1));
    for (int i = 1; i <= inside; ++i)
        sums = wasm_i32x4_add(sums, load_pixel_u32x4(src + i * kChannels));
    sums = wasm_i32x4_add(
        sums, wasm_i32x4_mul(load_pixel_u32x4(src + last * kChannels), wasm_i32x4_splat(radius - inside)));

    const SimdDivisor simd_divisor(divisor);
    const auto step_one = [&](int x) {
        wasm_v128_store32_lane(dst + x * kChannels, simd_divisor.round_pixel(sums), 0);
        const ByteDeltas delta(wasm_v128_load32_zero(src + std::min(x + radius + 1, last) * kChannels),
                               wasm_v128_load32_zero(src + std::max(x - radius, 0) * kChannels));
        sums = wasm_i32x4_add(sums, delta.lanes[0]);
    };

    // Output x reads no clamped sample when x - radius >= 0 and x + radius + 1 <= last.
    const int unclamped_end = last - radius;
    int x = 0;
    for (; x < std::min(radius, width); ++x)
        step_one(x);
    for (; x + 4 <= unclamped_end; x += 4) {
        const ByteDeltas delta(wasm_v128_load(src + (x + radius + 1) * kChannels),
                               wasm_v128_load(src + (x - radius) * kChannels));
        const v128_t s0 = sums;
        const v128_t s1 = wasm_i32x4_add(s0, delta.lanes[0]);
        const v128_t s2 = wasm_i32x4_add(s1, delta.lanes[1]);
        const v128_t s3 = wasm_i32x4_add(s2, delta.lanes[2]);
        sums = wasm_i32x4_add(s3, delta.lanes[3]);
        wasm_v128_store(dst + x * kChannels, simd_divisor.round_to_bytes(s0, s1, s2, s3));
    }
    for (; x < width; ++x)
        step_one(x);
}

// Sixteen columns per step, the rest through the scalar step.
void step_columns_simd(std::uint32_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                       std::uint8_t* out, std::size_t count, WindowDivisor divisor) {
    const SimdDivisor simd_divisor(divisor);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const v128_t s[4] = {wasm_v128_load(sums + i), wasm_v128_load(sums + i + 4),
                             wasm_v128_load(sums + i + 8), wasm_v128_load(sums + i + 12)};
        wasm_v128_store(out + i, simd_divisor.round_to_bytes(s[0], s[1], s[2], s[3]));
        const ByteDeltas delta(wasm_v128_load(entering + i), wasm_v128_load(leaving + i));
        for (std::size_t k = 0; k < 4; ++k)
            wasm_v128_store(sums + i + 4 * k, wasm_i32x4_add(s[k], delta.lanes[k]));
    }
    step_columns_scalar(sums + i, entering + i, leaving + i, out + i, count - i, divisor);
}

#endif

void blur_row(const std::uint8_t* src, std::uint8_t* dst, int width, int radius, WindowDivisor divisor) {
#ifdef __wasm_simd128__
    blur_row_simd(src, dst, width, radius, divisor);
#else
    blur_row_scalar(src, dst, width, radius, divisor);
#endif
}

void step_columns(std::uint32_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                  std::uint8_t* out, std::size_t count, WindowDivisor divisor) {
#ifdef __wasm_simd128__
    step_columns_simd(sums, entering, leaving, out, count, divisor);
#else
    step_columns_scalar(sums, entering, leaving, out, count, divisor);
#endif
}

// Walks down the image once with one running sum per byte column, so memory is
// read row by row (cache friendly) and SIMD can take many columns at a time.
void blur_columns(const std::uint8_t* src, std::uint8_t* dst, std::size_t row_bytes, int height, int radius,
                  WindowDivisor divisor, std::uint32_t* sums) {
    const int last = height - 1;
    const auto row = [&](int y) { return src + static_cast<std::size_t>(y) * row_bytes; };
    for (std::size_t i = 0; i < row_bytes; ++i)
        sums[i] = leading_window_sum([&](int y) { return std::uint32_t{row(y)[i]}; }, height, radius);

    for (int y = 0; y < height; ++y)
        step_columns(sums, row(std::min(y + radius + 1, last)), row(std::max(y - radius, 0)),
                     dst + static_cast<std::size_t>(y) * row_bytes, row_bytes, divisor);
}

} // namespace

BoxBlurStatus box_blur_rgba8(std::span<std::uint8_t> pixels, int width, int height, int radius, int passes) {
    if (width < 1 || height < 1)
        return BoxBlurStatus::invalid_dimensions;
    // Compared as pixel counts in 64 bits so that no width * height product can
    // overflow, in particular on 32-bit WebAssembly.
    if (pixels.size() % kChannels != 0 ||
        pixels.size() / kChannels != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))
        return BoxBlurStatus::size_mismatch;
    if (radius < 0 || radius > kMaxBoxBlurRadius)
        return BoxBlurStatus::invalid_radius;
    if (passes < 0 || passes > kMaxBoxBlurPasses)
        return BoxBlurStatus::invalid_passes;
    if (radius == 0 || passes == 0)
        return BoxBlurStatus::ok;

    const std::size_t row_bytes = static_cast<std::size_t>(width) * kChannels;
    const ScratchArray<std::uint8_t> scratch = allocate_scratch<std::uint8_t>(pixels.size());
    const ScratchArray<std::uint32_t> column_sums = allocate_scratch<std::uint32_t>(row_bytes);
    if (!scratch || !column_sums)
        return BoxBlurStatus::out_of_memory;

    const WindowDivisor divisor(static_cast<std::uint32_t>(2 * radius + 1));
    // Rows go from the image into scratch and columns come back, so neither pass
    // reads a sample it has already overwritten.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
            blur_row(pixels.data() + offset, scratch.get() + offset, width, radius, divisor);
        }
        blur_columns(scratch.get(), pixels.data(), row_bytes, height, radius, divisor, column_sums.get());
    }
    return BoxBlurStatus::ok;
}

} // namespace qel::raster
