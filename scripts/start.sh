#!/usr/bin/env bash
# Sets the machine up, builds, and starts Tovu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The web view's sandbox refuses to run as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "No display found: starting Tovu under a virtual display (xvfb-run)."
    exec xvfb-run -a ./build/tovu-desktop "$@"
  fi
  echo "No display found and no xvfb-run: starting Tovu offscreen (nothing will be shown)."
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/tovu-desktop "$@"
