#!/usr/bin/env bash
# Builds the viewer and its command-line search (ravelstone-search) and opens the viewer on the
# bundled demo logs. Without a display it runs the viewer under Xvfb, waits for the first search
# to finish, saves a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

build=${RAVELSTONE_BUILD_DIR:-build}
# Let ccache reuse objects across checkouts in other folders (fresh clones, CI).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ravelstone ravelstone-search ravelstone-demo-logs ravelstone-screenshot

# Demo events are relative to now: make them anew when missing or older than an hour, so that
# every range preset finds events.
store=$(realpath "$build")/demo-logs
if [ ! -f "$store/Application.xml" ] || [ -n "$(find "$store/Application.xml" -mmin +60)" ]; then
  "$build/tools/ravelstone-demo-logs" --out "$store"
fi
export RAVELSTONE_LOG_STORE=${RAVELSTONE_LOG_STORE:-$store}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/ravelstone"
fi
shot=$(realpath "$build")/ravelstone-screenshot.png
xvfb-run -a -s "-screen 0 1400x900x24" "$build/tools/ravelstone-screenshot" "$shot"
