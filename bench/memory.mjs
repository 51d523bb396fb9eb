// The window's memory in mixed use: the real window, driven over its debugging port, runs
// highlight runs with the stand-in engine while small commands come and go between them, as
// a user setting up, checking and browsing would. Prints the window process's resident memory
// (RSS) at the start and at the end, every minute between, and the growth per minute over the
// second half of the run (a leak climbs steadily; a warm-up does not).
//
//   node bench/memory.mjs [build folder]      (default build; ffmpeg at hand)
//
// BENCH_MINUTES sets the length (default 3; 60 for the hour-long run), BENCH_SMALL_CALLS the
// small commands between two looks at the clock (default 10).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { attach, freePort, freshEnv } from './measure.mjs';

const build = resolve(process.argv[2] || 'build');
const minutes = Number(process.env.BENCH_MINUTES || 3);
const smallCalls = Number(process.env.BENCH_SMALL_CALLS || 10);
const exe = join(build, 'tovu-desktop');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The resident memory of one process, in MiB.
function rssMiB(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
  return m ? Number(m[1]) / 1024 : NaN;
}

// A call through the page's own bridge; a refusal is an answer too.
const invoke = (page, command, args) =>
  page.evaluate(`window.__TOVU__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }))`);

async function main() {
  const root = mkdtempSync(join(tmpdir(), 'tovu-memory-'));
  const port = await freePort();
  const env = { ...freshEnv(root), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, TOVU_STANDIN_DELAY_MS: '0' };
  // glibc's allocator settings, passed on so that their effect can be measured.
  for (const name of ['MALLOC_ARENA_MAX', 'MALLOC_TRIM_THRESHOLD_']) if (process.env[name]) env[name] = process.env[name];
  const version = execFileSync(exe, ['--version'], { env, encoding: 'utf8' }).trim().split(' ').pop();
  execFileSync(exe, ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: version })], { env, stdio: 'ignore' });
  const video = join(root, 'river day.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=12',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=12', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', video]);

  const child = spawn(exe, [], { env, stdio: 'ignore' });
  let page;
  try {
    page = await attach(port);
    await page.evaluate(`new Promise((r) => { const t = setInterval(() => { if (document.querySelector('[data-screen="projects"]')) { clearInterval(t); r(true); } }, 100); })`);
    const probe = await invoke(page, 'probe_video', { path: video });
    if (!probe.ok) throw new Error('probe_video: ' + probe.e);
    const fileHash = probe.v?.file_hash ?? probe.v?.fileHash ?? null;
    if (!fileHash) throw new Error('probe_video gave no file hash: ' + JSON.stringify(probe.v));
    const small = [
      ['settings', {}],
      ['library', {}],
      ['health', {}],
      ['probe_video', { path: video }],
      ['timeline', { fileHash }],
      ['results', { fileHash }],
      ['cuts_made', {}],
      ['clips', { fileHash }],
      ['no_such_command', {}],
      ['timeline', { fileHash: '../x' }],
    ];
    const run = { paths: [video], duration: '60s', preset: 'action', stills: 2, useApi: false, fast: true, fileHash };

    // A first round warms caches and the page's screens; the count starts after it.
    await invoke(page, 'run_pipeline', run);
    for (const [c, a] of small) await invoke(page, c, a);
    await sleep(3000);
    const start = rssMiB(child.pid);
    const began = Date.now();
    const samples = [[0, start]];
    let runs = 0;
    let calls = 0;
    console.log(`start: ${start.toFixed(1)} MiB (window process ${child.pid}), ${minutes} min of mixed use`);
    // Runs back to back; small commands keep coming while each runs, as the page's own
    // polling and a user's browsing do.
    let running = null;
    let failure = null;
    const nextRun = () => {
      running = invoke(page, 'run_pipeline', run).then((outcome) => {
        if (!outcome.ok) failure = new Error('run_pipeline: ' + outcome.e);
        runs++;
        running = null;
      });
    };
    while (Date.now() - began < minutes * 60000) {
      if (failure) throw failure;
      if (!running) nextRun();
      for (let i = 0; i < smallCalls; i++, calls++) await invoke(page, ...small[calls % small.length]);
      await sleep(250);
      const at = (Date.now() - began) / 60000;
      if (Math.floor(at) > samples.length - 1) {
        samples.push([at, rssMiB(child.pid)]);
        console.log(`  ${at.toFixed(1)} min: ${samples.at(-1)[1].toFixed(1)} MiB after ${runs} runs, ${calls} small calls`);
      }
    }
    await running;
    await sleep(3000);
    const end = rssMiB(child.pid);
    samples.push([(Date.now() - began) / 60000, end]);
    const half = samples.filter(([t]) => t >= samples.at(-1)[0] / 2);
    const slope = half.length > 1 ? (half.at(-1)[1] - half[0][1]) / (half.at(-1)[0] - half[0][0]) : NaN;
    console.log(`end:   ${end.toFixed(1)} MiB after ${runs} runs and ${calls} small calls`);
    console.log(`growth: ${(end - start).toFixed(1)} MiB in all, ${slope.toFixed(2)} MiB a minute over the second half`);
  } finally {
    page?.close();
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    rmSync(root, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
