#pragma once

// The scenes a module holds, by handle. Handles are never reused, so a handle
// used after it was freed finds nothing instead of another page's scene.

#include "scene/scene.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel::scene {

class SceneHandles {
  public:
    // A new scene's handle (never 0).
    std::uint32_t create();
    // The scene, or null for 0, an unknown or a freed handle.
    Scene* find(std::uint32_t handle) const;
    // False when the handle was not live.
    bool release(std::uint32_t handle);

  private:
    std::vector<std::unique_ptr<Scene>> scenes_; // handle - 1 → scene
};

} // namespace qel::scene
