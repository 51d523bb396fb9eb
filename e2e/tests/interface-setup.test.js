// The whole first journey in the real window with the stand-in engine: a generated video
// dropped on the window opens on Set up, its growing preview plays while the proxy is still
// written, a highlight is set up in the sentence and started, the progress panel moves
// through the stages, and the project lands on Keep with the highlight made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeVideo, hasCommands } from '../lib/app.js';

const NEEDED = ['probe_video', 'run_pipeline', 'prepare_media', 'media', 'growing_preview', 'timeline', 'library'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('drop a video, set up a highlight, follow its progress and land on the result', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_PROXY_REALTIME: '1', TOVU_STANDIN_DELAY_MS: '150' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'lake day.mp4');
  makeVideo(video, 40); // long enough for the shortest highlight length, 30 seconds

  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');
  await assert.doesNotReject(sentence.waitFor());
  assert.match(await page.getByTestId('setup-meta').innerText(), /^40\.0s · 320 × 180 · Stays on this computer/);

  // The growing preview plays before the proxy is complete.
  await page.getByTestId('preview-video').click();
  const mediaDir = () => join(dirs.work, 'media', readdirSync(join(dirs.work, 'media'))[0] ?? '');
  let playedEarly = false;
  for (const until = Date.now() + 30000; Date.now() < until && !playedEarly; ) {
    const state = await page.evaluate(() => {
      const v = document.querySelector('[data-testid="setup-video"]');
      return v ? { growing: v.dataset.growing, time: v.currentTime, ready: v.readyState } : null;
    });
    const dir = mediaDir();
    const partial = existsSync(join(dir, 'proxy.part.mp4')) && !existsSync(join(dir, 'proxy.mp4'));
    if (state && state.growing === 'true' && state.time > 0.5 && partial) playedEarly = true;
    else await page.waitForTimeout(100);
  }
  await page.screenshot({ path: join(shots, 'setup-growing-preview.png') });
  assert.ok(playedEarly, 'the growing preview played while proxy.part.mp4 was still being written\n' + app.log());

  // The video's own previews being made hold nothing up: Start is there at once.
  assert.equal(await page.getByTestId('setup-start').isDisabled(), false);
  assert.equal(await page.getByTestId('setup-hint').innerText(), 'Every underlined word is a choice. Click one to change it.');

  // Played up to the edge of what is written, it waits there while the file grows (as on a busy
  // machine); the finished proxy taking over plays on from where it was, not from the start.
  // Whether it was waiting at the edge right when the proxy took over depends on the machine:
  // the page notes it at that moment, with the last time the growing preview reached.
  await page.evaluate(() => {
    const v = document.querySelector('[data-testid="setup-video"]');
    const growing = () => v.dataset.growing === 'true';
    const seen = (window.tovuGrowingEnd = { waited: false, waiting: false, time: v.currentTime, tookOver: null });
    // Held up for more of the file; with no seek on its way, it played up to the end of what has arrived.
    v.addEventListener('waiting', () => growing() && Object.assign(seen, { waiting: true, waited: seen.waited || !v.seeking }));
    v.addEventListener('playing', () => growing() && (seen.waiting = false));
    v.addEventListener('timeupdate', () => growing() && (seen.time = v.currentTime));
    new MutationObserver((_records, observer) => {
      if (growing()) return;
      seen.tookOver = { waiting: seen.waiting, time: seen.time };
      observer.disconnect();
    }).observe(v, { attributeFilter: ['data-growing'] });
    const edge = v.buffered.length ? v.buffered.end(v.buffered.length - 1) : 2;
    v.currentTime = Math.max(0, edge - 0.3);
  });
  const look = () => page.evaluate(() => {
    const v = document.querySelector('[data-testid="setup-video"]');
    return v ? { growing: v.dataset.growing, time: v.currentTime, paused: v.paused, ready: v.readyState } : null;
  });
  const growingEnd = () => page.evaluate(() => window.tovuGrowingEnd);
  let end = null;
  for (const until = Date.now() + 90000; Date.now() < until && !end?.tookOver; await page.waitForTimeout(100)) end = await growingEnd();
  assert.ok(end?.tookOver, 'the growing preview played until the proxy took over\n' + app.log());
  const before = end.tookOver.time;
  const how = end.tookOver.waiting ? 'waiting at the written edge' : 'playing';
  t.diagnostic(`growing until ${before}s, ${how} when the proxy took over${end.waited ? ', having waited at the written edge' : ''}`);
  let after = null;
  for (const until = Date.now() + 30000; Date.now() < until; await page.waitForTimeout(100)) {
    after = await look();
    if (after && after.growing === 'false' && !after.paused && after.time > before + 0.5) break;
  }
  await page.screenshot({ path: join(shots, 'setup-proxy-took-over.png') });
  assert.ok(after && after.growing === 'false', 'the proxy took over while playing\n' + app.log());
  assert.ok(!after.paused && after.time > before + 0.5, `the proxy played on from ${before}s, where the growing preview was ${how}, not from the start: at ${after.time}s, paused ${after.paused}`);
  assert.doesNotMatch(await page.getByTestId('preview-video').innerText(), / 0:00 \//);
  await page.getByTestId('preview-video').click();

  // A highlight only: clips off, 30 seconds long.
  await sentence.locator('[data-word="clips"]').click();
  const clipsPanel = page.getByRole('region', { name: 'Clips to post' });
  if ((await clipsPanel.getByRole('button', { name: 'No', exact: true }).getAttribute('aria-pressed')) !== 'true') {
    await clipsPanel.getByRole('button', { name: 'No', exact: true }).click();
  }
  await sentence.locator('[data-word="cut"]').click();
  const cutPanel = page.getByRole('region', { name: 'The highlight' });
  await cutPanel.getByRole('button', { name: 'Yes' }).click();
  await cutPanel.getByRole('button', { name: '30s', exact: true }).click();
  await sentence.locator('[data-word="cut"]').click();
  assert.match(await sentence.innerText(), /AND MAKE CLIPS, A 30S HIGHLIGHT AND 12 STILLS\.$/i);
  await page.screenshot({ path: join(shots, 'setup-sentence.png') });

  // What was shaped is the video's: a look at the projects home and the video dropped again finds it as it was left.
  const shaped = await sentence.innerText();
  await page.locator('button[data-place="projects"]').click();
  await page.getByText('Drop a video').first().waitFor({ timeout: 20000 });
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  await sentence.waitFor();
  assert.equal(await sentence.innerText(), shaped);
  await page.screenshot({ path: join(shots, 'setup-sentence-after-home.png') });

  const start = page.getByTestId('setup-start');
  assert.equal(await page.getByTestId('setup-hint').innerText(), 'Every underlined word is a choice. Click one to change it.');
  assert.equal(await start.innerText(), 'Find the moments');
  await start.click();

  // The progress panel moves through the stages.
  const seen = [];
  let shot = false;
  for (const until = Date.now() + 120000; ; ) {
    const live = await page.evaluate(() => {
      const panel = document.querySelector('[data-widget="work-progress"]');
      if (!panel) return null;
      return panel.querySelector('[data-state="live"]')?.textContent ?? 'waiting';
    });
    if (live === null && seen.length) break;
    if (live && seen[seen.length - 1] !== live) seen.push(live);
    if (live === 'Choosing moments' && !shot) {
      await page.screenshot({ path: join(shots, 'setup-progress.png') });
      shot = true;
    }
    assert.ok(Date.now() < until, 'the run did not end in time: ' + seen.join(' | ') + '\n' + app.log());
    await page.waitForTimeout(40);
  }
  t.diagnostic(seen.join(' | '));
  for (const step of ['Watching', 'Choosing moments', 'Making the highlight']) assert.ok(seen.includes(step), 'steps ' + seen.join(', '));

  // Landed: Keep with the highlight made at the length asked for.
  await page.locator('[data-face="keep"]').waitFor();
  await page.waitForFunction(() => /30s/.test(document.querySelector('[data-tab="cut"]')?.textContent ?? ''), null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'setup-landed.png') });
  const tabs = await page.locator('[role="tab"]').allInnerTexts();
  assert.equal(tabs[0].replace(/\s+/g, ' ').trim(), 'Highlight 30s');
});
