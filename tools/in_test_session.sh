#!/usr/bin/env bash
# Runs inside `dbus-run-session`: starts an unlocked keyring, then the test suite.
set -euo pipefail
build=$1

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME=$keyring_home/data XDG_RUNTIME_DIR=$keyring_home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# An empty password on stdin creates and unlocks the login keyring.
printf '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gnome-keyring-daemon --start --components=secrets >/dev/null

cd "$build"
ctest --output-on-failure -j2
