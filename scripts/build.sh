#!/usr/bin/env bash
# Builds everything: the WebAssembly kernels, the web UI, then the native
# engine, host (which embeds the UI) and tests. Incremental on repeat runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_type="${QEL_BUILD_TYPE:-RelWithDebInfo}"

scripts/build-wasm.sh
npx tsc --noEmit -p tsconfig.json
npx vite build --logLevel warn
cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j"$(nproc)"
echo "build: done (build/qel-dozaze)"
