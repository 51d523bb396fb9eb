#!/usr/bin/env bash
# Runs its arguments on a private D-Bus session bus with a gnome-keyring daemon of its own,
# whose login keyring is created and unlocked for this session only, so tests can use a real
# Secret Service without touching the user's own bus or keyrings. Exits with the command's
# status.
#   bash scripts/with-keyring.sh ctest --test-dir build
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
if [ "$1" != "--inside-session" ]; then
  exec dbus-run-session -- bash "$0" --inside-session "$@"
fi
shift

state=$(mktemp -d "${TMPDIR:-/tmp}/tovu-keyring.XXXXXX")
keyring_pid=
cleanup() {
  if [ -n "$keyring_pid" ]; then
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT

# The daemon keeps its keyrings and control socket in folders of this session alone. Its
# login keyring gets a password made up here (an empty one makes no usable keyring), so the
# keyring is unlocked from the start and dies with the session.
mkdir -m 700 "$state/runtime" "$state/data"
password=$(head -c 24 /dev/urandom | base64)
XDG_RUNTIME_DIR="$state/runtime" XDG_DATA_HOME="$state/data" \
  gnome-keyring-daemon --foreground --unlock --components=secrets <<<"$password" \
  >/dev/null 2>"$state/daemon.log" &
keyring_pid=$!

ready=
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'; then
    ready=1
    break
  fi
  kill -0 "$keyring_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-keyring: the keyring daemon did not start" >&2
  cat "$state/daemon.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
