#!/usr/bin/env bash
# scripts/package.sh signs a package only with the key the build checks updates with: a
# package signed with another key would be refused by every Tovu it is offered to. Run on
# small stand-in builds (a program that says its version, an install that lays it out).
# Usage: package_test.sh <source folder> <folder of the tests' update keys>
set -euo pipefail
source=$1
keys=$2
scratch=$(mktemp -d)
secret=
trap 'rm -rf "$scratch"; [ -z "$secret" ] || rm -f "$secret"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in build whose cache holds the key value given (empty: a build without a key).
fake_build() {
  local dir=$1 value=$2
  mkdir -p "$dir"
  printf '#!/bin/sh\necho "tovu-desktop 9.9.9"\n' >"$dir/tovu-desktop"
  chmod +x "$dir/tovu-desktop"
  printf 'file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/tovu" TYPE PROGRAM FILES "%s/tovu-desktop")\n' \
    "$dir" >"$dir/cmake_install.cmake"
  printf 'TOVU_UPDATE_PUBLIC_KEY:STRING=%s\n' "$value" >"$dir/CMakeCache.txt"
}

update_pub_file=$(base64 -w0 "$keys/update.pub")
update_key_line=$(sed -n 2p "$keys/update.pub")
other_pub_file=$(base64 -w0 "$keys/other.pub")
package=tovu-9.9.9-linux-x86_64.tar.gz

# build key value | signing key | expected outcome
while IFS='|' read -r name value signer outcome; do
  build="$scratch/$name/build"
  out="$scratch/$name/dist"
  fake_build "$build" "$value"
  status=0
  bash "$source/scripts/package.sh" --build "$build" --out "$out" --sign "$keys/$signer.key" \
    >"$scratch/$name/said" 2>&1 || status=$?
  if [ "$outcome" = signed ]; then
    [ "$status" = 0 ] || { cat "$scratch/$name/said"; fail "$name: the package was not made"; }
    [ -f "$out/$package" ] && [ -f "$out/$package.minisig" ] || fail "$name: no package and signature"
    minisign -V -q -p "$keys/$signer.pub" -m "$out/$package" -x "$out/$package.minisig" ||
      fail "$name: the signature does not verify"
  else
    [ "$status" = 1 ] || fail "$name: package.sh ended with $status, not 1"
    grep -q "is not the one this build checks updates with" "$scratch/$name/said" ||
      fail "$name: it said: $(cat "$scratch/$name/said")"
    [ ! -e "$out/$package" ] && [ ! -e "$out/$package.minisig" ] || fail "$name: a refused package was left"
  fi
done <<CASES
same-key-file|$update_pub_file|update|signed
same-key-line|$update_key_line|update|signed
other-key|$update_key_line|other|refused
other-build-key|$other_pub_file|update|refused
keyless-build||update|signed
CASES
# A key kept in the repository is refused however the script is reached: through a link to
# the repository too.
build="$scratch/linked/build"
fake_build "$build" "$update_key_line"
ln -s "$source" "$scratch/linked/repo"
secret="$source/tovu-test-secret.key"
cp "$keys/update.key" "$secret"
status=0
bash "$scratch/linked/repo/scripts/package.sh" --build "$build" --out "$scratch/linked/dist" \
  --sign "$scratch/linked/repo/tovu-test-secret.key" >"$scratch/linked/said" 2>&1 || status=$?
rm -f "$secret"
[ "$status" = 1 ] || fail "linked: a key in the repository was taken ($status): $(cat "$scratch/linked/said")"
grep -q "is in the repository" "$scratch/linked/said" || fail "linked: it said: $(cat "$scratch/linked/said")"
[ ! -e "$scratch/linked/dist/$package" ] || fail "linked: a package was made"

# The feed's address: one every installed copy reads, or none is written.
build="$scratch/feed/build"
fake_build "$build" "$update_key_line"
while IFS='|' read -r url outcome; do
  out="$scratch/feed/dist"
  rm -rf "$out"
  status=0
  bash "$source/scripts/package.sh" --build "$build" --out "$out" --sign "$keys/update.key" \
    --url "$url" >"$scratch/feed/said" 2>&1 || status=$?
  if [ "$outcome" = written ]; then
    [ "$status" = 0 ] && [ -f "$out/latest-v2.json" ] || fail "$url: no feed: $(cat "$scratch/feed/said")"
  else
    [ "$status" = 1 ] || fail "$url: package.sh ended with $status, not 1"
    grep -q "every installed copy would refuse it" "$scratch/feed/said" || fail "$url: it said: $(cat "$scratch/feed/said")"
    [ ! -e "$out/latest-v2.json" ] && [ ! -e "$out/$package" ] || fail "$url: something was written"
  fi
done <<CASES
https://updates.example.com/tovu|written
http://localhost:8080/updates|written
http://127.0.0.1/updates|written
http://[::1]:9000/u|written
http://updates.example.com/tovu|refused
http://127.0.0.1.example.com/u|refused
http://localhost@evil.example.com/u|refused
http://127.01.0.1/u|refused
http://[::2]/u|refused
CASES
echo "package.sh signs only with the build's own key, outside the repository, for a feed the app reads"
