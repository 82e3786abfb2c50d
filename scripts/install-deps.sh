#!/usr/bin/env bash
# Installs the Debian 12 packages Korvane builds, runs and tests with. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-multimedia-dev qt6-connectivity-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libjavascriptcoregtk-4.1-dev nlohmann-json3-dev zlib1g-dev libbrotli-dev libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  qt6-qpa-plugins libgl1-mesa-dri
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The MCP client's tests run a server made with the MCP SDK under Node, installed from the pinned
# lock file whenever node_modules is missing or older than the lock.
cd "$(dirname "$0")/.."
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
mcp_servers=tests/support/mcp
installed_lock="$mcp_servers/node_modules/.package-lock.json"
if [ ! -f "$installed_lock" ] || [ "$mcp_servers/package-lock.json" -nt "$installed_lock" ]; then
  (cd "$mcp_servers" && npm ci --no-audit --no-fund)
fi
