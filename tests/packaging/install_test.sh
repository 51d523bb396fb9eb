#!/usr/bin/env bash
# `cmake --install` into a prefix far from the source tree and the build: the layout, the
# desktop's own checkers on the menu entry and the metadata, the icons, and the installed
# command-line program finding the installed engine and burning captions with the installed
# font (burned_words.sh). The prefix has a space, a quote and a
# dollar sign in it, which the menu entry's Exec line must carry as one argument.
# Usage: install_test.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/my \"apps\" \$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

app="$prefix/lib/tovu"
for program in tovu-desktop tovu-desktop-window pipeline/tovu; do
  [ -f "$app/$program" ] && [ -x "$app/$program" ] || fail "$program is not an installed program"
done
[ -d "$app/pipeline/_internal" ] || fail "the engine's _internal folder is missing"
[ "$(readlink "$prefix/bin/tovu-desktop")" = ../lib/tovu/tovu-desktop ] || fail "bin/tovu-desktop is not a link to lib/tovu/tovu-desktop"
# The window people run: nothing of the tests' own.
cmp -s "$app/tovu-desktop-window" "$build/tovu-desktop-window" || fail "the installed window is not the build's own"
cmp -s "$app/pipeline/tovu" "$build/standin-release/bin/tovu" || fail "the installed engine is not the one built without the test knobs"

entry="$prefix/share/applications/app.tovu.desktop.desktop"
metainfo="$prefix/share/metainfo/app.tovu.desktop.metainfo.xml"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the menu entry"
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.txt" 2>&1 || { cat "$scratch/appstream.txt"; fail "appstreamcli refused the metadata"; }
grep -qx 'Icon=app.tovu.desktop' "$entry" || fail "the entry names another icon"
grep -q '^MimeType=.*video/mp4;.*video/quicktime;' "$entry" || fail "the entry does not open videos"
# Exec, unquoted and unescaped as the desktop reads it, is the launcher and then %F.
exec_line=$(grep '^Exec=' "$entry")
exec_value=${exec_line#Exec=}
[[ $exec_value == *' %F' ]] || fail "Exec does not end in %F: $exec_value"
quoted=${exec_value% %F}
unescaped=$(printf '%s' "$quoted" | sed -e 's/\\\\/\\/g' -e 's/%%/%/g')
[[ $unescaped == \"*\" ]] || fail "Exec's program is not quoted: $exec_value"
inner=${unescaped:1:${#unescaped}-2}
program=$(printf '%s' "$inner" | sed -e 's/\\\(["`$\\]\)/\1/g')
[ "$program" = "$prefix/bin/tovu-desktop" ] || fail "Exec names '$program', not the launcher"
grep -qxF "TryExec=$prefix/bin/tovu-desktop" "$entry" || fail "TryExec does not name the launcher"

# The icons: every hicolor size, drawn as the window's own icons.
for size in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/app.tovu.desktop.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
cmp -s "$prefix/share/icons/hicolor/128x128/apps/app.tovu.desktop.png" "$source/ui/public/window-icons/light.png" || fail "the 128 icon is not the window's"
cmp -s "$prefix/share/icons/hicolor/256x256/apps/app.tovu.desktop.png" "$source/ui/public/window-icons/dock-light.png" || fail "the 256 icon is not the window's"

# Started through the link, from elsewhere and with nothing of the build on PATH, Tovu finds
# its engine in the prefix.
home="$scratch/home"
mkdir -p "$home" "$scratch/work" "$scratch/out"
found=$(cd / && env -i PATH=/usr/bin:/bin HOME="$home" TOVU_WORK_DIR="$scratch/work" TOVU_OUTPUT_DIR="$scratch/out" \
  "$prefix/bin/tovu-desktop" call pipeline_available '{}' | tail -n 1)
expected=$(node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$app/pipeline/tovu")
[ "$found" = "$expected" ] || fail "the installed app's engine is $found, not $expected"
# The installed app burns captions with the font it ships.
cmp -s "$app/fonts/Anton-Regular.ttf" "$source/packaging/fonts/Anton-Regular.ttf" || fail "the caption font is not installed"
[ -f "$app/fonts/OFL.txt" ] || fail "the caption font's licence is not installed beside it"
bash "$source/tests/packaging/burned_words.sh" "$prefix/bin/tovu-desktop" >/dev/null
# A prefix the menu entry cannot name is refused before anything is copied.
for bad in "$scratch/tab	prefix" "$scratch/line
break"; do
  if cmake --install "$build" --prefix "$bad" >"$scratch/refused.txt" 2>&1; then
    fail "a prefix with a tab or a line break was taken"
  fi
  grep -q "a line break or a tab" "$scratch/refused.txt" || fail "it said: $(cat "$scratch/refused.txt")"
  [ ! -e "$bad" ] || fail "a refused install left $(find "$bad" | head -n 3)"
done

# A relative prefix is taken from the folder the install runs in: the entry names the
# launcher by its whole path.
mkdir -p "$scratch/here"
(cd "$scratch/here" && cmake --install "$(realpath "$build")" --prefix rel >/dev/null)
relative_entry="$scratch/here/rel/share/applications/app.tovu.desktop.desktop"
grep -qxF "TryExec=$scratch/here/rel/bin/tovu-desktop" "$relative_entry" ||
  fail "a relative prefix's entry says $(grep '^TryExec=' "$relative_entry")"
grep -qxF "Exec=\"$scratch/here/rel/bin/tovu-desktop\" %F" "$relative_entry" ||
  fail "a relative prefix's entry says $(grep '^Exec=' "$relative_entry")"
echo "installed and checked under $prefix"
