#!/usr/bin/env bash
# Starts the desktop application: checks for a display, installs what is
# missing, builds only what running needs (the WebAssembly modules, the web UI
# and the host; each step is skipped when its inputs are unchanged), then
# starts it. Any arguments are passed on (project files to open).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "run: to use the application in a web browser instead, run scripts/serve.sh" >&2
    exit 1
fi

scripts/install-deps.sh
if [[ ! -x build/qel-dozaze ]]; then
    echo "run: first build of the modules, the UI and the host: one to two minutes on two cores (later starts take seconds)"
fi
scripts/build.sh --app
echo "run: starting build/qel-dozaze"
exec build/qel-dozaze "$@"
