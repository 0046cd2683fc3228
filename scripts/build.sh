#!/usr/bin/env bash
# Builds the application from its pieces, each only when its inputs changed:
# the WebAssembly kernels (build-wasm/), the type check, the web UI (dist/),
# then the native engine, host (which embeds the UI), tests and benchmarks
# (build/). Prints one line per step with its time.
# Usage: scripts/build.sh [--ui | --app]
#   --ui   only what browser mode serves: the WebAssembly modules and the UI
#   --app  only what running needs: those and the host build/qel-dozaze
set -euo pipefail
cd "$(dirname "$0")/.."

scope=all
case "${1:-}" in
    "") ;;
    --ui) scope=ui ;;
    --app) scope=app ;;
    *) echo "usage: scripts/build.sh [--ui | --app]" >&2; exit 2 ;;
esac

build_type="${QEL_BUILD_TYPE:-RelWithDebInfo}"
stamps=build/stamps
mkdir -p "$stamps"

# step <title> <command...>: runs one step and says how long it took.
step() {
    local title=$1
    shift
    local started=$SECONDS
    echo "build: $title"
    "$@"
    echo "build: $title: done in $((SECONDS - started)) s"
}

# fresh <stamp> <output> <inputs...>: true when the output exists and the
# stamp is newer than every input file and folder (a folder's time changes when
# an entry is added or removed).
fresh() {
    local stamp=$1 output=$2
    shift 2
    [[ -f "$stamp" && -e "$output" ]] && [[ -z "$(find "$@" -newer "$stamp" -print -quit 2>/dev/null)" ]]
}

# stamped <name> <title> <command> <output> -- <inputs...>: a step skipped
# while its output is fresh; the stamp is written only when the command
# succeeded, with the time the step started, so an input edited while it ran
# counts as changed next time.
stamped() {
    local name=$1 title=$2 command=$3 output=$4
    shift 5
    local stamp="$stamps/$name"
    if fresh "$stamp" "$output" "$@"; then
        echo "build: $title: up to date"
        return
    fi
    local started_at
    started_at=$(date +%Y%m%d%H%M.%S)
    step "$title" "$command"
    touch -t "$started_at" "$stamp"
}

ui_inputs=(src public index.html vite.config.ts tsconfig.json package.json package-lock.json scripts/notices scripts/fonts)

type_check() { npx tsc --noEmit -p tsconfig.json; }
ui_build() { npx vite build --logLevel warn; }
configure_native() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
}

step "WebAssembly modules (build-wasm/)" scripts/build-wasm.sh
if [[ "$scope" == all ]]; then
    stamped type-check "type check (tsc)" type_check "$stamps" -- src vite.config.ts lint_gate.test.ts tsconfig.json package-lock.json scripts/notices
fi
stamped ui "web UI (vite, dist/)" ui_build dist/index.html -- "${ui_inputs[@]}"
[[ "$scope" == ui ]] && exit 0

# Configured once (and when a build type is asked for); CMake re-configures
# itself when a CMakeLists.txt changes.
if [[ ! -f build/CMakeCache.txt || -n "${QEL_BUILD_TYPE:-}" ]]; then
    step "configure the native build (build/)" configure_native
fi
if [[ "$scope" == app ]]; then
    step "host (build/qel-dozaze)" cmake --build build -j"$(nproc)" --target qel-dozaze
else
    step "native engine, host, tests and benchmarks (build/)" cmake --build build -j"$(nproc)"
fi
echo "build: done"
