#!/usr/bin/env bash
# Runs inside `dbus-run-session`: starts gnome-keyring with an unlocked login keyring, so that the
# credential-store tests reach a real Secret Service, then the test suite. Extra arguments go
# to ctest (e.g. -R settings).
set -euo pipefail
build=$1
shift

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME=$keyring_home/data XDG_RUNTIME_DIR=$keyring_home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The password on stdin creates the login keyring, makes it the default collection and unlocks
# it. It must not be empty: with no password the daemon asks a (display-less) prompter instead
# and the keyring stays locked.
if ! printf 'ravelstone-tests' |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$keyring_home/unlock.log"; then
    cat "$keyring_home/unlock.log" >&2
    exit 1
fi
if ! gnome-keyring-daemon --start --components=secrets >/dev/null 2>"$keyring_home/start.log"; then
    cat "$keyring_home/start.log" >&2
    exit 1
fi

cd "$build"
# Most tests wait on timers, child programs and the keyring more than they compute: twice as many
# at once as there are processors keeps the processors busy.
ctest --output-on-failure -j "${RAVELSTONE_TEST_JOBS:-$(($(nproc) * 2))}" "$@"
