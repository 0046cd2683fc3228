#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check: the lint (with the
# layering of src/), the type check of the Node services, native unit tests
# (engine and host), UI unit tests, and end-to-end tests in the real host
# under Xvfb and in headless Chromium. Exits non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --with-test-tools || exit 1
scripts/build.sh || exit 1

failed=()
run() {
    local name=$1
    shift
    echo
    echo "=== $name"
    if ! "$@"; then
        failed+=("$name")
    fi
}

run "lint" npm run --silent lint
run "type check of the Node services" npm run --silent typecheck:node
run "native unit tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
run "UI unit tests" npx vitest run
run "build tool tests" node --test engine/wasm/
run "end-to-end tests" node --test --test-concurrency=1 e2e/

echo
if ((${#failed[@]})); then
    echo "test: FAILED: ${failed[*]}"
    exit 1
fi
echo "test: all suites passed"
