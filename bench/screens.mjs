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
//   library search  the same on the library screen, until only the match's few tiles are listed
//   page heap       the page's used JavaScript heap after a collection, the home shown
//   longest task    the longest task (PerformanceObserver "longtask") while typing the search
//                   and while scrolling the home to its bottom, at the large size; at most 50 ms
//
// The libraries are measure.mjs's, at 5,000 and 50 projects. The last rows measure the large
// home with V8's lite mode (--js-flags=--lite-mode, interpreted only) against without.
// BENCH_PAIRS sets the pairs (default 5).
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { attach, freePort, hashOf, interleave, libraryFolders, median, printRows, row } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 5));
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
const LONG_TASKS = `(() => { window.__longest = 0; new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__longest = Math.max(window.__longest, e.duration); }).observe({ entryTypes: ['longtask'] }); return true; })()`;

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

// The search that lists only project `i`: 10 characters of its file name.
const searchFor = (i) => `project-${i}.mp4`.slice(-10);

// One look at the home: shown, searched, its heap, and (large only) scrolled to its bottom.
async function home(side, flags) {
  const w = await openWindow(side, flags);
  try {
    const { page } = w;
    await first(page, `${cards}.length > 0`);
    const shown = Number(process.hrtime.bigint() - w.started) / 1e6;
    await page.send('HeapProfiler.collectGarbage');
    const heap = (await page.send('Runtime.getHeapUsage')).usedSize / 2 ** 20;
    let scrollLongest = 0;
    if (side.count > 1000) {
      await page.evaluate(LONG_TASKS);
      await page.evaluate(`new Promise((r) => { const s = () => { if (innerHeight + scrollY >= document.documentElement.scrollHeight - 2) return r(true); scrollBy(0, 600); requestAnimationFrame(s); }; s(); })`);
      await page.evaluate(when(`[...${cards}].some((c) => c.dataset.hash === '${hashOf(1)}')`));
      scrollLongest = await page.evaluate('window.__longest');
      await page.evaluate('scrollTo(0, 0)');
    }
    const target = side.count - 1;
    await page.evaluate(`document.querySelector('[data-screen="projects"] input[type="search"]').focus()`);
    const typed = await typeUntil(page, searchFor(target), `${cards}.length === 1 && ${cards}[0].dataset.hash === '${hashOf(target)}'`);
    return { shown, search: typed.ms, longest: typed.longest, heap, scrollLongest };
  } finally {
    await closeWindow(w);
  }
}

// The library screen: opened from the top bar, then searched down to one project's items.
async function library(side) {
  const w = await openWindow(side);
  try {
    const { page } = w;
    await first(page, `${cards}.length > 0`);
    const from = await page.evaluate('performance.now()');
    await page.evaluate(`[...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === 'Library').click()`);
    const items = `document.querySelectorAll('[data-screen="library"] [data-testid="library-tile"]')`;
    const to = await page.evaluate(when(`${items}.length > 0`));
    const target = side.count - 1;
    await page.evaluate(`document.querySelector('[data-screen="library"] input[type="search"]').focus()`);
    // One project's highlights and stills are a handful of tiles.
    const typed = await typeUntil(page, searchFor(target), `${items}.length > 0 && ${items}.length <= 8`);
    return { shown: to - from, search: typed.ms, longest: typed.longest };
  } finally {
    await closeWindow(w);
  }
}

function prepare(count) {
  const side = { ...libraryFolders(count), count };
  const version = execFileSync(exe, ['--version'], { env: side.env, encoding: 'utf8' }).trim().split(' ').pop();
  execFileSync(exe, ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: version })], { env: side.env, stdio: 'ignore' });
  return side;
}

const pick = (runs, key) => runs.map((r) => r[key]);
const absolute = (name, unit, values, goal) => {
  const m = median(values);
  const max = Math.max(...values);
  console.log(`${name.padEnd(34)}${`${m.toFixed(0)} ${unit}`.padEnd(12)}(worst ${max.toFixed(0)} ${unit})`.padEnd(67) + `≤ ${goal}  ${max <= goal ? 'within' : 'OVER'}`);
};

async function main() {
  statSync(exe);
  const small = prepare(50);
  const large = prepare(5000);
  try {
    await home(small);
    await home(large);
    const homes = await interleave(pairs, () => home(large), () => home(small));
    const libs = await interleave(pairs, () => library(large), () => library(small));
    const lite = await interleave(pairs, () => home(large, '--js-flags=--lite-mode'), () => home(large, '--js-flags=--no-lite-mode'));
    console.log(`pairs: ${pairs}; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
    printRows([
      row('home newest card, 5,000 / 50', 'ms', 0, 1.5, pick(homes.a, 'shown'), pick(homes.b, 'shown')),
      row('home search, 5,000 / 50', 'ms', 0, 1.5, pick(homes.a, 'search'), pick(homes.b, 'search')),
      row('home page heap, 5,000 / 50', 'MiB', 1, 2, pick(homes.a, 'heap'), pick(homes.b, 'heap')),
      row('library shown, 5,000 / 50', 'ms', 0, 1.5, pick(libs.a, 'shown'), pick(libs.b, 'shown')),
      row('library search, 5,000 / 50', 'ms', 0, 1.5, pick(libs.a, 'search'), pick(libs.b, 'search')),
      row('lite mode: home newest card', 'ms', 0, 1, pick(lite.a, 'shown'), pick(lite.b, 'shown')),
      row('lite mode: home search', 'ms', 0, 1, pick(lite.a, 'search'), pick(lite.b, 'search')),
      row('lite mode: page heap', 'MiB', 1, 1, pick(lite.a, 'heap'), pick(lite.b, 'heap')),
    ]);
    absolute('longest task, home search 5,000', 'ms', pick(homes.a, 'longest'), 50);
    absolute('longest task, home scroll 5,000', 'ms', pick(homes.a, 'scrollLongest'), 50);
    absolute('longest task, library search 5,000', 'ms', pick(libs.a, 'longest'), 50);
  } finally {
    for (const side of [small, large]) rmSync(side.root, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
