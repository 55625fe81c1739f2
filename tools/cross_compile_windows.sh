#!/usr/bin/env bash
# Cross-compiles the Windows backend, and the .evtx reader with the portable file layer under
# it, into two small console probes with mingw-w64, so that a Windows compile or link error fails
# the test command. The parts of the offline store that use Qt stay out (Qt for Windows is built
# only by the README's vcpkg recipe); the one place that chooses a platform is compiled for
# syntax alone, since it names the store.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f platform/windows/windows_platform.cpp ]; then
  echo "windows backend: not present yet"
  exit 0
fi
out=${RAVELSTONE_BUILD_DIR:-build}/windows-probe
mkdir -p "$out"
cxx=(x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -municode -I.)
common=$(ls platform/*.cpp | grep -v select_platform.cpp)
# shellcheck disable=SC2086
"${cxx[@]}" platform/windows/*.cpp $common platform/os/os_services_windows.cpp \
  tools/windows/probe_main.cpp \
  -DRAVELSTONE_PLATFORM_WINDOWS -static -lwevtapi -ladvapi32 -o "$out/ravelstone-probe.exe"
echo "windows backend: cross-compiled $out/ravelstone-probe.exe"
"${cxx[@]}" -fsyntax-only -DRAVELSTONE_PLATFORM_WINDOWS platform/select_platform.cpp
# shellcheck disable=SC2086
"${cxx[@]}" platform/offline/evtx/*.cpp platform/offline/file_access_windows.cpp \
  platform/offline/file_pool.cpp platform/offline/file_stamp.cpp \
  platform/offline/event_file_index.cpp platform/offline/event_file_reader.cpp \
  platform/offline/event_time.cpp platform/windows/win_support.cpp platform/utf16.cpp \
  tools/windows/log_file_probe_main.cpp -static -lwevtapi -ladvapi32 \
  -o "$out/ravelstone-log-file-probe.exe"
echo "log file readers: cross-compiled $out/ravelstone-log-file-probe.exe"
