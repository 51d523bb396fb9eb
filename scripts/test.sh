#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test: C++ (CTest), interface (Vitest) and
# end to end. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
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
