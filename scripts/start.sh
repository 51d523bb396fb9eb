#!/usr/bin/env bash
# Sets the machine up, builds, and starts Tovu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Tovu under a virtual display (xvfb-run)."
  exec xvfb-run -a ./build/tovu-desktop "$@"
fi
exec ./build/tovu-desktop "$@"
