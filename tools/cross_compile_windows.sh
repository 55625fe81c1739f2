#!/usr/bin/env bash
# Cross-compiles the Windows backend into a small console probe with mingw-w64, so that a
# Windows compile or link error fails the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f platform/windows/windows_platform.cpp ]; then
  echo "windows backend: not present yet"
  exit 0
fi
out=${RAVELSTONE_BUILD_DIR:-build}/windows-probe
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -municode -I. \
  platform/windows/*.cpp platform/*.cpp platform/os/os_services_windows.cpp tools/windows/probe_main.cpp \
  -DRAVELSTONE_PLATFORM_WINDOWS -static -lwevtapi -ladvapi32 -o "$out/ravelstone-probe.exe"
echo "windows backend: cross-compiled $out/ravelstone-probe.exe"
