// The running-sum box blur beside the direct windowed average (its peer), on
// the same image in the same run. Prints, after Google Benchmark's own table,
// how many times faster the kernel is at each radius.

#include "raster/box_blur.h"
#include "testing/box_blur_reference.h"
#include "testing/xorshift_noise.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The image is 256 × 256 RGBA8 at 4 bytes a pixel, so each buffer holds 262144 bytes.
constexpr int kWidth = 256;
constexpr int kHeight = 256;
constexpr int kPasses = 3;
// Each radius gets a running-sum and a naive benchmark, and print_ratios walks the same list to
// pair them.
constexpr int kRadii[] = {1, 4, 16, 64};

// Built once on first call and kept in a function-local static, so both kernels see the same noise
// bytes.
const std::vector<std::uint8_t>& noise() {
    static const std::vector<std::uint8_t> bytes =
        qel::testing::xorshift32_bytes(2463534242u, static_cast<std::size_t>(kWidth) * kHeight * 4);
    return bytes;
}

void running_sum(benchmark::State& state, int radius) {
    // The copy is made once, outside the loop, and blurred in place, so every iteration after the
    // first works on pixels the earlier iterations already blurred.
    std::vector<std::uint8_t> pixels = noise();
    for (auto _ : state) {
        if (qel::raster::box_blur_rgba8(pixels, kWidth, kHeight, radius, kPasses) !=
            qel::raster::BoxBlurStatus::ok)
            state.SkipWithError("box_blur_rgba8 rejected the benchmark image");
        // DoNotOptimize and ClobberMemory keep the in-place writes from being treated as dead and
        // dropped.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

// Each iteration builds a fresh output vector from the untouched noise, so the timed work includes
// that allocation.
void naive(benchmark::State& state, int radius) {
    for (auto _ : state) {
        std::vector<std::uint8_t> out =
            qel::testing::box_blur_reference(noise(), kWidth, kHeight, radius, kPasses);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(noise().size()));
}

// Keeps each run's time per iteration so the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Only plain iteration rows without errors are stored, keyed by the full benchmark name, so
    // aggregate rows never overwrite a measured time.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        // Forwarding keeps Google Benchmark's console table as it would print without this
        // reporter.
        ConsoleReporter::ReportRuns(runs);
    }

    // Ratio is naive time over running-sum time: 900 µs against 30 µs prints 30.00x. A radius
    // whose pair is missing, because it was filtered out or errored, is skipped.
    void print_ratios() const {
        std::printf("\nbox blur %dx%d RGBA8, %d passes: naive time / running-sum time\n", kWidth, kHeight,
                    kPasses);
        for (int radius : kRadii) {
            const auto fast = seconds_.find(name("running_sum", radius));
            const auto slow = seconds_.find(name("naive", radius));
            if (fast == seconds_.end() || slow == seconds_.end())
                continue;
            std::printf("  radius %3d: %8.2fx\n", radius, slow->second / fast->second);
        }
    }

    // Registration and lookup both go through this, so the keys match: name("naive", 4) gives
    // "box_blur_rgba8/naive/radius:4".
    static std::string name(const char* kind, int radius) {
        return std::string("box_blur_rgba8/") + kind + "/radius:" + std::to_string(radius);
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv) {
    for (int radius : kRadii) {
        benchmark::RegisterBenchmark(RatioReporter::name("running_sum", radius).c_str(), running_sum, radius)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(RatioReporter::name("naive", radius).c_str(), naive, radius)
            ->Unit(benchmark::kMicrosecond);
    }
    // The benchmarks are registered before Initialize so command-line filters apply to them.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Called after RunSpecifiedBenchmarks, once every run has passed through ReportRuns.
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
