#!/usr/bin/env bash
# The app as a person runs it, given no fonts folder: a clip saved with "bold" captions has
# words burned into its frames. The video is a plain dark picture, so the white words are the
# only bright pixels in a frame taken while a caption runs.
# Usage: burned_words.sh <tovu-desktop>
set -euo pipefail
launcher=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/home" "$scratch/work" "$scratch/out"
video="$scratch/talk.mp4"
# Loud, then quiet, every other two seconds: the engine hears words in the loud halves.
ffmpeg -nostdin -v error -f lavfi -i "color=c=0x203048:s=320x240:r=30:d=30" -f lavfi \
  -i "sine=f=220:d=30" -af "volume='if(lt(mod(t,4),2),1,0.02)':eval=frame" -shortest \
  -pix_fmt yuv420p "$video"
call() {
  (cd / && env -i PATH=/usr/bin:/bin HOME="$scratch/home" TOVU_WORK_DIR="$scratch/work" \
    TOVU_OUTPUT_DIR="$scratch/out" "$launcher" call "$@")
}
paths=$(node -e 'process.stdout.write(JSON.stringify([process.argv[1]]))' "$video")
call find_clips "{\"paths\":$paths,\"ask\":null}" >"$scratch/found.txt" 2>&1 ||
  fail "finding clips failed: $(tail -n 3 "$scratch/found.txt")"
call save_clips "{\"paths\":$paths,\"ranks\":[1],\"format\":\"16:9\",\"captions\":\"bold\",\"fileHash\":null,\"kit\":null}" \
  >"$scratch/saved.txt" 2>&1 || fail "saving the clip failed: $(tail -n 3 "$scratch/saved.txt")"
clip=$(find "$scratch/out" -name '*.mp4' -path '*/Clips/*' | head -n 1)
[ -n "$clip" ] || fail "no clip was made"
captions=${clip%.mp4}.srt
[ -f "$captions" ] || fail "the clip has no captions file"
# The middle of the first caption.
at=$(grep -m1 -- '-->' "$captions" | awk -F' --> ' '{
  split($1, a, /[:,]/); split($2, b, /[:,]/);
  s = a[1]*3600 + a[2]*60 + a[3] + a[4]/1000; e = b[1]*3600 + b[2]*60 + b[3] + b[4]/1000;
  printf "%.3f", (s + e) / 2 }')
[ -n "$at" ] || fail "the captions file holds no caption"
bright=$(ffmpeg -nostdin -v error -ss "$at" -i "$clip" -frames:v 1 -f rawvideo -pix_fmt gray - |
  node -e 'let n = 0; for (const v of require("fs").readFileSync(0)) if (v > 200) n++; console.log(n)')
[ "$bright" -gt 150 ] || fail "no words are burned into the clip at ${at}s ($bright bright pixels)"
echo "words burned into $clip at ${at}s ($bright bright pixels)"
