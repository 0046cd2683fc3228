#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: system
# packages (only when one is missing) and the UI's npm packages.
# Usage: scripts/install-deps.sh [--with-test-tools]
set -euo pipefail
cd "$(dirname "$0")/.."

# Node.js comes first: the build needs 20.19 or newer, and Debian 12's own
# nodejs package (18) is older; emscripten would pull that one in if none were
# installed.
node_wanted="Node.js 20.19 or newer"
node_hint="install it from the NodeSource packages (deb.nodesource.com, node_20.x or later) or the official Node.js binaries (nodejs.org); Debian 12's own nodejs package is 18, too old for the build"
if ! command -v node >/dev/null; then
    echo "install-deps: $node_wanted is required and none is on PATH:" >&2
    echo "install-deps: $node_hint" >&2
    exit 1
fi
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
    echo "install-deps: $node_wanted is required, found $(node --version) at $(command -v node):" >&2
    echo "install-deps: $node_hint" >&2
    exit 1
fi

packages=(
    build-essential cmake ninja-build ccache pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
    nlohmann-json3-dev libbrotli-dev libsecret-1-dev
    libgtest-dev libbenchmark-dev
    libpolyclipping-dev
    emscripten
)
if [[ "${1:-}" == "--with-test-tools" ]]; then
    packages+=(xvfb xauth xdotool chromium fonts-dejavu-core x11-utils x11-apps
        qpdf poppler-utils librsvg2-bin libxml2-utils gnome-keyring dbus-daemon)
fi

missing=()
for package in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "install-deps: installing ${missing[*]}"
    sudo_cmd=()
    if [[ "$(id -u)" != 0 ]]; then
        command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
fi
