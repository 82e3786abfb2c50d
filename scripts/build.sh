#!/usr/bin/env bash
# Configures and builds Korvane into build/ (ccache keeps rebuilds short).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
jobs=${KORVANE_JOBS:-$(nproc)}
# Files arriving through a merge can keep a stale moc parse cache; reparsing is cheap, a missing moc is not.
find "$BUILD_DIR" -path '*_autogen.dir/ParseCache.txt' -delete 2>/dev/null || true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$jobs"
