// The flat C ABI of the scene engine (engine/scene/scene.h). Each export finds
// the scene by its handle and forwards one call; results stay in the scene's
// output lists, which the caller copies out before its next call.
// src/render/scene/scene_engine.ts is the caller. An unknown or freed handle
// gets the neutral answer (0, -1 or a null pointer) and changes nothing.

#include "scene/scene_handles.h"
#include "wasm/wasm_export.h"

#include <cstddef>
#include <cstdint>

namespace {

qel::scene::SceneHandles g_scenes;

qel::scene::Box box(double min_x, double min_y, double max_x, double max_y) {
    return {min_x, min_y, max_x, max_y};
}

} // namespace

extern "C" {

QEL_WASM_EXPORT std::uint32_t scene_new() {
    return g_scenes.create();
}

// 1 when the handle was live, 0 otherwise.
QEL_WASM_EXPORT int scene_free(std::uint32_t handle) {
    return g_scenes.release(handle) ? 1 : 0;
}

QEL_WASM_EXPORT float* scene_reserve_ops(std::uint32_t handle, std::uint32_t n) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? scene->reserve_ops(n).data() : nullptr;
}

QEL_WASM_EXPORT void scene_apply(std::uint32_t handle, std::uint32_t n) {
    if (qel::scene::Scene* scene = g_scenes.find(handle))
        scene->apply_reserved(n);
}

QEL_WASM_EXPORT std::uint32_t scene_query(std::uint32_t handle, double min_x, double min_y, double max_x,
                                          double max_y) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? static_cast<std::uint32_t>(scene->query(box(min_x, min_y, max_x, max_y)).size()) : 0;
}

QEL_WASM_EXPORT std::int32_t scene_hit_test(std::uint32_t handle, double x, double y) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? static_cast<std::int32_t>(scene->hit_test(x, y)) : -1;
}

QEL_WASM_EXPORT std::uint32_t scene_draw_list(std::uint32_t handle, double min_x, double min_y, double max_x,
                                              double max_y) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? static_cast<std::uint32_t>(scene->draw_list(box(min_x, min_y, max_x, max_y)).size()) : 0;
}

QEL_WASM_EXPORT const std::uint32_t* scene_output_ptr(std::uint32_t handle) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? scene->output().data() : nullptr;
}

QEL_WASM_EXPORT const float* scene_transforms_ptr(std::uint32_t handle) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? scene->transforms().data() : nullptr;
}

// The number of floats (0 or 4) left in the transforms list.
QEL_WASM_EXPORT std::uint32_t scene_take_dirty(std::uint32_t handle) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? static_cast<std::uint32_t>(scene->take_dirty().size()) : 0;
}

// The number of 32-bit signed words left in the output list.
QEL_WASM_EXPORT std::uint32_t scene_take_tiles(std::uint32_t handle) {
    qel::scene::Scene* scene = g_scenes.find(handle);
    return scene ? static_cast<std::uint32_t>(scene->take_tiles().size()) : 0;
}

QEL_WASM_EXPORT void scene_tile_bucket(std::uint32_t handle, std::int32_t bucket) {
    if (qel::scene::Scene* scene = g_scenes.find(handle))
        scene->set_tile_bucket(bucket);
}

} // extern "C"
