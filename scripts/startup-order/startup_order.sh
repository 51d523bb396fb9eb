#!/usr/bin/env bash
# Rewrites src/app/startup_order.txt: the functions of tovu-desktop-window that run from its
# start until the window is at rest: first those that still run once the window has let go of
# its start-up code, then the others in the order they first run. The window's link lays them
# out together (src/app/CMakeLists.txt), so that starting touches a few pages of the program
# rather than pages all over it, and the window at rest fewer still. Run it again when
# start-up changes much; names it lists that no longer exist are simply not laid out.
#
#   scripts/startup-order/startup_order.sh [build folder]     (default: build, already built)
#
# It makes a second build with every function instrumented, starts it as a returning user
# would (past onboarding and this version's news) and notes the functions that run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/tovu-desktop-window" ] || { echo "Build the app first: $build has no tovu-desktop-window." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -c "$here/record_calls.c" -o "$work/record_calls.o"
cmake -S "$root" -B "$work/build" -G Ninja -DTOVU_WITH_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-finstrument-functions \
  -DCMAKE_EXE_LINKER_FLAGS="$work/record_calls.o -pthread" >/dev/null
cmake --build "$work/build" --target tovu-desktop tovu-desktop-window

run=$work/run
mkdir -p "$run/home" "$run/work/media" "$run/out"
export HOME=$run/home TOVU_WORK_DIR=$run/work TOVU_OUTPUT_DIR=$run/out XDG_RUNTIME_DIR=$run \
  QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=$run/no-bus
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
exe=$work/build/tovu-desktop
version=$("$exe" --version | awk '{print $NF}')
"$exe" call set_preferences "{\"onboarded\":true,\"seenVersion\":\"$version\"}" >/dev/null
# The landing is over about seven seconds after start; the list is written at twelve. What runs
# from the sixth second on, when the window lets go of its start-up code, is noted apart.
TOVU_RECORD_CALLS=$work/calls.txt TOVU_RECORD_AFTER=12 TOVU_RECORD_REST_AFTER=6 "$exe" 2>/dev/null &
pid=$!
for _ in $(seq 120); do [ -s "$work/calls.txt" ] && break; sleep 0.25; done
sleep 1
kill "$pid"
wait "$pid" || true
[ -s "$work/calls.txt" ] || { echo "The instrumented window wrote no list of calls." >&2; exit 1; }

nm "$work/build/tovu-desktop-window" > "$work/instrumented.nm"
nm "$build/tovu-desktop-window" > "$work/normal.nm"
python3 - "$work/calls.txt" "$work/instrumented.nm" "$work/normal.nm" "$root/src/app/startup_order.txt" <<'PY'
import os, sys
calls, instrumented, normal, out = sys.argv[1:]
def functions(path):
    for line in open(path):
        f = line.split()
        if len(f) == 3 and f[1] in 'tTwW':
            yield int(f[0], 16), f[2]
# Every name at an address: a constructor's complete and base forms (C1, C2) are one function.
at = {}
for address, name in functions(instrumented):
    at.setdefault(address, []).append(name)
def ran_in(path):
    if not os.path.exists(path):
        return []
    return [name for _, a in sorted((int(o), a) for o, a in (l.split() for l in open(path)))
            for name in at.get(int(a, 16), [])]
# What still runs once the window has let go of its start-up code comes first, in a block of its
# own, so that the pages it brings back are few; then the rest of the start-up, in order.
ran = ran_in(calls + '.rest') + ran_in(calls)
# A function of the normal build under its own name or as one of its clones (name.constprop.0
# and the like).
by_base = {}
for _, name in functions(normal):
    if '.cold' not in name:
        by_base.setdefault(name.split('.')[0], []).append(name)
names, done = [], set()
for name in ran:
    for real in by_base.get(name, []):
        if real not in done:
            done.add(real)
            names.append(real)
# Each function's own section; static initialisers sit in .text.startup.*. The parts the
# compiler split off as unlikely (.text.unlikely.*) follow all of them, together, so the few
# that do run at start do not each bring a page from elsewhere.
sections = []
for real in names:
    sections.append('.text.' + real)
    if real.startswith('_GLOBAL__sub_I') or 'static_initialization' in real:
        sections.append('.text.startup.' + real)
sections += ['.text.unlikely.' + real for real in names]
open(out, 'w').write('\n'.join(sections) + '\n')
print(f'{len(ran)} functions ran; {len(names)} functions of the window written to {out}')
PY
