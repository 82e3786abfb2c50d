#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, then runs each test
# program once more with its tests in a shuffled order, so tests that lean on each other's leftovers
# show up. The seed is printed; KORVANE_TEST_SEED=<seed> repeats that order. Tests that need a
# keyring get a private D-Bus session with an unlocked Secret Service daemon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
# The tests' temporary files go to a folder of this run (a test process may still write into a
# folder of its own after removing it, as it ends), and a runtime directory made here is another. Both
# go again when the run ends, however it ends.
made_temp_dir=$(mktemp -d)
made_runtime_dir=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  made_runtime_dir=$XDG_RUNTIME_DIR
fi
export XDG_RUNTIME_DIR TMPDIR=$made_temp_dir
trap 'rm -rf "$made_temp_dir"; if [ -n "$made_runtime_dir" ]; then rm -rf "$made_runtime_dir"; fi' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
# GoogleTest takes seeds from 1 to 99999 (0 would mean "from the clock", unprinted).
export KORVANE_TEST_SEED=${KORVANE_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
dbus-run-session -- bash -c '
  printf "korvane-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  cd build
  status=0
  ctest --output-on-failure --parallel "${KORVANE_JOBS:-$(nproc)}" || status=1
  echo "Shuffled runs with seed ${KORVANE_TEST_SEED} (KORVANE_TEST_SEED=${KORVANE_TEST_SEED} bash scripts/test.sh repeats them)"
  # The programs run side by side (each its own process, as under CTest); their results print in order.
  logs=$(mktemp -d)
  for suite in tests/*_tests; do
    [ -x "$suite" ] || continue
    echo "$suite"
  done | xargs -P "${KORVANE_JOBS:-$(nproc)}" -I{} sh -c '"'"'
    log="$0/$(basename "$1")"
    timeout 900 "$1" --gtest_shuffle --gtest_random_seed="${KORVANE_TEST_SEED}" >"$log.out" 2>&1
    echo $? >"$log.rc"
  '"'"' "$logs" {}
  for suite in tests/*_tests; do
    [ -x "$suite" ] || continue
    name=$(basename "$suite")
    if [ "$(cat "$logs/$name.rc" 2>/dev/null)" = 0 ]; then
      echo "  $name: passed"
    else
      echo "  $name: FAILED with seed ${KORVANE_TEST_SEED}"
      cat "$logs/$name.out" 2>/dev/null
      status=1
    fi
  done
  rm -rf "$logs"
  exit $status
'
