#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop application.
# Any arguments are passed on (project files to open).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "run: to use the application in a web browser instead, run scripts/serve.sh" >&2
    exit 1
fi
exec build/qel-dozaze "$@"
