#pragma once

// The spatial index of one page: for every node slot a box, a z order and the
// translation accumulated since the slot was last set, filed in a uniform grid.
// It answers box queries, point hits and draw lists, and reports the dirty
// region and the dirty render tiles that its changes cause.
//
// Slots are dense numbers the caller hands out; the arrays grow to the highest
// slot seen + 1. Changes arrive as seven-float records (scene/op_record.h).

#include "scene/box.h"
#include "scene/cell_grid.h"
#include "scene/dirty_region.h"
#include "scene/dirty_tiles.h"
#include "scene/op_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel::scene {

enum class ApplyStatus { ok = 0, partial_record = 1 };

// The text callers show for a status ("" for ok).
const char* describe(ApplyStatus status);

class Scene {
  public:
    // Applies whole records in order; a length that is not a multiple of
    // kOpFloats is refused before anything is applied.
    ApplyStatus apply(std::span<const float> ops);

    // The caller's op buffer: room for n records, valid until the next reserve.
    std::span<float> reserve_ops(std::size_t n);
    // Applies the first n records of the op buffer. Asking for more than was
    // reserved is a caller error that aborts rather than read past the buffer.
    void apply_reserved(std::size_t n);

    // Slots whose box overlaps q (boundaries included), by z in the floats'
    // total order, then by slot. The list is also left in output().
    std::span<const std::uint32_t> query(Box q);
    // The topmost slot (highest z, then highest slot) whose box holds the point, or -1.
    std::int64_t hit_test(double x, double y);
    // query(view), then one transform [1, 0, 0, 1, dx, dy] per listed slot in transforms().
    std::span<const std::uint32_t> draw_list(const Box& view);

    std::span<const std::uint32_t> output() const { return output_; }
    std::span<const float> transforms() const { return transforms_; }

    // [minX, minY, maxX, maxY] rounded outward, or nothing; written to transforms().
    std::span<const float> take_dirty();
    // [reset, tx0, ty0, …]; written to output() (as signed words).
    std::span<const std::int32_t> take_tiles();
    void set_tile_bucket(int bucket) { tiles_.set_bucket(bucket); }
    int tile_bucket() const { return tiles_.bucket(); }

    std::size_t slot_count() const { return alive_.size(); }

  private:
    void apply_one(const OpRecord& op);
    void ensure_slot(std::uint32_t slot);
    void mark(const Box& box);
    void next_epoch();
    // Gathers the overlapping slots of q into candidates_, unsorted.
    void collect(Box q);

    // Slots, one entry each. The four sides of a box sit together: a query
    // reads all of them for every slot it tests.
    std::vector<std::uint8_t> alive_;
    std::vector<Box> boxes_;
    std::vector<float> z_;
    std::vector<std::uint32_t> seen_;
    std::vector<double> dx_, dy_;

    CellGrid grid_;
    DirtyTiles tiles_;
    DirtyRegion region_;
    std::uint32_t epoch_ = 0;

    std::vector<float> ops_;
    std::vector<std::uint32_t> candidates_;
    std::vector<std::uint64_t> order_;
    std::vector<std::uint32_t> output_;
    std::vector<float> transforms_;
    std::vector<std::int32_t> tile_words_;
};

} // namespace qel::scene
