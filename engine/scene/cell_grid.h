#pragma once

// The uniform grid the scene files its slots in: 256 × 256 unit cells, each
// holding the slots whose box touches it, and the large set for boxes that
// would touch too many cells to file one by one.

#include "scene/box.h"
#include "scene/key_table.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qel::scene {

inline constexpr double kCellSize = 256;
// A box (or a query) covering more cells than this, or more on one axis, is large.
inline constexpr std::int64_t kMaxCells = 256;

// Where a box is filed: a cell rectangle, or the large set.
struct CellPlacement {
    IndexRange cells;
    bool large = false;

    // Two large placements are the same whatever their cells.
    bool operator==(const CellPlacement& o) const { return large == o.large && (large || cells == o.cells); }
};

CellPlacement placement_of(const Box& box);

class CellGrid {
  public:
    void insert(std::uint32_t slot, const CellPlacement& at);
    void erase(std::uint32_t slot, const CellPlacement& at);

    // Calls visit(slot) for every slot filed in a cell of `cells` (a slot
    // touching several of them is visited once per cell).
    template <typename Visit> void visit_cells(const IndexRange& cells, Visit&& visit) const {
        for (std::int64_t y = cells.y0; y <= cells.y1; ++y) {
            for (std::int64_t x = cells.x0; x <= cells.x1; ++x) {
                const std::uint32_t bucket =
                    cells_.find(pack_index_pair(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
                if (bucket == KeyTable::missing)
                    continue;
                for (const std::uint32_t slot : buckets_[bucket])
                    visit(slot);
            }
        }
    }

    std::span<const std::uint32_t> large() const { return large_; }

  private:
    std::vector<std::uint32_t>& bucket_at(std::int32_t x, std::int32_t y);

    KeyTable cells_; // cell → index into buckets_
    std::vector<std::vector<std::uint32_t>> buckets_;
    std::vector<std::uint32_t> large_;
    std::vector<std::uint32_t> large_position_; // per slot, its index in large_
};

} // namespace qel::scene
