#!/bin/sh
# Runs a command inside a private D-Bus session with a fresh, unlocked keyring, so the keyring
# tests never see the user's own keyring or files. Usage: keyring_session.sh COMMAND [ARG...]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed" >&2
    exit 1
  fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/kovraplus-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/data" "$home/config" "$home/cache" "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
# No display: an unlock prompt must fail instead of waiting for someone.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export KOVRAPLUS_TEST_KEYRING=1

status=0
dbus-run-session -- sh -c '
  # The password only guards this throw-away keyring; --unlock creates it as the default.
  printf "%s" kovraplus-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' keyring_session "$@" || status=$?
exit "$status"
