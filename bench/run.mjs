#!/usr/bin/env node
// Tovu against the bare tools doing the same work, measured side by side in one run and
// printed as ratios beside their goals. Not a test: nothing here passes or fails.
//
//   node bench/run.mjs [build folder]      (default: build)
//
// Every row runs the two sides in interleaved pairs (A B, then B A, ...) and prints the
// median of the per-pair ratios, which holds up on a machine whose speed drifts; the
// medians of each side are printed beside it. BENCH_PAIRS sets the pairs of the window rows
// (default 7); the command rows take nine times as many, since one run of a command is short
// and its pairs spread widely on a busy machine. BENCH_IDLE_MS sets how long the
// window idles, once it is at rest, before its memory is read (default 5000).
//
//   first paint   from starting the process to the page's first contentful paint, read over
//                 the web view's debugging port, against a bare Qt WebEngine page; Tovu starts
//                 as a returning user would, past onboarding and the news of this version
//   idle memory   PSS summed over the process and every descendant (/proc/<pid>/smaps_rollup),
//                 read once the page is at rest (the start-up landing over, no animation
//                 running) and has then idled BENCH_IDLE_MS
//   probe         `tovu-desktop call probe_video` on a 720p video, against
//                 `ffprobe -show_format -show_streams -of json` on the same file
//   settings      `tovu-desktop call settings`, against a program linked with the same
//                 libraries that only starts and ends
//   file hash     the file hash of a video as a whole command, against `b2sum -l 128` over
//                 the same bytes (size text, first and last 8 MiB); the digests must agree
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, readdirSync, readSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, freshEnv, interleave, printRows, row, timeCommand } from './measure.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'e2e', 'package.json'));
const WebSocket = require('ws');

const build = resolve(process.argv[2] || join(here, '..', 'build'));
const pairs = Math.max(1, Number(process.env.BENCH_PAIRS || 7));
const idleMs = Number(process.env.BENCH_IDLE_MS || 5000);
const COMMAND_PAIRS = 9; // command pairs for each window pair
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const app = join(build, 'tovu-desktop');
const yardstick = (name) => join(build, 'bench', name);

function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!parents.has(ppid)) parents.set(ppid, []);
      parents.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(parents.get(all[i]) || []));
  return all;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

async function evaluate(wsUrl, expression) {
  const ws = new WebSocket(wsUrl);
  await new Promise((res, rej) => {
    ws.once('open', res);
    ws.once('error', rej);
  });
  const answer = new Promise((res) =>
    ws.on('message', (data) => {
      const m = JSON.parse(data.toString());
      if (m.id === 1) res(m.result && m.result.result ? m.result.result.value : undefined);
    }),
  );
  ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
  const value = await answer;
  ws.close();
  return value;
}

// The value of an expression in the window's page, or undefined while it has none.
async function evaluateOnPage(port, expression) {
  const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = pages.find((p) => p.type === 'page');
  return page ? evaluate(page.webSocketDebuggerUrl, expression) : undefined;
}

// At rest: no landing on screen and no animation or transition running.
const atRest = `!document.querySelector('[data-landing]') && document.getAnimations().length === 0`;

const firstPaintAt = `(() => {
  const e = performance.getEntriesByName('first-contentful-paint')[0];
  return e ? performance.timeOrigin + e.startTime : null;
})()`;

// The everyday start: a user who has finished onboarding and seen this version's news.
function returningUser(exe, env) {
  const version = execFileSync(exe, ['--version'], { env, encoding: 'utf8' }).trim().split(' ').pop();
  execFileSync(exe, ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: version })], { env, stdio: 'ignore' });
}

async function measureWindow(name, exe, prepare) {
  const root = mkdtempSync(join(tmpdir(), 'tovu-bench-'));
  const port = await freePort();
  const env = { ...freshEnv(root), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
  prepare?.(exe, env);
  const started = Date.now();
  const child = spawn(exe, [], { env, stdio: 'ignore' });
  try {
    let painted = null;
    for (const until = Date.now() + 30000; !painted && Date.now() < until; await sleep(20)) {
      try {
        painted = await evaluateOnPage(port, firstPaintAt);
      } catch {
        // not up yet
      }
    }
    if (!painted) throw new Error(name + ' never painted');
    let rested = false;
    for (const until = Date.now() + 30000; !rested && Date.now() < until; await sleep(100)) {
      rested = (await evaluateOnPage(port, atRest)) === true;
    }
    if (!rested) throw new Error(name + ' never came to rest');
    await sleep(idleMs);
    return { paint: painted - started, pss: pssKiB(child.pid) / 1024 };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    rmSync(root, { recursive: true, force: true });
  }
}

function bytesOf(file, offset, count) {
  const buf = Buffer.alloc(count);
  const fd = openSync(file, 'r');
  try {
    let done = 0;
    while (done < count) done += readSync(fd, buf, done, count - done, offset + done);
  } finally {
    closeSync(fd);
  }
  return buf;
}

const libraries = (exe) =>
  execFileSync('ldd', [exe], { encoding: 'utf8' })
    .split('\n')
    .map((l) => l.trim().split(' ')[0])
    .filter((l) => l && !l.startsWith('linux-vdso'))
    .sort();

async function main() {
  for (const exe of [app, yardstick('tovu-bare-page'), yardstick('tovu-bare-call'), yardstick('tovu-file-hash')]) {
    try {
      statSync(exe);
    } catch {
      throw new Error(`${exe} is missing: build first (cmake --build ${build})`);
    }
  }
  const rows = [];

  // The window.
  const windows = await interleave(
    pairs,
    () => measureWindow('tovu', app, returningUser),
    () => measureWindow('bare page', yardstick('tovu-bare-page')),
  );
  rows.push(row('first paint from process start', 'ms', 0, 1.2, windows.a.map((w) => w.paint), windows.b.map((w) => w.paint)));
  // V8 runs with its compilers (not lite mode) for the speed a large library needs on each
  // keystroke; the few MiB that costs at rest are allowed up to a quarter over the bare page.
  rows.push(row('idle memory (PSS, all processes)', 'MiB', 1, 1.25, windows.a.map((w) => w.pss), windows.b.map((w) => w.pss)));

  // The commands, on one fresh set of folders and one 720p video over 16 MiB.
  const root = mkdtempSync(join(tmpdir(), 'tovu-bench-'));
  try {
    const env = freshEnv(root);
    env.XDG_CACHE_HOME = join(root, 'cache');
    const video = join(root, 'talk-720p.mp4');
    execFileSync('ffmpeg', ['-nostdin', '-y', '-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=12',
      '-f', 'lavfi', '-i', 'sine=duration=12', '-c:v', 'libx264', '-preset', 'ultrafast', '-b:v', '16M', '-c:a', 'aac', '-shortest', video]);
    const size = statSync(video).size;
    const part = 8 << 20;
    if (size <= 2 * part) throw new Error('the test video came out under 16 MiB');
    const same = join(root, 'hashed-bytes');
    writeFileSync(same, Buffer.concat([Buffer.from(String(size)), bytesOf(video, 0, part), bytesOf(video, size - part, part)]));
    const b2sum = execFileSync('b2sum', ['-l', '128', same], { encoding: 'utf8' }).slice(0, 32);
    const ours = execFileSync(yardstick('tovu-file-hash'), [video], { encoding: 'utf8' }).trim();
    if (ours !== b2sum) throw new Error(`the file hash ${ours} is not b2sum's ${b2sum}`);

    const commands = pairs * COMMAND_PAIRS;
    const runs = (argv, check) => () => timeCommand(argv, env, check);
    const probeArgs = JSON.stringify({ path: video });
    const isProbe = (out) => JSON.parse(out).file_hash === b2sum;
    // One run of each first, unmeasured: the first settles the folders and the tool check.
    runs([app, 'call', 'probe_video', probeArgs], isProbe)();
    runs([app, 'call', 'settings'])();
    const probe = await interleave(
      commands,
      runs([app, 'call', 'probe_video', probeArgs], isProbe),
      runs(['ffprobe', '-v', 'error', '-show_format', '-show_streams', '-of', 'json', video]),
    );
    rows.push(row('call probe_video on a 720p video', 'ms', 1, 1.1, probe.a, probe.b));
    const settings = await interleave(commands, runs([app, 'call', 'settings']), runs([yardstick('tovu-bare-call')]));
    rows.push(row('call settings', 'ms', 1, 1.5, settings.a, settings.b));
    const hash = await interleave(commands, runs([yardstick('tovu-file-hash'), video]), runs(['b2sum', '-l', '128', same]));
    rows.push(row('the file hash of a video', 'ms', 1, 1.1, hash.a, hash.b));
  } finally {
    rmSync(root, { recursive: true, force: true });
  }

  const ours = libraries(app), bare = libraries(yardstick('tovu-bare-call'));
  const differ = [...ours.filter((l) => !bare.includes(l)).map((l) => 'tovu only: ' + l), ...bare.filter((l) => !ours.includes(l)).map((l) => 'yardstick only: ' + l)];
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`pairs: ${pairs} for the window, ${pairs * COMMAND_PAIRS} for each command; idle before the memory reading: ${idleMs} ms; load average ${load}`);
  if (differ.length) console.log(`note: the libraries loaded differ (${differ.join(', ')})`);
  printRows(rows);
}

await main();
