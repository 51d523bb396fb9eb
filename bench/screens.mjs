#!/usr/bin/env node
// The screens at the scale a large library reaches, in the real window with generated data:
// each measure runs a large library against a small one in interleaved pairs and prints the
// median ratio beside its goal. Not a test: nothing here passes or fails.
//
//   node bench/screens.mjs [build folder]      (default: build)
//
//   newest card     from starting the window to the projects home showing its first card
//   search          typing a 10-character search into the home's field, from the first key
//                   to only the one match being listed
//   library search  the same on the library screen, until only the match's few tiles are listed:
//                   first right after the screen is scrolled, while the rest of the list is
//                   still read, then (list read) once it is whole, the search cleared first
//   page heap       the page's used JavaScript heap after a collection, the home shown
//   longest task    the longest task (PerformanceObserver "longtask") while typing the search
//                   and while scrolling the home (flung, then by its scroll bar, once the
//                   return landing has gone) or the library to its bottom, while moving
//                   through Keep's clips, and while dragging on the highlight editor's whole
//                   video or moving between its scenes, at the large size; at most 50 ms
//   Keep            opened from the project's card, and moved through with the arrow key: 300
//                   clips against 10 in a three-hour recording, and a three-hour recording
//                   against a two-minute one
//   editor          the highlight editor of a three-hour recording against a two-minute one:
//                   opened, a right-button drag across the whole video until it has settled,
//                   and moving between scenes with the arrow keys
//
// BENCH_CPU_SLOWDOWN=4 runs Keep's and the editor's moves and drags (not their opening) with the
// page's CPU slowed four times, as on a slower machine: a long task there shows at any load.
//
//   arriving        (20,000 only) the longest task from the newest card shown until the rest of
//                   the list has arrived (the home's "Still reading" line gone)
//
// The libraries are measure.mjs's, at 20,000, 5,000 and 50 projects (the home against 50 at
// both large sizes; the library screen at 5,000). The last rows measure the large
// home with V8's lite mode (--js-flags=--lite-mode, interpreted only) against without, when
// BENCH_ONLY asks for them. BENCH_PAIRS sets the pairs (default 3).
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { attach, editorFolders, freePort, hashOf, interleave, keepFolders, libraryFolders, median, printRows, rotate, row } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 3));
const exe = join(build, 'tovu-desktop');

// Waits in the page until `condition` (an expression) holds, then gives performance.now().
const when = (condition) =>
  `new Promise((r) => { const t = () => (${condition}) ? r(performance.now()) : requestAnimationFrame(t); t(); })`;
// The same, across the page's loads at start-up (each ends the evaluations waiting in it).
async function first(page, condition) {
  for (;;) {
    try {
      return await page.evaluate(when(condition));
    } catch (e) {
      if (!/context/i.test(String(e.message))) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
const cards = `document.querySelectorAll('[data-testid="project-card"]')`;
// BENCH_CPU_SLOWDOWN: Keep's and the editor's moves and drags run with the page's CPU slowed by
// this factor (the debugging port's CPU throttling), as a slower machine would run them; their
// opening is measured at full speed.
const slowdown = Math.max(1, Number(process.env.BENCH_CPU_SLOWDOWN || 1));
const slowed = (page) => (slowdown > 1 ? page.send('Emulation.setCPUThrottlingRate', { rate: slowdown }) : undefined);
// Gives performance.now() once the page has drawn the frame after this one: what it was drawing
// when asked (the tail of opening a screen, the last of a drag) is done.
const DRAWN = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))))';
// Follows the longest task from now on; a task that began before (the tail of opening a screen,
// reported once it ends) is not the measured action's.
const LONG_TASKS = `(() => { window.__longest = 0; const since = performance.now(); new PerformanceObserver((l) => { for (const e of l.getEntries()) if (e.startTime >= since) window.__longest = Math.max(window.__longest, e.duration); }).observe({ entryTypes: ['longtask'] }); return true; })()`;

async function openWindow(side, flags) {
  const port = await freePort();
  const env = { ...side.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
  if (flags) env.QTWEBENGINE_CHROMIUM_FLAGS = flags;
  const started = process.hrtime.bigint();
  const child = spawn(exe, [], { env, stdio: 'ignore' });
  try {
    const page = await attach(port);
    return { page, child, started };
  } catch (e) {
    child.kill('SIGKILL');
    throw e;
  }
}

async function closeWindow(w) {
  w.page.close();
  w.child.kill('SIGTERM');
  await new Promise((r) => (w.child.exitCode !== null ? r() : w.child.once('exit', r)));
}

// Types `text` into the focused field one key at a time and waits until `done` holds; gives
// the milliseconds from the first key and the longest task meanwhile.
async function typeUntil(page, text, done) {
  await page.evaluate(LONG_TASKS);
  const from = await page.evaluate('performance.now()');
  for (const ch of text) await page.send('Input.insertText', { text: ch });
  const to = await page.evaluate(when(done));
  return { ms: to - from, longest: await page.evaluate('window.__longest') };
}

// Scrolls the page to its bottom `step` pixels a frame (until `shown` holds there, when given)
// and back to the top; gives the longest task meanwhile. 600 pixels a frame is a hard fling; a
// step of ten screens is the scroll bar's thumb dragged down a long page.
const FLING = '600';
const THUMB = '10 * innerHeight';
async function scrollToBottom(page, shown = 'true', step = FLING) {
  await page.evaluate(LONG_TASKS);
  await page.evaluate(`new Promise((r) => { const s = () => { if (innerHeight + scrollY >= document.documentElement.scrollHeight - 2) return r(true); scrollBy(0, ${step}); requestAnimationFrame(s); }; s(); })`);
  await page.evaluate(when(shown));
  const longest = await page.evaluate('window.__longest');
  // Back at the top, once its cards are drawn whole again.
  await page.evaluate('scrollTo(0, 0)');
  await page.evaluate(when(`!document.querySelector('[data-windowed-placeholder]')`));
  return longest;
}

// The search that lists only project `i`: 10 characters of its file name.
const searchFor = (i) => `project-${i}.mp4`.slice(-10);

// One look at the home: shown, searched, its heap, and (large only) scrolled to its bottom.
async function home(side, flags) {
  const w = await openWindow(side, flags);
  try {
    const { page } = w;
    await first(page, `${cards}.length > 0`);
    const shown = Number(process.hrtime.bigint() - w.started) / 1e6;
    // The rest of a large list arrives in pages after the newest; the measures below take it whole.
    await page.evaluate(LONG_TASKS);
    await page.evaluate(when(`!document.querySelector('[data-testid="home-arriving"]')`));
    const arrivingLongest = await page.evaluate('window.__longest');
    const heap = await heapOf(page);
    let scrollLongest = 0;
    let thumbLongest = 0;
    if (side.count > 1000) {
      // The home is seen, and scrolled, once the return landing has gone from over it.
      await page.evaluate(when(`!document.querySelector('[data-landing]')`));
      const oldest = `[...${cards}].some((c) => c.dataset.hash === '${hashOf(1)}')`;
      scrollLongest = await scrollToBottom(page, oldest);
      thumbLongest = await scrollToBottom(page, oldest, THUMB);
    }
    const target = side.count - 1;
    await page.evaluate(`document.querySelector('[data-screen="projects"] input[type="search"]').focus()`);
    const typed = await typeUntil(page, searchFor(target), `${cards}.length === 1 && ${cards}[0].dataset.hash === '${hashOf(target)}'`);
    return { shown, search: typed.ms, longest: typed.longest, heap, scrollLongest, thumbLongest, arrivingLongest };
  } finally {
    await closeWindow(w);
  }
}

// Opens a window, waits for the home's cards, runs `look` on its page with the time then, and
// closes the window.
async function fromHome(side, look) {
  const w = await openWindow(side);
  try {
    await first(w.page, `${cards}.length > 0`);
    return await look(w.page, await w.page.evaluate('performance.now()'));
  } finally {
    await closeWindow(w);
  }
}

// The library screen: opened from the top bar, then searched down to one project's items.
const library = (side) =>
  fromHome(side, async (page, from) => {
    await page.evaluate(`[...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === 'Library').click()`);
    const items = `document.querySelectorAll('[data-screen="library"] [data-testid="library-tile"]')`;
    const to = await page.evaluate(when(`${items}.length > 0`));
    let scrollLongest = 0;
    if (side.count > 1000) scrollLongest = await scrollToBottom(page);
    const target = side.count - 1;
    await page.evaluate(`document.querySelector('[data-screen="library"] input[type="search"]').focus()`);
    // One project's highlights and stills are a handful of tiles.
    const typed = await typeUntil(page, searchFor(target), `${items}.length > 0 && ${items}.length <= 8`);
    // The oldest project is read last, so the list is whole now: cleared, then searched again.
    const field = `document.querySelector('[data-screen="library"] input[type="search"]')`;
    for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await page.evaluate(when(`${field}.value === '' && ${items}.length > 8`));
    await page.evaluate(DRAWN);
    const again = await typeUntil(page, searchFor(target - 1), `${items}.length > 0 && ${items}.length <= 8`);
    return { shown: to - from, search: typed.ms, longest: typed.longest, scrollLongest, searchRead: again.ms, longestRead: again.longest };
  });

// Keep over one project: opened from its card until the clip in focus and the whole-video
// timeline's blocks are shown, then moved through KEEP_STEPS clips with the arrow key, each until
// the header names it; the longest task meanwhile.
const KEEP_STEPS = 8;
const keep = (side) =>
  fromHome(side, async (page, from) => {
    await page.evaluate(`${cards}[0].querySelector('button').click()`);
    const blocks = `document.querySelectorAll('[data-widget="whole-video-timeline"] [data-block]')`;
    const to = await page.evaluate(when(`document.querySelector('[data-testid="centre-tile"]') && ${blocks}.length === ${side.clips}`));
    await slowed(page);
    await page.evaluate(DRAWN);
    await page.evaluate(LONG_TASKS);
    const meta = `document.querySelector('[data-testid="clip-meta"]')?.textContent ?? ''`;
    const stepFrom = await page.evaluate('performance.now()');
    for (let i = 2; i <= KEEP_STEPS + 1; i++) {
      for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
      await page.evaluate(when(`(${meta}).startsWith('Clip ${i} of')`));
    }
    const stepTo = await page.evaluate('performance.now()');
    return { shown: to - from, step: (stepTo - stepFrom) / KEEP_STEPS, longest: await page.evaluate('window.__longest'), heap: await heapOf(page) };
  });

// The highlight editor over one project: opened from its card until the scene in focus and the
// whole-video timeline's blocks and bars are shown; a right-button drag across the whole video
// (looking through it) of DRAG_MOVES pointer moves sent over the debugging connection, until the
// page has drawn the frame after the last; then moved between the first two scenes with the
// arrow keys SCENE_STEPS times, each until the panel names the scene. The longest task is
// taken over the drag and over the moves.
const DRAG_MOVES = 40;
const SCENE_STEPS = 8;
const TIMELINE = `document.querySelector('[data-widget="whole-video-timeline"] .cursor-crosshair')`;
const editor = (side) =>
  fromHome(side, async (page, from) => {
    await page.evaluate(`${cards}[0].querySelector('button').click()`);
    const heading = `document.querySelector('[data-testid="highlight-heading"]')?.textContent === 'Highlight, ${side.scenes} scenes'`;
    const timeline = `${TIMELINE}?.querySelector('[data-block]') && !${TIMELINE}.querySelector('.animate-pulse')`;
    const to = await page.evaluate(when(`${heading} && document.querySelector('[data-testid="scene-title"]') && ${timeline}`));

    const box = await page.evaluate(`(() => { const r = ${TIMELINE}.getBoundingClientRect(); return { left: r.left + 2, width: r.width - 4, y: r.top + 3 }; })()`);
    const mouse = (type, x) => page.send('Input.dispatchMouseEvent', { type, x, y: box.y, button: 'right', buttons: type === 'mouseReleased' ? 0 : 2, clickCount: type === 'mouseMoved' ? 0 : 1 });
    await slowed(page);
    await page.evaluate(DRAWN);
    await page.evaluate(LONG_TASKS);
    const dragFrom = await page.evaluate('performance.now()');
    await mouse('mousePressed', box.left);
    for (let i = 1; i <= DRAG_MOVES; i++) await mouse('mouseMoved', box.left + (box.width * i) / DRAG_MOVES);
    const dragTo = await page.evaluate(DRAWN);
    const dragLongest = await page.evaluate('window.__longest');
    await mouse('mouseReleased', box.left + box.width);

    const meta = `(document.querySelector('[data-testid="scene-meta"]')?.textContent ?? '')`;
    const firstScene = JSON.stringify(await page.evaluate(meta));
    await page.evaluate(LONG_TASKS);
    const stepFrom = await page.evaluate('performance.now()');
    for (let i = 0; i < SCENE_STEPS; i++) {
      const [key, code] = i % 2 ? ['ArrowLeft', 37] : ['ArrowRight', 39];
      for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key, code: key, windowsVirtualKeyCode: code });
      await page.evaluate(when(i % 2 ? `${meta} === ${firstScene}` : `${meta} !== ${firstScene}`));
    }
    const stepTo = await page.evaluate('performance.now()');
    return {
      shown: to - from,
      drag: dragTo - dragFrom,
      dragLongest,
      step: (stepTo - stepFrom) / SCENE_STEPS,
      stepLongest: await page.evaluate('window.__longest'),
      heap: await heapOf(page),
    };
  });

const heapOf = async (page) => {
  await page.send('HeapProfiler.collectGarbage');
  return (await page.send('Runtime.getHeapUsage')).usedSize / 2 ** 20;
};

function onboarded(side) {
  const version = execFileSync(exe, ['--version'], { env: side.env, encoding: 'utf8' }).trim().split(' ').pop();
  execFileSync(exe, ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: version })], { env: side.env, stdio: 'ignore' });
  return side;
}

function prepare(count) {
  const side = { ...libraryFolders(count), count };
  return onboarded(side);
}

const pick = (runs, key) => runs.map((r) => r[key]);
const absolute = (name, unit, values, goal) => {
  const m = median(values);
  const max = Math.max(...values);
  console.log(`${name.padEnd(41)}${`${m.toFixed(0)} ${unit}`.padEnd(12)}(worst ${max.toFixed(0)} ${unit})`.padEnd(74) + `≤ ${goal}  ${max <= goal ? 'within' : 'OVER'}`);
};

// Which measures run: BENCH_ONLY names some of home, library, keep, editor, lite (all but lite by
// default).
const only = new Set((process.env.BENCH_ONLY || 'home,library,keep,editor').split(',').map((w) => w.trim()));

async function main() {
  statSync(exe);
  const small = prepare(50);
  const large = prepare(5000);
  const huge = only.has('home') ? prepare(20000) : null;
  try {
    // A first look at each warms the disk cache and the engine's own files.
    if (only.has('home') || only.has('library')) {
      await home(small);
      await home(large);
      if (huge) await home(huge);
    }
    const rows = [];
    const worst = [];
    if (only.has('home')) {
      // The home at each large size against 50: its rows, and its longest tasks at that size.
      for (const [side, size, heapGoal] of [
        [large, '5,000', 2],
        [huge, '20,000', 3],
      ]) {
        const homes = await interleave(pairs, () => home(side), () => home(small));
        rows.push(
          row(`home newest card, ${size} / 50`, 'ms', 0, 1.5, pick(homes.a, 'shown'), pick(homes.b, 'shown')),
          row(`home search, ${size} / 50`, 'ms', 0, 1.5, pick(homes.a, 'search'), pick(homes.b, 'search')),
          row(`home page heap, ${size} / 50`, 'MiB', 1, heapGoal, pick(homes.a, 'heap'), pick(homes.b, 'heap')),
        );
        worst.push(
          [`longest task, home arriving ${size}`, pick(homes.a, 'arrivingLongest')],
          [`longest task, home search ${size}`, pick(homes.a, 'longest')],
          [`longest task, home scroll ${size}`, pick(homes.a, 'scrollLongest')],
          [`longest task, home scroll bar ${size}`, pick(homes.a, 'thumbLongest')],
        );
      }
    }
    if (only.has('library')) {
      const libs = await interleave(pairs, () => library(large), () => library(small));
      rows.push(
        row('library shown, 5,000 / 50', 'ms', 0, 1.5, pick(libs.a, 'shown'), pick(libs.b, 'shown')),
        row('library search, 5,000 / 50', 'ms', 0, 1.5, pick(libs.a, 'search'), pick(libs.b, 'search')),
        row('library search, list read', 'ms', 0, 1.5, pick(libs.a, 'searchRead'), pick(libs.b, 'searchRead')),
      );
      worst.push(
        ['longest task, library search 5,000', pick(libs.a, 'longest')],
        ['longest task, library search read', pick(libs.a, 'longestRead')],
        ['longest task, library scroll 5,000', pick(libs.a, 'scrollLongest')],
      );
    }
    const preview = join(small.root, 'preview.mp4');
    if (only.has('keep') || only.has('editor')) {
      execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '-movflags', '+faststart', '-y', preview]);
    }
    if (only.has('keep')) {
      const sides = [
        [300, 3 * 3600],
        [10, 3 * 3600],
        [10, 120],
      ].map(([clips, lengthS]) => onboarded({ ...keepFolders(clips, lengthS, preview), clips }));
      try {
        const [many, few, short] = await rotate(pairs, sides.map((side) => () => keep(side)));
        rows.push(
          row('keep opened, 300 / 10 clips (3 h)', 'ms', 0, 1.5, pick(many, 'shown'), pick(few, 'shown')),
          row('keep next clip, 300 / 10 clips', 'ms', 0, 1.5, pick(many, 'step'), pick(few, 'step')),
          row('keep page heap, 300 / 10 clips', 'MiB', 1, 2, pick(many, 'heap'), pick(few, 'heap')),
          row('keep opened, 3 h / 2 min (10 clips)', 'ms', 0, 1.5, pick(few, 'shown'), pick(short, 'shown')),
          row('keep next clip, 3 h / 2 min', 'ms', 0, 1.5, pick(few, 'step'), pick(short, 'step')),
          row('keep page heap, 3 h / 2 min', 'MiB', 1, 2, pick(few, 'heap'), pick(short, 'heap')),
        );
        worst.push(['longest task, keep 300 clips 3 h', pick(many, 'longest')]);
      } finally {
        for (const side of sides) rmSync(side.root, { recursive: true, force: true });
      }
    }
    if (only.has('editor')) {
      const sides = [3 * 3600, 120].map((lengthS) => onboarded(editorFolders(lengthS, preview)));
      try {
        const [long, short] = await rotate(pairs, sides.map((side) => () => editor(side)));
        rows.push(
          row('editor opened, 3 h / 2 min', 'ms', 0, 1.5, pick(long, 'shown'), pick(short, 'shown')),
          row('editor drag settled, 3 h / 2 min', 'ms', 0, 1.5, pick(long, 'drag'), pick(short, 'drag')),
          row('editor next scene, 3 h / 2 min', 'ms', 0, 1.5, pick(long, 'step'), pick(short, 'step')),
          row('editor page heap, 3 h / 2 min', 'MiB', 1, 2, pick(long, 'heap'), pick(short, 'heap')),
        );
        worst.push(['longest task, editor drag 3 h', pick(long, 'dragLongest')], ['longest task, editor scenes 3 h', pick(long, 'stepLongest')]);
      } finally {
        for (const side of sides) rmSync(side.root, { recursive: true, force: true });
      }
    }
    if (only.has('lite')) {
      const lite = await interleave(pairs, () => home(large, '--js-flags=--lite-mode'), () => home(large, '--js-flags=--no-lite-mode'));
      rows.push(
        row('lite mode: home newest card', 'ms', 0, 1, pick(lite.a, 'shown'), pick(lite.b, 'shown')),
        row('lite mode: home search', 'ms', 0, 1, pick(lite.a, 'search'), pick(lite.b, 'search')),
        row('lite mode: page heap', 'MiB', 1, 1, pick(lite.a, 'heap'), pick(lite.b, 'heap')),
      );
    }
    if (slowdown > 1) console.log(`Keep's and the editor's moves and drags with the CPU slowed ${slowdown} times`);
    console.log(`pairs: ${pairs}; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
    printRows(rows);
    for (const [name, values] of worst) absolute(name, 'ms', values, 50);
  } finally {
    for (const side of [small, large, huge]) if (side) rmSync(side.root, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
