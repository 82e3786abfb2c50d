#!/usr/bin/env bash
# Configures and builds Korvane into build/ (ccache keeps rebuilds short).
set -euo pipefail
cd "$(dirname "$0")/.."
# Checkouts in different folders share one compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# Precompiled headers are cached too: their time stamps and the macros they define are left out of
# the hash (the header text itself still counts).
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
BUILD_DIR=${BUILD_DIR:-build}
jobs=${KORVANE_JOBS:-$(nproc)}
# Headers arriving through a merge are not in automoc's dependency list, so it would not run again;
# forcing it (and its parse cache) is cheap, a missing moc is not.
find "$BUILD_DIR" \( -path '*_autogen/timestamp' -o -path '*_autogen.dir/ParseCache.txt' \) -delete 2>/dev/null || true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$jobs"
