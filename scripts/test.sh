#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test: C++ (CTest), interface (Vitest) and
# end to end. Fails when any test fails.
#
# With --sanitize: builds into build-sanitize/ with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the C++ tests there.
set -euo pipefail
cd "$(dirname "$0")/.."

keyring() {
  if [ -x scripts/with-keyring.sh ]; then bash scripts/with-keyring.sh "$@"; else "$@"; fi
}

if [ "${1:-}" = "--sanitize" ]; then
  TOVU_BUILD_DIR=build-sanitize TOVU_CMAKE_ARGS="-DTOVU_SANITIZE=ON" bash scripts/setup.sh
  # Leaks of the libraries underneath (Qt, GLib, fontconfig) are not ours to find here.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  keyring ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
  exit
fi

bash scripts/setup.sh

status=0
# Tests that talk to the Secret Service get a private session bus with a keyring.
if [ -x scripts/with-keyring.sh ]; then
  bash scripts/with-keyring.sh ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
else
  ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
fi
if [ -f ui/package.json ] && grep -q '"test"' ui/package.json; then
  (cd ui && npm test --silent) || status=1
fi
if [ -f e2e/package.json ] && grep -q '"test"' e2e/package.json; then
  (cd e2e && npm test --silent) || status=1
fi
exit $status
