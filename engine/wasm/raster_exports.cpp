// The flat C ABI of the raster kernels. Each export only turns pointers and
// integers into the kernel's own types; the behaviour and the status codes are
// the kernels' (see raster/box_blur.h, raster/gaussian_blur.h,
// raster/plane_ops.h and raster/custom_blend.h), and src/base/wasm/engine_loader.ts is the caller.

#include "raster/box_blur.h"
#include "raster/custom_blend.h"
#include "raster/gaussian_blur.h"
#include "raster/plane_ops.h"
#include "wasm/wasm_export.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {

// `byte_length` travels with the pointer so the kernel checks the caller's
// buffer against width * height * 4 instead of trusting the dimensions.
QEL_WASM_EXPORT int qel_box_blur_rgba8(std::uint8_t* pixels, std::size_t byte_length, int width, int height,
                                       int radius, int passes) {
    if (pixels == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::BoxBlurStatus::size_mismatch);
    return static_cast<int>(
        qel::raster::box_blur_rgba8(std::span(pixels, byte_length), width, height, radius, passes));
}

// Straight-alpha pixels in, straight-alpha pixels out; `edges` is 0 to repeat
// the edge pixels, 1 to read transparency outside the image.
QEL_WASM_EXPORT int qel_gaussian_blur_rgba8(std::uint8_t* pixels, std::size_t byte_length, int width,
                                            int height, double sigma, int edges) {
    if (pixels == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::GaussianBlurStatus::size_mismatch);
    return static_cast<int>(qel::raster::gaussian_blur_rgba8(
        std::span(pixels, byte_length), width, height, sigma, static_cast<qel::raster::BlurEdges>(edges)));
}

// The alpha-plane operations: one byte per pixel, in place.
QEL_WASM_EXPORT int qel_dilate_plane(std::uint8_t* plane, std::size_t byte_length, int width, int height,
                                     int radius) {
    if (plane == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::PlaneStatus::size_mismatch);
    return static_cast<int>(qel::raster::dilate_plane(std::span(plane, byte_length), width, height, radius));
}

QEL_WASM_EXPORT int qel_erode_plane(std::uint8_t* plane, std::size_t byte_length, int width, int height,
                                    int radius) {
    if (plane == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::PlaneStatus::size_mismatch);
    return static_cast<int>(qel::raster::erode_plane(std::span(plane, byte_length), width, height, radius));
}

QEL_WASM_EXPORT int qel_soften_plane(std::uint8_t* plane, std::size_t byte_length, int width, int height,
                                     double radius) {
    if (plane == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::PlaneStatus::size_mismatch);
    return static_cast<int>(qel::raster::soften_plane(std::span(plane, byte_length), width, height, radius));
}

// Blends `source` onto `backdrop` in place; both are straight-alpha RGBA8 of
// `byte_length` bytes. `origin_x` and `origin_y` place the region on the
// device for dissolve's pattern.
QEL_WASM_EXPORT int qel_custom_blend_rgba8(std::uint8_t* backdrop, const std::uint8_t* source,
                                           std::size_t byte_length, int width, int height, int mode,
                                           int origin_x, int origin_y) {
    if ((backdrop == nullptr || source == nullptr) && byte_length != 0)
        return static_cast<int>(qel::raster::CustomBlendStatus::size_mismatch);
    return static_cast<int>(qel::raster::custom_blend_rgba8(
        std::span(backdrop, byte_length), std::span(source, byte_length), width, height,
        static_cast<qel::raster::CustomBlendMode>(mode), origin_x, origin_y));
}

// Dissolve in place on straight-alpha RGBA8 `pixels`: taken pixels opaque,
// the rest transparent.
QEL_WASM_EXPORT int qel_dissolve_rgba8(std::uint8_t* pixels, std::size_t byte_length, int width, int height,
                                       int origin_x, int origin_y) {
    if (pixels == nullptr && byte_length != 0)
        return static_cast<int>(qel::raster::CustomBlendStatus::size_mismatch);
    return static_cast<int>(
        qel::raster::dissolve_rgba8(std::span(pixels, byte_length), width, height, origin_x, origin_y));
}

} // extern "C"
