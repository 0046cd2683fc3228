#!/usr/bin/env bash
# Browser mode: builds the WebAssembly modules and the web UI (each only when
# its inputs changed) and serves the UI on http://127.0.0.1:4173/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh --ui
echo "serve: open http://127.0.0.1:4173/ in a browser (Ctrl+C stops)"
exec npx vite preview --host 127.0.0.1 --port "${QEL_SERVE_PORT:-4173}" --strictPort
