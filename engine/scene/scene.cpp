/*
 * Keeps one entry per slot in parallel arrays, along with a cell grid, the dirty tiles and a dirty
 * region. apply checks the length, then hands each decoded record to apply_one. apply_one marks
 * the old and new boxes dirty and moves the slot between grid placements. query and hit_test both
 * go through collect, which stamps each slot with the current epoch so a slot filed in several
 * cells is tested once. take_dirty and take_tiles reuse the transforms_ and output_ buffers for
 * their answers.
 */
#include "scene/scene.h"

#include "scene/bits.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qel::scene {

namespace {

// A key whose unsigned order is the total order of the floats (-NaN < -inf <
// … < -0 < +0 < … < +inf < +NaN), with the slot breaking ties.
std::uint64_t order_key(float z, std::uint32_t slot) {
    const auto bits = bits_as<std::uint32_t>(z);
    // Negative floats flip every bit, so larger magnitudes sort lower. Non-negative floats set the
    // top bit, which puts them above every negative. For example, -0 (0x80000000) becomes
    // 0x7fffffff, one below +0, which becomes 0x80000000.
    const std::uint32_t ordered = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return (std::uint64_t{ordered} << 32) | slot;
}

} // namespace

const char* describe(ApplyStatus status) {
    switch (status) {
    case ApplyStatus::ok:
        return "";
    case ApplyStatus::partial_record:
        return "Expected seven float32 values per operation";
    }
    return "";
}

ApplyStatus Scene::apply(std::span<const float> ops) {
    // The check comes before the loop, so a partial buffer changes nothing.
    if (ops.size() % kOpFloats != 0)
        return ApplyStatus::partial_record;
    for (std::size_t i = 0; i < ops.size(); i += kOpFloats)
        apply_one(read_op(ops.subspan(i).first<kOpFloats>()));
    return ApplyStatus::ok;
}

std::span<float> Scene::reserve_ops(std::size_t n) {
    // The buffer only grows. A larger reserve may reallocate it, which leaves any span handed out
    // earlier dangling.
    if (ops_.size() < n * kOpFloats)
        ops_.resize(n * kOpFloats);
    return std::span(ops_).first(n * kOpFloats);
}

void Scene::apply_reserved(std::size_t n) {
    // The limit is the buffer's whole size. Because the buffer never shrinks, this can be larger
    // than the most recent reserve.
    if (n > ops_.size() / kOpFloats)
        std::abort();
    apply(std::span<const float>(ops_).first(n * kOpFloats));
}

void Scene::ensure_slot(std::uint32_t slot) {
    if (slot < alive_.size())
        return;
    // The sum is done in size_t, so slot 0xffffffff gives a size of 2^32 rather than wrapping to
    // 0.
    const std::size_t size = std::size_t{slot} + 1;
    alive_.resize(size, 0);
    boxes_.resize(size);
    z_.resize(size, 0);
    seen_.resize(size, 0);
    dx_.resize(size, 0);
    dy_.resize(size, 0);
}

void Scene::mark(const Box& box) {
    tiles_.mark(box);
    region_.add(box);
}

void Scene::apply_one(const OpRecord& op) {
    const std::uint32_t s = op.slot;
    ensure_slot(s);
    const bool was_alive = alive_[s] != 0;
    CellPlacement old_place;
    if (was_alive) {
        // The old box is marked before anything changes, so the area the slot leaves is repainted
        // too.
        mark(boxes_[s]);
        old_place = placement_of(boxes_[s]);
    }

    if (op.code == OpCode::translate || op.code == OpCode::translate_exact) {
        // A translate on a dead or new slot does nothing and marks nothing.
        if (!was_alive)
            return;
        Box& box = boxes_[s];
        box.min_x += op.a;
        box.max_x += op.a;
        // dx_ and dy_ sum every translation since the last set or remove, which both reset them to
        // 0.
        dx_[s] += op.a;
        box.min_y += op.b;
        box.max_y += op.b;
        dy_[s] += op.b;
    } else {
        boxes_[s] = {op.a, op.b, op.c, op.d};
        z_[s] = op.z;
        dx_[s] = 0;
        dy_[s] = 0;
        alive_[s] = op.code == OpCode::remove ? 0 : 1;
    }

    // This is reached after a remove. Slot state has already been overwritten, but the grid still
    // needs the old placement to find the slot.
    if (!alive_[s]) {
        if (was_alive)
            grid_.erase(s, old_place);
        return;
    }
    const Box now = boxes_[s];
    mark(now);
    const CellPlacement place = placement_of(now);
    if (was_alive) {
        // If the moved box still covers the same cells, the grid is left untouched.
        if (place == old_place)
            return;
        grid_.erase(s, old_place);
    }
    grid_.insert(s, place);
}

void Scene::next_epoch() {
    // When the epoch counter wraps, stale stamps could equal new epochs, so all stamps are
    // cleared. Counting restarts at 1 because 0 is the stamp of slots never tested.
    if (++epoch_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        epoch_ = 1;
    }
}

void Scene::collect(Box q) {
    // Corners may arrive swapped. They are ordered here so that overlaps and placement_of both see
    // min ≤ max.
    if (q.min_x > q.max_x)
        std::swap(q.min_x, q.max_x);
    if (q.min_y > q.max_y)
        std::swap(q.min_y, q.max_y);
    next_epoch();
    candidates_.clear();
    const auto test = [&](std::uint32_t s) {
        if (seen_[s] == epoch_)
            return;
        seen_[s] = epoch_;
        if (boxes_[s].overlaps(q))
            candidates_.push_back(s);
    };
    const CellPlacement range = placement_of(q);
    // A large query scans every alive slot instead of walking grid cells.
    if (range.large) {
        for (std::uint32_t s = 0; s < alive_.size(); ++s)
            if (alive_[s])
                test(s);
        return;
    }
    grid_.visit_cells(range.cells, test);
    // Slots filed as large are not in the cells, so they are tested on every query.
    for (const std::uint32_t s : grid_.large())
        test(s);
}

std::span<const std::uint32_t> Scene::query(Box q) {
    collect(q);
    order_.clear();
    order_.reserve(candidates_.size());
    for (const std::uint32_t s : candidates_)
        order_.push_back(order_key(z_[s], s));
    std::sort(order_.begin(), order_.end());
    output_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        output_[i] = static_cast<std::uint32_t>(order_[i]);
    return output_;
}

std::int64_t Scene::hit_test(double x, double y) {
    collect({x, y, x, y});
    // The last element of the sorted list, found without sorting.
    std::int64_t best = -1;
    std::uint64_t best_key = 0;
    for (const std::uint32_t s : candidates_) {
        const std::uint64_t key = order_key(z_[s], s);
        // The `best < 0` case takes the first candidate, whatever its key.
        if (best < 0 || key > best_key) {
            best = s;
            best_key = key;
        }
    }
    return best;
}

std::span<const std::uint32_t> Scene::draw_list(const Box& view) {
    query(view);
    transforms_.resize(output_.size() * 6);
    for (std::size_t i = 0; i < output_.size(); ++i) {
        const std::uint32_t s = output_[i];
        float* t = &transforms_[i * 6];
        t[0] = 1;
        t[1] = 0;
        t[2] = 0;
        t[3] = 1;
        // This is the translation accumulated since the slot was last set, narrowed to float.
        t[4] = static_cast<float>(dx_[s]);
        t[5] = static_cast<float>(dy_[s]);
    }
    return output_;
}

std::span<const float> Scene::take_dirty() {
    const std::optional<std::array<float, 4>> region = region_.take();
    transforms_.clear();
    // When the region is empty, transforms_ stays empty and the span has length 0.
    if (region)
        transforms_.assign(region->begin(), region->end());
    return transforms_;
}

std::span<const std::int32_t> Scene::take_tiles() {
    tiles_.take(tile_words_);
    output_.resize(tile_words_.size());
    // output_ gets a bitwise copy of the signed tile words, which the exports read through the
    // output pointer.
    std::memcpy(output_.data(), tile_words_.data(), tile_words_.size() * sizeof(std::int32_t));
    return tile_words_;
}

} // namespace qel::scene
