#!/usr/bin/env bash
# Builds the engine kernels into the two standalone WebAssembly modules the UI
# loads from /engine/: one with SIMD and one scalar for engines without it.
# No JavaScript glue is generated; src/base/wasm/engine_loader.ts is the
# only consumer. Does nothing when both modules are newer than every input.
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir=public/engine
outputs=("$out_dir/qel-engine-simd.wasm" "$out_dir/qel-engine.wasm")
sources=(
    engine/wasm/exports.cpp
    engine/raster/box_blur.cpp
    engine/wasm/geometry_exports.cpp
    engine/geometry/anchor_ops.cpp
    engine/geometry/angles.cpp
    engine/geometry/contour_anchors.cpp
    engine/geometry/curve.cpp
    engine/geometry/expand_stroke.cpp
    engine/geometry/flat_records.cpp
    engine/geometry/offset.cpp
    engine/geometry/outline.cpp
    engine/geometry/polygon_boolean.cpp
    engine/geometry/shape_anchors.cpp
    engine/wasm/scene_exports.cpp
    engine/scene/box.cpp
    engine/scene/cell_grid.cpp
    engine/scene/dirty_region.cpp
    engine/scene/dirty_tiles.cpp
    engine/scene/key_table.cpp
    engine/scene/op_record.cpp
    engine/scene/scene.cpp
    engine/scene/scene_handles.cpp
)
geometry_exports=(
    result_doubles result_double_count result_ints result_int_count
    polygon_boolean outline_from_anchors contours_to_anchors offset_path expand_path expand_box
    shape_anchors path_bounds split_segment nearest_on_path bend_segment curvature_handles smooth_path
    simplify_anchors rebase_anchors join_paths join_many anchors_to_page join_framed_paths reverse_anchors
    polyline_anchors
)
scene_exports=(
    scene_new scene_free scene_reserve_ops scene_apply scene_query scene_hit_test scene_draw_list
    scene_output_ptr scene_transforms_ptr scene_take_dirty scene_take_tiles scene_tile_bucket
)
exports=_qel_alloc,_qel_free,_qel_box_blur_rgba8$(printf ',_qel_geometry_%s' "${geometry_exports[@]}")$(printf ',_%s' "${scene_exports[@]}")
# The imports a standalone module with growable memory has: the growth notice,
# and the exit that abort() reaches when a container cannot allocate (no
# exceptions here); the loader supplies both, so any other import means the
# loader needs updating first.
allowed_imports='env.emscripten_notify_memory_growth,wasi_snapshot_preview1.proc_exit'

up_to_date() {
    local output
    for output in "${outputs[@]}"; do
        [[ -f "$output" ]] || return 1
        # Any engine header may be included, and this script holds the flags;
        # tests do not go into the modules.
        if [[ -n "$(find engine scripts/build-wasm.sh -newer "$output" \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' \) \
            ! -name '*_test.cpp' -print -quit)" ]]; then
            return 1
        fi
    done
}

if up_to_date; then
    echo "build-wasm: ${outputs[*]} up to date"
    exit 0
fi

command -v emcc >/dev/null || { echo "build-wasm: emcc not found (apt-get install emscripten)" >&2; exit 1; }
# Debian's emcc runs its JavaScript tools with the system's node modules.
export NODE_PATH=/usr/share/nodejs
# Debian ships the Emscripten cache prebuilt and frozen under /usr/share (every
# library this build links is already there, so nothing is written at build
# time); pointing EM_CACHE elsewhere would make emcc refuse to start.
unset EM_CACHE

mkdir -p "$out_dir"
common_flags=(
    -std=c++20 -O3 -fno-exceptions -fno-rtti -Wall -Wextra
    # Separate multiplies and adds, as the native build, so geometry agrees bit for bit.
    -ffp-contract=off
    -Iengine
    --no-entry -sSTANDALONE_WASM=1 -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS="$exports"
)

build() {
    local output=$1
    shift
    local partial="$output.partial.wasm"
    emcc "${common_flags[@]}" "$@" "${sources[@]}" -o "$partial"
    # The single quotes are deliberate: the text is JavaScript, not shell.
    # shellcheck disable=SC2016
    node --input-type=module -e '
        import { readFileSync } from "node:fs";
        const [file, allowed] = process.argv.slice(1);
        const imports = WebAssembly.Module.imports(new WebAssembly.Module(readFileSync(file)))
            .map((i) => `${i.module}.${i.name}`);
        const unexpected = imports.filter((name) => !allowed.split(",").includes(name));
        if (unexpected.length > 0) {
            console.error(`build-wasm: ${file} imports ${unexpected.join(", ")}, which the loader does not supply`);
            process.exit(1);
        }
    ' "$partial" "$allowed_imports"
    mv "$partial" "$output"
    echo "build-wasm: $output ($(stat -c %s "$output") bytes)"
}

build "$out_dir/qel-engine-simd.wasm" -msimd128
build "$out_dir/qel-engine.wasm"
