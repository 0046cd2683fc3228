// Random sequences of set, translate and remove records (huge boxes, swapped
// corners, NaN sides and NaN slot fields among them) against a plain list of
// boxes that is scanned in full: every query and hit test must agree.

#include "scene/op_record.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include "scene/bits.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace qel::scene;

// One slot of the reference model; the default is a dead slot.
struct PlainSlot {
    bool alive = false;
    Box box;
    float z = 0;
};

// The records' meaning, with no index at all.
class PlainScene {
  public:
    // Decodes with the same read_op as Scene, so this checks the index, not the codec. Records end
    // at the last whole group of seven.
    void apply(std::span<const float> ops) {
        for (std::size_t i = 0; i < ops.size(); i += kOpFloats) {
            const OpRecord op = read_op(ops.subspan(i).first<kOpFloats>());
            if (slots_.size() <= op.slot)
                slots_.resize(op.slot + 1);
            PlainSlot& s = slots_[op.slot];
            if (op.code == OpCode::translate || op.code == OpCode::translate_exact) {
                // A translate on a dead slot is ignored, the same as in Scene.
                if (s.alive)
                    s.box = {s.box.min_x + op.a, s.box.min_y + op.b, s.box.max_x + op.a, s.box.max_y + op.b};
                continue;
            }
            // A remove still stores its box and z, but the slot is marked dead.
            s = {op.code != OpCode::remove, {op.a, op.b, op.c, op.d}, op.z};
        }
    }

    // A full scan with no grid and no epochs, normalising swapped corners the same way collect
    // does.
    std::vector<std::uint32_t> query(Box q) const {
        if (q.min_x > q.max_x)
            std::swap(q.min_x, q.max_x);
        if (q.min_y > q.max_y)
            std::swap(q.min_y, q.max_y);
        std::vector<std::uint32_t> out;
        for (std::uint32_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].alive && slots_[s].box.overlaps(q))
                out.push_back(s);
        // The scan visits slots in increasing order and the sort is stable, so equal z values stay
        // ordered by slot. That is Scene's tie-break.
        std::stable_sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
            return total_order(slots_[a].z) < total_order(slots_[b].z);
        });
        return out;
    }

  private:
    static std::int64_t total_order(float z) {
        const auto bits = qel::scene::bits_as<std::int32_t>(z);
        // For a negative float, xor with 0x7fffffff flips the magnitude bits, so larger magnitudes
        // sort lower. For example, -0 is INT32_MIN, which becomes -1, just below +0 at 0. Positive
        // NaNs sort above +inf and negative NaNs below -inf.
        return bits < 0 ? std::int64_t{bits} ^ 0x7fffffff : bits;
    }

    std::vector<PlainSlot> slots_;
};

class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    std::uint32_t below(std::uint32_t n) {
        // n must be at least 1; the result lies in [0, n - 1].
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(engine_);
    }
    bool chance(double p) { return uniform(0, 1) < p; }

  private:
    std::mt19937 engine_;
};

// About 45% of records are sets, 40% translates and 15% removes, all aimed at slots below `slots`.
std::array<float, kOpFloats> random_record(Random& r, std::uint32_t slots) {
    std::array<float, kOpFloats> rec{};
    const std::uint32_t slot = r.below(slots);
    const double pick = r.uniform(0, 1);
    if (pick < 0.45) {
        const double x = r.uniform(-5000, 5000);
        const double y = r.uniform(-5000, 5000);
        double w = r.uniform(0, 300);
        double h = r.uniform(0, 300);
        if (r.chance(0.05))
            w = r.uniform(60000, 2e6); // spans more than 256 cells
        if (r.chance(0.02))
            h = std::numeric_limits<double>::infinity();
        Box b{x, y, x + w, y + h};
        if (r.chance(0.03))
            std::swap(b.min_x, b.max_x);
        if (r.chance(0.03))
            b.min_y = std::numeric_limits<double>::quiet_NaN();
        // The sides are narrowed to float as the record format requires. z is one of only 8
        // values, so ties between slots are common.
        write_set(rec, slot, static_cast<float>(b.min_x), static_cast<float>(b.min_y),
                  static_cast<float>(b.max_x), static_cast<float>(b.max_y), static_cast<float>(r.below(8)));
    } else if (pick < 0.85) {
        const bool far = r.chance(0.1);
        const double dx = far ? r.uniform(-3000, 3000) : r.uniform(-20, 20);
        const double dy = far ? r.uniform(-3000, 3000) : r.uniform(-20, 20);
        // Rounding half of the dx values makes integer deltas, which go out as opcode 2. Most of
        // the fractional ones need opcode 3.
        write_translate(rec, slot, r.chance(0.5) ? std::round(dx) : dx, dy);
    } else {
        write_remove(rec, slot);
    }
    if (r.chance(0.02))
        rec[1] = std::nanf(""); // read as slot 0
    return rec;
}

Box random_query(Random& r) {
    const double x = r.uniform(-6000, 6000);
    const double y = r.uniform(-6000, 6000);
    // This whole-plane query reaches every alive slot, boxes with a NaN side excepted, and goes
    // down collect's large path.
    if (r.chance(0.05))
        return {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    if (r.chance(0.1))
        return {x, y, x + r.uniform(0, 200000), y + r.uniform(0, 2000)};
    Box q{x, y, x + r.uniform(0, 1500), y + r.uniform(0, 1500)};
    if (r.chance(0.1))
        std::swap(q.min_x, q.max_x);
    return q;
}

TEST(SceneDifferential, AgreesWithAFullScan) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        Random r(seed);
        Scene scene;
        PlainScene plain;
        // Odd seeds crowd 40 slots and even seeds spread over 400.
        const std::uint32_t slots = seed % 2 ? 40 : 400;
        for (int round = 0; round < 150; ++round) {
            std::vector<float> ops;
            const std::uint32_t n = 1 + r.below(30);
            for (std::uint32_t i = 0; i < n; ++i) {
                const auto rec = random_record(r, slots);
                ops.insert(ops.end(), rec.begin(), rec.end());
            }
            ASSERT_EQ(scene.apply(ops), ApplyStatus::ok);
            plain.apply(ops);
            for (int k = 0; k < 5; ++k) {
                const Box q = random_query(r);
                const auto got = scene.query(q);
                ASSERT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), plain.query(q))
                    << "round " << round << " query " << q.min_x << " " << q.min_y << " " << q.max_x << " "
                    << q.max_y;
                const double px = r.uniform(-6000, 6000);
                const double py = r.uniform(-6000, 6000);
                const auto under = plain.query({px, py, px, py});
                // The topmost slot is the last entry of the plain sorted point query, or -1 when
                // that query is empty.
                ASSERT_EQ(scene.hit_test(px, py), under.empty() ? -1 : std::int64_t{under.back()});
            }
            if (round % 10 == 0)
                scene.take_tiles();
        }
    }
}

} // namespace
