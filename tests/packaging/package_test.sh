#!/usr/bin/env bash
# scripts/package.sh signs a package only with the key the build checks updates with: a
# package signed with another key would be refused by every Tovu it is offered to. Run on
# small stand-in builds (a program that says its version, an install that lays it out).
# Usage: package_test.sh <source folder> <folder of the tests' update keys>
set -euo pipefail
source=$1
keys=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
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
echo "package.sh signs only with the build's own key"
