#!/usr/bin/env bash
# Installs what is missing, builds and starts Korvane (under a virtual display when none is set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/runner/korvane "$@"
fi
exec build/runner/korvane "$@"
