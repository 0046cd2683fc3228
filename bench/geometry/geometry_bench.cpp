// The geometry kernels beside Clipper (Debian's libpolyclipping) on the same
// shapes in the same run: polygon booleans of star-shaped pairs with 64, 1 000
// and 10 000 vertices, the outset of a 1 000-vertex ring, and the stroke of a
// 10 000-point polyline (Clipper's offsetting of an open path as the peer).
// Prints, after Google Benchmark's own table, our time / Clipper's time.

#include "geometry/expand_stroke.h"
#include "geometry/offset.h"
#include "geometry/polygon_boolean.h"

#include <benchmark/benchmark.h>
#include <clipper.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace qel::geometry;

// Both benchmarks receive the op index as is; clipper_boolean's types[] follows this same order
// (union, difference, intersection, xor), so each pair compares the same operation.
constexpr int kSizes[] = {64, 1000, 10000};
constexpr const char* kOps[] = {"union", "subtract", "intersect", "exclude"};
// Clipper works on integers; shapes are laid out in units of 1/1000.
constexpr double kClipperScale = 1000;

// A 64-bit xorshift step with shifts 13, 7 and 17. A given seed always yields the same sequence,
// so the shapes are identical in every run.
struct Rng {
    std::uint64_t s;
    double next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// A star-shaped ring with radial noise: many short edges, a crossing count that
// grows with the vertex count, coordinates on the 1/1000 grid both sides share.
Contour star(int n, double cx, double cy, std::uint64_t seed) {
    // The seed mixes in n, so each size gets its own noise.
    Rng rng{seed};
    Contour c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        // The radius varies between 400 and 480 around the centre, which gives many short edges.
        const double r = 400 + 80 * rng.next();
        // Rounding to 1/1000 means to_clipper's llround reproduces the point exactly: 500.12345
        // becomes 500.123 here and 500123 there.
        c.push_back({std::round((cx + r * std::cos(a)) * kClipperScale) / kClipperScale,
                     std::round((cy + r * std::sin(a)) * kClipperScale) / kClipperScale});
    }
    return c;
}

// Scales by 1000 and rounds to the nearest integer, the grid star already snapped to.
ClipperLib::Path to_clipper(const Contour& c) {
    ClipperLib::Path p;
    for (Point q : c)
        p.push_back({static_cast<ClipperLib::cInt>(std::llround(q.x * kClipperScale)),
                     static_cast<ClipperLib::cInt>(std::llround(q.y * kClipperScale))});
    return p;
}

// The same two stars held as our outlines (a, b) and as Clipper paths (ca, cb).
struct Pair {
    Outline a, b;
    ClipperLib::Paths ca, cb;
};

// Pairs are cached per vertex count in a function-local map and built on first request. std::map
// nodes do not move on insert, so returned references stay valid.
const Pair& pair_of(int n) {
    static std::map<int, Pair> pairs;
    auto it = pairs.find(n);
    if (it == pairs.end()) {
        // The centres differ by (120, 60) while the radii are 400 to 480, so the two stars overlap
        // over most of their area.
        Pair p{{star(n, 500, 500, 0x9e3779b97f4a7c15ULL + n)},
               {star(n, 620, 560, 0xd1b54a32d192ed03ULL + n)},
               {},
               {}};
        p.ca = {to_clipper(p.a[0])};
        p.cb = {to_clipper(p.b[0])};
        it = pairs.emplace(n, std::move(p)).first;
    }
    return it->second;
}

void ours_boolean(benchmark::State& state, int n, int op) {
    const Pair& p = pair_of(n);
    for (auto _ : state) {
        Outline r = polygon_boolean(p.a, p.b, static_cast<BooleanOperation>(op));
        benchmark::DoNotOptimize(r.data());
    }
}

void clipper_boolean(benchmark::State& state, int n, int op) {
    static constexpr ClipperLib::ClipType types[] = {ClipperLib::ctUnion, ClipperLib::ctDifference,
                                                     ClipperLib::ctIntersection, ClipperLib::ctXor};
    const Pair& p = pair_of(n);
    for (auto _ : state) {
        // A new Clipper is built each iteration, so adding the paths is timed along with Execute.
        ClipperLib::Clipper c;
        c.AddPaths(p.ca, ClipperLib::ptSubject, true);
        c.AddPaths(p.cb, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        // Both subject and clip use the even-odd fill rule.
        c.Execute(types[op], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(out.data());
    }
}

// Builds handle-free anchors and marks the last one close so the ring is closed. c must not be
// empty, because back() is called.
std::vector<Anchor> ring_anchors(const Contour& c) {
    std::vector<Anchor> a;
    for (Point p : c)
        a.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
    a.back().close = true;
    return a;
}

void ours_offset(benchmark::State& state) {
    // The ring is built before the loop, so only offset_anchors is timed.
    const std::vector<Anchor> ring = ring_anchors(pair_of(1000).a[0]);
    for (auto _ : state) {
        OffsetResult r = offset_anchors(ring, 4);
        benchmark::DoNotOptimize(r.anchors.data());
    }
}

void clipper_offset(benchmark::State& state) {
    const ClipperLib::Paths ring = pair_of(1000).ca;
    for (auto _ : state) {
        // The constructor argument 4 is Clipper's miter limit. The delta of 4 × 1000 scaled units
        // equals our offset distance of 4.
        ClipperLib::ClipperOffset o(4);
        o.AddPaths(ring, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        o.Execute(out, 4 * kClipperScale);
        benchmark::DoNotOptimize(out.data());
    }
}

// A wandering polyline that crosses itself many times.
std::vector<Point> wander(int n) {
    Rng rng{0x853c49e6748fea9bULL};
    std::vector<Point> pts;
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < n; ++i) {
        // The heading turns by up to ±0.6 radians a step and each step is 3 units long, so the
        // path curls back over itself.
        heading += (rng.next() - 0.5) * 1.2;
        x += 3 * std::cos(heading);
        y += 3 * std::sin(heading);
        pts.push_back(
            {std::round(x * kClipperScale) / kClipperScale, std::round(y * kClipperScale) / kClipperScale});
    }
    return pts;
}

// The anchors are converted before the loop, so only expand_open_path is timed.
void ours_stroke(benchmark::State& state) {
    std::vector<Anchor> line;
    for (Point p : wander(10000))
        line.push_back(Anchor{p.x, p.y, std::nullopt, std::nullopt, false, false});
    StrokeStyle style;
    // A stroke of width 4 extends 2 to each side, which is why clipper_stroke offsets by 2.
    style.width = 4;
    for (auto _ : state) {
        ExpandedStroke e = expand_open_path(line, style);
        benchmark::DoNotOptimize(e.anchors.data());
    }
}

void clipper_stroke(benchmark::State& state) {
    const ClipperLib::Path line = to_clipper(wander(10000));
    for (auto _ : state) {
        ClipperLib::ClipperOffset o(4);
        o.AddPath(line, ClipperLib::jtMiter, ClipperLib::etOpenButt);
        ClipperLib::Paths out;
        // A delta of 2 × 1000 is half the stroke width in Clipper's integer units.
        o.Execute(out, 2 * kClipperScale);
        benchmark::DoNotOptimize(out.data());
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Each "ours/…" key is paired with "clipper/" plus the same suffix, so "ours/union/64" pairs
    // with "clipper/union/64". The map is sorted, so lines print in name order, and a key without
    // a peer is skipped.
    void print_ratios() const {
        std::printf("\ngeometry: our time / Clipper's time (below 1 is faster than Clipper)\n");
        for (const auto& [name, ours] : seconds_) {
            // rfind at position 0 tests for the "ours/" prefix, and substr(5) strips those five
            // characters.
            if (name.rfind("ours/", 0) != 0)
                continue;
            const auto peer = seconds_.find("clipper/" + name.substr(5));
            if (peer != seconds_.end())
                std::printf("  %-28s %8.2f\n", name.substr(5).c_str(), ours / peer->second);
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv) {
    for (int n : kSizes)
        for (int op = 0; op < 4; ++op) {
            // For example "subtract/1000", shared by both registered names so print_ratios can
            // pair them.
            const std::string suffix = std::string(kOps[op]) + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), ours_boolean, n, op)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("clipper/" + suffix).c_str(), clipper_boolean, n, op)
                ->Unit(benchmark::kMicrosecond);
        }
    benchmark::RegisterBenchmark("ours/offset/1000", ours_offset)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("clipper/offset/1000", clipper_offset)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ours/stroke/10000", ours_stroke)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("clipper/stroke/10000", clipper_stroke)->Unit(benchmark::kMicrosecond);
    // Initialize runs after registration so filters and options cover every benchmark above.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
