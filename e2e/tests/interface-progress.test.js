// A highlight run of the stand-in engine, started by the watch loop, drives the run
// indicator in the top bar through the progress model.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { appEnv, launchApp, makeRoot, runToEnd, watchedVideo } from '../lib/app.js';

// The progress model's steps: Watching 14, Choosing moments 4, Making the highlight 1,
// Pulling stills 2 (of 21); the bar shows the overall share as a whole percent.
const STEP_START = { probe: 0, analyse: 0, candidates: 14, rank: 14, select: 14, assemble: 18, stills: 19 };
const STEP_END = { probe: 14, analyse: 14, candidates: 18, rank: 18, select: 18, assemble: 19, stills: 21 };

// The commands this needs of the native side, besides the watch folder's.
const NEEDED = ['probe_video', 'run_pipeline'];

test('the watch loop makes a highlight and the bar follows its progress', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  for (const command of NEEDED) {
    const probe = await runToEnd(appEnv(dirs), ['call', command, '{}']);
    if (probe.out.includes('has no command named')) {
      t.skip(`this build has no ${command} yet`);
      return;
    }
  }
  await watchedVideo(dirs);

  const app = await launchApp(dirs, { TOVU_STANDIN_DELAY_MS: '120' });
  t.after(() => app.stop());
  const { page } = app;
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });

  // Sample the run indicator until the run has come and gone.
  const seen = [];
  const end = Date.now() + 120_000;
  let appeared = false;
  for (;;) {
    const text = await page.evaluate(() => document.querySelector('[data-indicator="run"]')?.textContent ?? null);
    if (text) {
      appeared = true;
      if (seen[seen.length - 1] !== text) seen.push(text);
    } else if (appeared) {
      break;
    }
    assert.ok(Date.now() < end, 'the run did not come and go in time: ' + seen.join(' | ') + '\n' + app.log());
    await page.waitForTimeout(40);
  }

  t.diagnostic(seen.join(' | '));
  const samples = seen.map((text) => {
    const match = /^(\w+) (\d+)% (\d+:\d\d) · (.+)$/.exec(text);
    assert.ok(match, 'indicator text ' + text);
    return { stage: match[1], percent: Number(match[2]), file: match[4] };
  });
  assert.ok(samples.every((s) => s.file === 'trip.mp4'));
  const stages = samples.map((s) => s.stage).filter((s, i, all) => s !== all[i - 1]);
  for (const stage of ['analyse', 'candidates', 'assemble']) assert.ok(stages.includes(stage), 'stages ' + stages.join(', '));
  for (let i = 1; i < samples.length; i++) {
    assert.ok(samples[i].percent >= samples[i - 1].percent, 'the overall share never goes back: ' + seen.join(' | '));
  }
  for (const s of samples) {
    if (!(s.stage in STEP_START)) continue;
    const low = Math.floor((STEP_START[s.stage] / 21) * 100);
    const high = Math.ceil((STEP_END[s.stage] / 21) * 100);
    assert.ok(s.percent >= low && s.percent <= high, `${s.stage} at ${s.percent}% lies in ${low}..${high}`);
  }
  // The engine made the highlight into the output folder.
  const made = readdirSync(dirs.out, { recursive: true }).filter((f) => String(f).endsWith('.mp4'));
  assert.ok(made.length >= 1, 'made files: ' + made.join(', '));
});
