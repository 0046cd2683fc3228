/*
 * Files slots in the grid. placement_of decides between a cell rectangle and the large set. insert
 * appends the slot to the bucket of each covered cell, creating a bucket through the KeyTable on
 * first use, or adds it to the large list. erase must be given the same placement that insert
 * used. Emptied buckets are kept and reused rather than freed.
 */
#include "scene/cell_grid.h"

#include <algorithm>
#include <cstdlib>

namespace qel::scene {

CellPlacement placement_of(const Box& box) {
    const IndexRange cells = index_range(box, kCellSize);
    const std::int64_t columns = cells.columns();
    const std::int64_t rows = cells.rows();
    // The per-axis checks come first and short-circuit, so columns × rows is only computed when
    // both are at most 256 and cannot overflow. A box of 16 × 16 cells is filed cell by cell; one
    // of 16 × 17 goes to the large set.
    return {cells, columns > kMaxCells || rows > kMaxCells || columns * rows > kMaxCells};
}

std::vector<std::uint32_t>& CellGrid::bucket_at(std::int32_t x, std::int32_t y) {
    // The next bucket index is offered; find_or_insert returns it only when the cell is new, and
    // only then is a bucket appended to match.
    const auto next = static_cast<std::uint32_t>(buckets_.size());
    const std::uint32_t bucket = cells_.find_or_insert(pack_index_pair(x, y), next);
    if (bucket == next)
        buckets_.emplace_back();
    return buckets_[bucket];
}

void CellGrid::insert(std::uint32_t slot, const CellPlacement& at) {
    if (at.large) {
        // large_position_ is indexed by slot number, so it grows to cover the highest slot seen.
        if (large_position_.size() <= slot)
            large_position_.resize(std::size_t{slot} + 1);
        large_position_[slot] = static_cast<std::uint32_t>(large_.size());
        large_.push_back(slot);
        return;
    }
    for (std::int64_t y = at.cells.y0; y <= at.cells.y1; ++y)
        for (std::int64_t x = at.cells.x0; x <= at.cells.x1; ++x)
            bucket_at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)).push_back(slot);
}

void CellGrid::erase(std::uint32_t slot, const CellPlacement& at) {
    if (at.large) {
        // Swap-with-last removal: the last entry moves into the erased position and its recorded
        // position is updated, taking constant time but changing large_'s order. If the slot is
        // itself last, it writes its own position and is then popped.
        const std::uint32_t position = large_position_[slot];
        const std::uint32_t last = large_.back();
        large_[position] = last;
        large_position_[last] = position;
        large_.pop_back();
        return;
    }
    // Walks the same cell rectangle as insert, which is why the placement passed in must match.
    for (std::int64_t y = at.cells.y0; y <= at.cells.y1; ++y) {
        for (std::int64_t x = at.cells.x0; x <= at.cells.x1; ++x) {
            const std::uint32_t bucket =
                cells_.find(pack_index_pair(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
            // The slot was filed here when it was inserted; anything else is a
            // broken index, which must not go on answering queries.
            if (bucket == KeyTable::missing)
                std::abort();
            std::vector<std::uint32_t>& slots = buckets_[bucket];
            const auto found = std::find(slots.begin(), slots.end(), slot);
            if (found == slots.end())
                std::abort();
            *found = slots.back();
            slots.pop_back();
        }
    }
}

} // namespace qel::scene
