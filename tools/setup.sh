#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent and non-interactive: does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache clang-format pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qtkeychain-qt6-dev libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev zlib1g-dev
  # Detection rules: YAML and linear-time regular expressions.
  libyaml-cpp-dev libre2-dev
  g++-mingw-w64-x86-64-posix
  xvfb xauth fonts-dejavu-core
  dbus dbus-bin gnome-keyring
  python3
  # .evtx reader: evtxexport is the independent reader the differential test and the render
  # benchmark compare with; clang-14 and its sanitizer runtimes build the fuzz targets.
  libevtx-utils clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
