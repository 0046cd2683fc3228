#pragma once

// One box: the union of every box touched since the region was last taken.

#include "scene/box.h"

#include <array>
#include <optional>

namespace qel::scene {

class DirtyRegion {
  public:
    // Per side, a NaN on either side of the union gives way to the other value.
    void add(const Box& box);

    // The region as 32-bit floats rounded outward (so it still covers every
    // touched box), or nothing when no box was touched; empties the region.
    std::optional<std::array<float, 4>> take();

  private:
    Box box_;
    bool empty_ = true;
};

// The largest float not above v, and the smallest float not below v.
float round_down_to_float(double v);
float round_up_to_float(double v);

} // namespace qel::scene
