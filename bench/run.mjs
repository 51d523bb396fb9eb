#!/usr/bin/env node
// First paint and idle memory of Tovu's window against a bare Qt WebEngine page, measured
// side by side in one run and printed as ratios. Not a test: nothing here passes or fails.
//
//   node bench/run.mjs [build folder]      (default: build)
//
// First paint: from starting the process to the page's first contentful paint, read over
// the web view's debugging port. Idle memory: PSS summed over the process and every
// descendant (from /proc/<pid>/smaps_rollup), after the page has been idle a few seconds.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'e2e', 'package.json'));
const WebSocket = require('ws');

const build = resolve(process.argv[2] || join(here, '..', 'build'));
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const idleMs = Number(process.env.BENCH_IDLE_MS || 4000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((res) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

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

const firstPaintAt = `(() => {
  const e = performance.getEntriesByName('first-contentful-paint')[0];
  return e ? performance.timeOrigin + e.startTime : null;
})()`;

async function measure(name, exe) {
  const root = mkdtempSync(join(tmpdir(), 'tovu-bench-'));
  for (const d of ['home', 'work/media', 'out']) mkdirSync(join(root, d), { recursive: true });
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    HOME: join(root, 'home'),
    TOVU_WORK_DIR: join(root, 'work'),
    TOVU_OUTPUT_DIR: join(root, 'out'),
    XDG_RUNTIME_DIR: root,
    QT_QPA_PLATFORM: 'offscreen',
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=' + join(root, 'no-bus'),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  if (process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const started = Date.now();
  const child = spawn(exe, [], { env, stdio: 'ignore' });
  try {
    let painted = null;
    for (const until = Date.now() + 30000; !painted && Date.now() < until; await sleep(50)) {
      try {
        const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        const page = pages.find((p) => p.type === 'page');
        if (page) painted = await evaluate(page.webSocketDebuggerUrl, firstPaintAt);
      } catch {
        // not up yet
      }
    }
    if (!painted) throw new Error(name + ' never painted');
    await sleep(idleMs);
    return { firstPaintMs: painted - started, pssKiB: pssKiB(child.pid) };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    rmSync(root, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { app: [], bare: [] };
for (let i = 0; i < rounds; i++) {
  // Alternate the order so neither side always runs on a warmer machine.
  const order = i % 2 ? ['bare', 'app'] : ['app', 'bare'];
  for (const which of order) {
    const exe = join(build, which === 'app' ? 'tovu-desktop' : 'tovu-bare-page');
    results[which].push(await measure(which, exe));
  }
}
const summary = {};
for (const which of ['app', 'bare']) {
  summary[which] = {
    firstPaintMs: median(results[which].map((r) => r.firstPaintMs)),
    pssMiB: median(results[which].map((r) => r.pssKiB)) / 1024,
  };
}
console.log(`rounds: ${rounds}, idle before the memory reading: ${idleMs} ms`);
console.log(`first paint   app ${Math.round(summary.app.firstPaintMs)} ms   bare ${Math.round(summary.bare.firstPaintMs)} ms   ratio ${(summary.app.firstPaintMs / summary.bare.firstPaintMs).toFixed(2)}`);
console.log(`idle memory   app ${summary.app.pssMiB.toFixed(1)} MiB   bare ${summary.bare.pssMiB.toFixed(1)} MiB   ratio ${(summary.app.pssMiB / summary.bare.pssMiB).toFixed(2)}`);
