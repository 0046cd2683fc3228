// The native scene engine on the workloads bench/scene/scene_bench.mjs writes:
// the same set records, drag frames, viewport and hit points the WebAssembly
// runs and the JavaScript peers get. Prints one JSON line of times in
// milliseconds, which scene_bench.mjs reads to print ratios in the same run.
//
//   qel_scene_bench <workload file>

#include "scene/scene.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed steady-clock time in milliseconds, as a double.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A cursor over the whole file. Values are read in host byte order, and copy_n into a local avoids
// reading misaligned values straight from the char buffer.
struct Reader {
    std::vector<char> bytes;
    std::size_t at = 0;
    template <typename T> T one() {
        T v;
        std::copy_n(bytes.data() + at, sizeof v, reinterpret_cast<char*>(&v));
        at += sizeof v;
        return v;
    }
    template <typename T> std::vector<T> many(std::size_t n) {
        std::vector<T> v(n);
        std::copy_n(bytes.data() + at, n * sizeof(T), reinterpret_cast<char*>(v.data()));
        at += n * sizeof(T);
        return v;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel_scene_bench <workload file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The whole file is read into memory at once.
    Reader r{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    if (r.bytes.size() < 12) {
        std::fprintf(stderr, "qel_scene_bench: %s is not a workload file\n", argv[1]);
        return 1;
    }
    // Layout: a u32 count and that many floats; a u32 frame count, then each frame as a u32 length
    // and its floats; four doubles of viewport; a u32 hit count and that many x, y double pairs.
    const auto set_floats = r.one<std::uint32_t>();
    const std::vector<float> sets = r.many<float>(set_floats);
    const auto frame_count = r.one<std::uint32_t>();
    std::vector<std::vector<float>> frames;
    for (std::uint32_t f = 0; f < frame_count; ++f)
        frames.push_back(r.many<float>(r.one<std::uint32_t>()));
    const std::vector<double> view = r.many<double>(4);
    const auto hit_count = r.one<std::uint32_t>();
    const std::vector<double> hits = r.many<double>(std::size_t{hit_count} * 2);
    // The four viewport doubles go into Box in the order they were read.
    const qel::scene::Box viewport{view[0], view[1], view[2], view[3]};

    // Bulk: the best of a few fresh scenes.
    double bulk = 1e300;
    // Bulk is the minimum over five fresh scenes that each apply the full set records, which
    // filters out one-off slow runs.
    for (int i = 0; i < 5; ++i) {
        qel::scene::Scene fresh;
        const auto start = Clock::now();
        fresh.apply(sets);
        bulk = std::min(bulk, ms_since(start));
    }

    // Frames are applied on top of a scene that already holds the sets. Each frame's time covers
    // apply, query and take_tiles together.
    qel::scene::Scene scene;
    scene.apply(sets);
    std::vector<double> frame_ms;
    std::size_t listed = 0;
    for (const std::vector<float>& frame : frames) {
        const auto start = Clock::now();
        scene.apply(frame);
        // Summing the result sizes keeps each query's output in use.
        listed += scene.query(viewport).size();
        scene.take_tiles();
        frame_ms.push_back(ms_since(start));
    }

    const auto hit_start = Clock::now();
    std::int64_t found = 0;
    for (std::uint32_t i = 0; i < hit_count; ++i)
        found += scene.hit_test(hits[i * 2], hits[i * 2 + 1]) >= 0;
    const double hit_ms = ms_since(hit_start);

    // Draw is the best of 20 draw_list calls on the same scene and viewport.
    double draw = 1e300;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        listed += scene.draw_list(viewport).size();
        draw = std::min(draw, ms_since(start));
    }

    // scene_bench.mjs reads the key names on this one line. found and listed are printed so the
    // results of the timed calls are consumed.
    std::printf("{\"bulk\":%.6f,\"frames\":[", bulk);
    for (std::size_t i = 0; i < frame_ms.size(); ++i)
        std::printf("%s%.6f", i ? "," : "", frame_ms[i]);
    std::printf("],\"hits\":%.6f,\"drawList\":%.6f,\"found\":%lld,\"listed\":%zu}\n", hit_ms, draw,
                static_cast<long long>(found), listed);
    return 0;
}
