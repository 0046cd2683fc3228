// Dilate, Erode and Soften on a 2048 × 2048 plane at radius 1 and 48, beside
// OpenCV's dilate and erode with a (2r + 1)-square rectangle (one thread, its
// border leaving outside pixels out, as ours does), in the same run. Prints,
// after Google Benchmark's own table, each kernel's time over OpenCV's dilate
// at the same radius (goal: within 2x) and whether the bytes agree.

#include "raster/plane_ops.h"
#include "testing/xorshift_noise.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A single-channel 2048 × 2048 plane is 4194304 bytes.
constexpr int kSide = 2048;
constexpr int kRadii[] = {1, 48};

// Built once in a function-local static and shared by the timed runs and by agrees.
const std::vector<std::uint8_t>& plane() {
    static const std::vector<std::uint8_t> bytes =
        qel::testing::xorshift32_bytes(2463534242u, static_cast<std::size_t>(kSide) * kSide);
    return bytes;
}

// The static map outlives Shutdown, so main can still read the times after the run.
std::map<std::string, double>& times() {
    static std::map<std::string, double> by_name;
    return by_name;
}

void count_bytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plane().size()));
}

// The buffer is allocated once, then refilled from the noise with timing paused, so every timed
// call starts from the same input and the copy is not counted.
void ours(benchmark::State& state, const std::string& op, int radius) {
    std::vector<std::uint8_t> work(plane().size());
    for (auto _ : state) {
        state.PauseTiming();
        work = plane();
        state.ResumeTiming();
        // Any op other than "dilate" or "erode" runs soften_plane.
        const qel::raster::PlaneStatus status =
            op == "dilate"  ? qel::raster::dilate_plane(work, kSide, kSide, radius)
            : op == "erode" ? qel::raster::erode_plane(work, kSide, kSide, radius)
                            : qel::raster::soften_plane(work, kSide, kSide, radius);
        if (status != qel::raster::PlaneStatus::ok)
            state.SkipWithError("the kernel rejected the benchmark plane");
        benchmark::DoNotOptimize(work.data());
    }
    count_bytes(state);
}

// Pins OpenCV to one thread, to match our single-threaded kernels.
void opencv(benchmark::State& state, const std::string& op, int radius) {
    cv::setNumThreads(1);
    // The Mat wraps the shared noise without copying. The const_cast only satisfies the
    // constructor signature; this Mat is only read.
    const cv::Mat source(kSide, kSide, CV_8UC1, const_cast<std::uint8_t*>(plane().data()));
    // A (2r + 1)-square window: radius 48 gives 97 × 97.
    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat out;
    for (auto _ : state) {
        // Any op other than "dilate" runs erode. Only those two ops are registered for OpenCV.
        if (op == "dilate")
            cv::dilate(source, out, element);
        else
            cv::erode(source, out, element);
        benchmark::DoNotOptimize(out.data);
    }
    count_bytes(state);
}

// Whether our bytes equal OpenCV's for the same operation and radius.
bool agrees(const std::string& op, int radius) {
    std::vector<std::uint8_t> work = plane();
    const auto status = op == "dilate" ? qel::raster::dilate_plane(work, kSide, kSide, radius)
                                       : qel::raster::erode_plane(work, kSide, kSide, radius);
    if (status != qel::raster::PlaneStatus::ok)
        return false;
    const cv::Mat source(kSide, kSide, CV_8UC1, const_cast<std::uint8_t*>(plane().data()));
    cv::Mat out;
    const cv::Mat element =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
    if (op == "dilate")
        cv::dilate(source, out, element);
    else
        cv::erode(source, out, element);
    return std::equal(work.begin(), work.end(), out.data);
}

// Keeps each run's real time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Every error-free run is stored under its name. Unlike the other reporters, this one records
    // aggregate rows as well.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times()[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    for (int radius : kRadii) {
        for (const char* op : {"dilate", "erode", "soften"})
            benchmark::RegisterBenchmark((std::string(op) + "/" + std::to_string(radius)).c_str(),
                                         [op, radius](benchmark::State& s) { ours(s, op, radius); })
                ->Unit(benchmark::kMillisecond);
        // Soften has no OpenCV peer, so its ratio is taken against OpenCV's dilate, like the
        // others.
        for (const char* op : {"dilate", "erode"})
            benchmark::RegisterBenchmark(("opencv_" + std::string(op) + "/" + std::to_string(radius)).c_str(),
                                         [op, radius](benchmark::State& s) { opencv(s, op, radius); })
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf(
        "\n%d x %d plane, one thread; time over OpenCV dilate at the same radius (goal: within 2x):\n", kSide,
        kSide);
    for (int radius : kRadii) {
        const std::string r = std::to_string(radius);
        // operator[] inserts 0 for a name that never ran, for example one filtered out. peer <= 0
        // then skips that radius instead of dividing by zero.
        const double peer = times()["opencv_dilate/" + r];
        if (peer <= 0)
            continue;
        for (const char* op : {"dilate", "erode", "soften"}) {
            // Our time over OpenCV's dilate time: 6 ms over 4 ms is 1.50x, which prints "met".
            const double ratio = times()[std::string(op) + "/" + r] / peer;
            std::printf("  %-6s radius %-2d %.2fx  %s\n", op, radius, ratio, ratio <= 2 ? "met" : "missed");
        }
        std::printf("  (OpenCV erode radius %d: %.2fx of its dilate)\n", radius,
                    times()["opencv_erode/" + r] / peer);
        // agrees runs both kernels again, after the timed runs, to check the bytes.
        std::printf("  bytes equal to OpenCV's: dilate %s, erode %s\n",
                    agrees("dilate", radius) ? "yes" : "NO", agrees("erode", radius) ? "yes" : "NO");
    }
    return 0;
}
