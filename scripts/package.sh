#!/usr/bin/env bash
# Makes the release package the updater installs: the folder an install puts under
# lib/tovu/ (the programs and the engine), packed as a gzip tar. With --sign, its minisign
# signature beside it; with --url as well, the update feed that offers it.
#
# Usage: bash scripts/package.sh [--build <folder>] [--out <folder>]
#                                [--sign <secret key>] [--url <address of --out>] [--notes <text>]
#
#   --build  the build to pack (build/ unless told otherwise); build it first
#   --out    where the package goes (dist/ unless told otherwise)
#   --sign   the minisign secret key of the updates; it must live outside this repository
#   --url    the address the files in --out will be served from: writes latest-v2.json there
#   --notes  what the update sheet says about the release
set -euo pipefail
# The repository's real path: the key's is compared with it, however the script was reached.
repo=$(realpath "$(dirname "$(realpath "$0")")/..")
build=$repo/build
out=$repo/dist
key=
url=
notes=
usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
stop() { echo "$*" >&2; exit 1; }
# Whether an installed Tovu reads a feed there: https anywhere, http only on this computer
# (localhost, 127.0.0.0/8 or ::1), as the app's own check says.
reachable_by_the_app() {
  local url=${1,,} rest host
  [[ $url == https://* ]] && return 0
  [[ $url == http://* ]] || return 1
  rest=${url#http://}
  rest=${rest%%[/?#]*}
  rest=${rest##*@}
  if [[ $rest == \[* ]]; then
    host=${rest#[}
    host=${host%%]*}
    [[ $host == ::1 || $host == 0:0:0:0:0:0:0:1 ]]
    return
  fi
  host=${rest%%:*}
  [[ $host == localhost ]] && return 0
  [[ $host =~ ^127\.(0|[1-9][0-9]{0,2})\.(0|[1-9][0-9]{0,2})\.(0|[1-9][0-9]{0,2})$ ]] &&
    ((10#${BASH_REMATCH[1]} <= 255 && 10#${BASH_REMATCH[2]} <= 255 && 10#${BASH_REMATCH[3]} <= 255))
}
while (($#)); do
  case $1 in
    --build) build=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --sign) key=${2:?}; shift 2 ;;
    --url) url=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    *) usage ;;
  esac
done
[ -x "$build/tovu-desktop" ] || stop "There is no built Tovu in $build: build it first (bash scripts/setup.sh)."
if [ -n "$url" ]; then
  [ -n "$key" ] || stop "The update feed needs the package's signature: give --sign with --url."
  [[ $url =~ ^https?://[^[:space:]]+$ ]] || stop "The address $url is not an http or https address."
  reachable_by_the_app "$url" ||
    stop "The address $url is not one Tovu may read updates from: every installed copy would refuse it. Use https (http only on this computer: localhost, 127.x.x.x or [::1])."
fi
if [ -n "$key" ]; then
  [ -f "$key" ] || stop "There is no secret key at $key."
  key=$(realpath "$key")
  # A secret key in the repository would end up committed: only one git ignores may stay
  # in the working folder (a build's test keys, say).
  if [[ $key == "$repo"/* ]] && ! git -C "$repo" check-ignore -q "$key" 2>/dev/null; then
    stop "The secret key $key is in the repository, where it could be committed: keep it outside."
  fi
fi

# The key the build checks updates with (TOVU_UPDATE_PUBLIC_KEY: the base64 of a minisign
# public-key file, or its key line), as the key line; empty for a build without one.
build_key() {
  local value text
  value=$(sed -n 's/^TOVU_UPDATE_PUBLIC_KEY:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null | tr -d '[:space:]')
  [ -n "$value" ] || return 0
  text=$(printf %s "$value" | base64 -d 2>/dev/null | tr -d '\0' || true)
  if [[ $text == "untrusted comment:"* ]]; then
    printf %s "$text" | sed -n 2p | tr -d '[:space:]'
  else
    printf %s "$value"
  fi
}
public=$(build_key)

version=$("$build/tovu-desktop" --version | awk '{print $2}')
[ -n "$version" ] || stop "The build in $build does not say its version."
name=tovu-$version-linux-x86_64.tar.gz
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Without the debugging symbols: a person running Tovu has no use for them.
cmake --install "$build" --prefix "$stage/prefix" --strip >/dev/null
mkdir -p "$out"
out=$(realpath "$out")
# The same bytes for the same build: names sorted, no owners, one time stamp.
tar --create --gzip --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime=@"${SOURCE_DATE_EPOCH:-0}" --directory "$stage/prefix/lib/tovu" \
    --file "$stage/$name" .
mv "$stage/$name" "$out/$name"

if [ -n "$key" ]; then
  minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" \
    -t "tovu $version linux-x86_64" >/dev/null
  # An installed Tovu takes only a package its own key checks: one signed with another key
  # would be offered to everyone and refused by every one of them.
  if [ -n "$public" ] &&
    ! minisign -V -q -P "$public" -m "$out/$name" -x "$out/$name.minisig" >/dev/null 2>&1; then
    rm -f "$out/$name" "$out/$name.minisig"
    stop "The secret key $key is not the one this build checks updates with (TOVU_UPDATE_PUBLIC_KEY in $build): Tovu would refuse the package. Sign with the key whose public half the build was given."
  fi
fi
echo "$out/$name"
[ -z "$key" ] || echo "$out/$name.minisig"
if [ -n "$url" ]; then
  node -e '
    const fs = require("fs");
    const [file, version, notes, url, signature] = process.argv.slice(1);
    const feed = {
      version,
      notes,
      pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
      platforms: { "linux-x86_64": { url, signature: fs.readFileSync(signature).toString("base64") } },
    };
    fs.writeFileSync(file, JSON.stringify(feed, null, 2) + "\n");
  ' "$out/latest-v2.json" "$version" "$notes" "${url%/}/$name" "$out/$name.minisig"
  echo "$out/latest-v2.json"
fi
