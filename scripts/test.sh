#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest. Tests that need a
# keyring get a private D-Bus session with an unlocked Secret Service daemon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  printf "korvane-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  cd build && ctest --output-on-failure --parallel "${KORVANE_JOBS:-$(nproc)}"
'
