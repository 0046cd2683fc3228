#pragma once

// The render tiles that changes have touched since the renderer last took
// them. Past kMaxDirtyTiles the set gives up and asks for a full repaint
// (`reset`) instead of growing without bound.

#include "scene/box.h"
#include "scene/key_table.h"

#include <cstdint>
#include <vector>

namespace qel::scene {

inline constexpr int kMinTileBucket = -8;
inline constexpr int kMaxTileBucket = 8;
inline constexpr std::int64_t kMaxDirtyTiles = 4096;

// 512 / 2^bucket document units: about 512 screen pixels at zoom 2^bucket.
double tile_size(int bucket);

class DirtyTiles {
  public:
    void mark(const Box& box);
    // Clamps to [kMinTileBucket, kMaxTileBucket]; a different bucket makes
    // every tile taken so far meaningless, so it sets `reset`.
    void set_bucket(int bucket);
    int bucket() const { return bucket_; }
    bool reset() const { return reset_; }

    // Writes [reset, tx0, ty0, tx1, ty1, …] with the pairs sorted by tx then
    // ty, and starts over with no tiles and `reset` cleared.
    void take(std::vector<std::int32_t>& out);

  private:
    void give_up();

    int bucket_ = 0;
    bool reset_ = true; // a new scene has never been drawn
    KeyTable tiles_;    // tile → 0
    std::vector<std::uint64_t> keys_;
};

} // namespace qel::scene
