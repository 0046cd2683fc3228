/*
 * Records which render tiles, at the current tile size, the marked boxes touch. Each tile is
 * stored once, through a KeyTable over packed indices backed by the keys_ list. When a box or the
 * total would pass kMaxDirtyTiles, the set is dropped for a reset flag meaning everything is
 * dirty. take writes the flag and then the tiles as sorted x, y pairs, and clears both.
 */
#include "scene/dirty_tiles.h"

#include <algorithm>
#include <cmath>

namespace qel::scene {

double tile_size(int bucket) {
    // Bucket 0 gives tiles of 512 units and each bucket halves it: bucket 2 gives 128.
    return std::ldexp(512.0, -bucket);
}

void DirtyTiles::give_up() {
    // Once reset_ is set, mark ignores every box until take clears the flag.
    reset_ = true;
    tiles_.clear();
    keys_.clear();
}

void DirtyTiles::mark(const Box& box) {
    // A box with a NaN side is never drawn, so it dirties no tile.
    if (reset_ || box.has_nan())
        return;
    const IndexRange range = index_range(box, tile_size(bucket_));
    const std::int64_t columns = range.columns();
    const std::int64_t rows = range.rows();
    // The per-axis checks short-circuit before columns × rows, so the product cannot overflow.
    if (columns > kMaxDirtyTiles || rows > kMaxDirtyTiles || columns * rows > kMaxDirtyTiles) {
        give_up();
        return;
    }
    for (std::int64_t y = range.y0; y <= range.y1; ++y) {
        for (std::int64_t x = range.x0; x <= range.x1; ++x) {
            const std::uint64_t key =
                pack_index_pair(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            const auto next = static_cast<std::uint32_t>(keys_.size());
            // find_or_insert returns next only for a key not yet present, so a tile already marked
            // is skipped.
            if (tiles_.find_or_insert(key, next) != next)
                continue;
            keys_.push_back(key);
            // This total cap catches many small boxes adding up, which the per-box check above
            // cannot see.
            if (static_cast<std::int64_t>(keys_.size()) > kMaxDirtyTiles) {
                give_up();
                return;
            }
        }
    }
}

void DirtyTiles::set_bucket(int bucket) {
    const int clamped = std::clamp(bucket, kMinTileBucket, kMaxTileBucket);
    if (clamped == bucket_)
        return;
    bucket_ = clamped;
    // Tile indices taken at the old size name different areas at the new one, so the whole set
    // gives way to a reset.
    give_up();
}

void DirtyTiles::take(std::vector<std::int32_t>& out) {
    // Sorting by x, then y, makes the output independent of the order of marking.
    std::sort(keys_.begin(), keys_.end(), [](std::uint64_t a, std::uint64_t b) {
        const std::int32_t ax = unpack_x(a), bx = unpack_x(b);
        return ax != bx ? ax < bx : unpack_y(a) < unpack_y(b);
    });
    out.clear();
    out.reserve(1 + keys_.size() * 2);
    // The first value is the reset flag. When it is 1, the list after it is empty, because give_up
    // cleared the keys and mark adds none while the flag is set. Tiles (2, 3) and (2, 4) come out
    // as {0, 2, 3, 2, 4}.
    out.push_back(reset_ ? 1 : 0);
    for (const std::uint64_t key : keys_) {
        out.push_back(unpack_x(key));
        out.push_back(unpack_y(key));
    }
    reset_ = false;
    tiles_.clear();
    keys_.clear();
}

} // namespace qel::scene
