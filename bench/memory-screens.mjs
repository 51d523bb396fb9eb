// The window's memory when a user drives its screens: drop a video, set up a highlight,
// start it, watch the progress and the growing preview, land on Keep, go back to the
// projects home, and again, with the stand-in engine. Prints the resident memory of the
// window process and of the web engine's own processes at the start, every minute and at the
// end, and the window's growth per minute over the second half.
//
//   node bench/memory-screens.mjs [build folder]     (ffmpeg at hand; e2e's packages installed)
//
// BENCH_MINUTES sets the length (default 5). BENCH_ROUNDS=reopen makes three highlights, then
// opens them again and again from their cards, so that nothing new is made.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] || 'build');
process.env.TOVU_DESKTOP = join(build, 'tovu-desktop');
const { APP_VERSION, appEnv, dropOnWindow, launchApp, makeHighlight, makeRoot, runToEnd } = await import(
  '../e2e/lib/app.js'
);

const minutes = Number(process.env.BENCH_MINUTES || 5);

function rssMiB(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// Every process below `pid` (the web engine's renderer, GPU and utility processes).
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => (children.get(p) || []).forEach((c) => (out.push(c), walk(c)));
  walk(pid);
  return out;
}

let cdp = null;
// The page's own counts: its script heap, DOM nodes, listeners and media elements.
async function pageCounts(page) {
  cdp ??= await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage').catch(() => undefined);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
  const media = await page.evaluate(() => document.querySelectorAll('video, audio, img').length);
  return `heap ${(m.JSHeapUsedSize / 1048576).toFixed(1)} MiB, ${m.Nodes} nodes, ${m.JSEventListeners} listeners, ${m.Documents} documents, ${media} media elements`;
}
const sample = async (pid, page) => ({ window: rssMiB(pid), engine: descendants(pid).reduce((s, p) => s + rssMiB(p), 0), page: await pageCounts(page) });
const show = (s) => `window ${s.window.toFixed(1)} MiB, web engine ${s.engine.toFixed(1)} MiB (${s.page})`;

async function main() {
  const dirs = makeRoot();
  const set = await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: APP_VERSION })]);
  if (set.code !== 0) throw new Error('set_preferences failed: ' + set.out);
  const app = await launchApp(dirs, { TOVU_STANDIN_DELAY_MS: '0' });
  const { page, child } = app;
  let made = 0;
  const home = async () => {
    await page.locator('[data-place="projects"]').click();
    await page.locator('[data-face="keep"]').waitFor({ state: 'detached', timeout: 20000 });
    await page.locator('[data-screen="projects"]').waitFor({ timeout: 20000 });
    // The return landing plays over the home before it takes drops again.
    await page.waitForTimeout(2500);
  };
  const oneRound = async () => {
    // Each round's video is new (its own tone), so each drop makes a new project.
    const video = join(dirs.root, `day ${made}.mp4`);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=40',
      '-f', 'lavfi', '-i', `sine=frequency=${300 + made}:duration=40`,
      '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '25', '-c:a', 'aac', '-shortest', video]);
    await page.locator('[data-screen="projects"]').waitFor({ timeout: 20000 });
    await dropOnWindow(page, [video]);
    await makeHighlight(page, '30s');
    await home();
    made++;
  };
  // The same projects opened again and again: nothing new is made, so what grows is what the
  // screens keep.
  let opened = 0;
  const reopenRound = async () => {
    const cards = page.locator('[data-testid="project-card"] button[aria-label^="Open "]');
    await cards.nth(opened % (await cards.count())).click();
    await page.locator('[data-face="keep"]').waitFor({ timeout: 20000 });
    await page.waitForTimeout(1500);
    await home();
    opened++;
  };
  const reopening = process.env.BENCH_ROUNDS === 'reopen';
  try {
    await page.locator('[data-screen="projects"]').waitFor({ timeout: 20000 });
    // A first round warms the screens and caches; the count starts after it.
    await oneRound();
    const start = await sample(child.pid, page);
    const began = Date.now();
    const samples = [[0, start.window]];
    console.log(`start: ${show(start)}, ${minutes} min of highlights made through the screens`);
    if (reopening) for (let i = 0; i < 2; i++) await oneRound();
    while (Date.now() - began < minutes * 60000) {
      await (reopening ? reopenRound() : oneRound());
      const at = (Date.now() - began) / 60000;
      if (Math.floor(at) > samples.length - 1) {
        const s = await sample(child.pid, page);
        samples.push([at, s.window]);
        console.log(`  ${at.toFixed(1)} min: ${show(s)} after ${made} highlights, ${opened} openings`);
      }
    }
    await new Promise((r) => setTimeout(r, 3000));
    const end = await sample(child.pid, page);
    samples.push([(Date.now() - began) / 60000, end.window]);
    const half = samples.filter(([t]) => t >= samples.at(-1)[0] / 2);
    const slope = half.length > 1 ? (half.at(-1)[1] - half[0][1]) / (half.at(-1)[0] - half[0][0]) : NaN;
    console.log(`end:   ${show(end)} after ${made} highlights, ${opened} openings`);
    console.log(`growth of the window: ${(end.window - start.window).toFixed(1)} MiB in all, ${slope.toFixed(2)} MiB a minute over the second half`);
  } catch (e) {
    if (process.env.BENCH_SHOT) await page.screenshot({ path: process.env.BENCH_SHOT }).catch(() => undefined);
    throw e;
  } finally {
    await app.stop();
    dirs.remove();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
