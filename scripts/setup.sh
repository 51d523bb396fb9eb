#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libgl-dev
  qtkeychain-qt6-dev libsecret-1-dev libglib2.0-dev gnome-keyring dbus dbus-x11 libsecret-tools
  nlohmann-json3-dev libsqlite3-dev sqlite3 libsodium-dev libcurl4-openssl-dev libbrotli-dev
  libgtest-dev libgmock-dev libicu-dev minisign
  ffmpeg coreutils procps desktop-file-utils appstream
  xvfb xauth xdotool x11-utils chromium fonts-dejavu-core weston qt6-wayland
  bindfs exfat-fuse exfatprogs fusefat dosfstools libfuse-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js comes with npm on these machines; Debian's own packages only when neither is there.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The interface's build tools need Node.js 20 or newer.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "Tovu's interface needs Node.js 20 or newer; this machine has $(node --version 2>/dev/null || echo none)." >&2
  exit 1
fi

for dir in ui e2e; do
  if [ -f "$dir/package.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
done
if [ -f ui/package.json ]; then
  (cd ui && npm run --silent build)
fi

# TOVU_BUILD_DIR and TOVU_CMAKE_ARGS pick another build (the sanitizer run uses them).
build_dir=${TOVU_BUILD_DIR:-build}
# Optimised as RelWithDebInfo is, without its debugging tables: with them the build and its
# statically linked tests take about 5 GB, which a machine short of room cannot give.
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  ${TOVU_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel
