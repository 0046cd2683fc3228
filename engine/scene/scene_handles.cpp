/*
 * Each handle is a vector index plus one. Release resets that slot's scene but never erases the
 * slot, so a released handle finds null and later handles keep their positions.
 */
#include "scene/scene_handles.h"

namespace qel::scene {

std::uint32_t SceneHandles::create() {
    scenes_.push_back(std::make_unique<Scene>());
    return static_cast<std::uint32_t>(scenes_.size());
}

Scene* SceneHandles::find(std::uint32_t handle) const {
    if (handle == 0 || handle > scenes_.size())
        return nullptr;
    return scenes_[handle - 1].get();
}

bool SceneHandles::release(std::uint32_t handle) {
    if (find(handle) == nullptr)
        return false;
    scenes_[handle - 1].reset();
    return true;
}

} // namespace qel::scene
