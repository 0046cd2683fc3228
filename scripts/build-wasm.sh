#!/usr/bin/env bash
# Builds the engine kernels into the two standalone WebAssembly modules the UI
# loads from /engine/ (public/engine/qel-engine-simd.wasm and the scalar
# qel-engine.wasm), and the loader's function table generated from the C++
# export marks. It is a CMake build of its own in build-wasm/ (engine/wasm/
# CMakeLists.txt), so objects are shared by both modules and kept between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QEL_WASM_BUILD_DIR:-build-wasm}"

command -v emcmake >/dev/null || { echo "build-wasm: emcmake not found (apt-get install emscripten)" >&2; exit 1; }
# Debian's emcc runs its JavaScript tools with the system's node modules.
export NODE_PATH=/usr/share/nodejs
# Debian ships the Emscripten cache prebuilt and frozen under /usr/share (every
# library this build links is already there, so nothing is written at build
# time); pointing EM_CACHE elsewhere would make emcc refuse to start.
unset EM_CACHE

# Configured once; later runs let CMake re-configure itself when a list changes.
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    emcmake cmake -S . -B "$build_dir" "${generator[@]}" >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)"
