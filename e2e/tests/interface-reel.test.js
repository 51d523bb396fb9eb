// A reel of two videos in the real window with the stand-in engine: the videos dropped are
// arranged and opened as one reel; in its Set up a video taken out of the arrangement and then
// Cancel leave the reel as it was, "Use this order" changes it, and the highlight is made of
// both videos.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeHighlight, makeVideo, hasCommands } from '../lib/app.js';

const NEEDED = ['probe_video', 'media', 'reel_identity', 'reel', 'timeline', 'run_pipeline'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('arrange two videos as a reel; Cancel in its Set up leaves it, Use this order changes it', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '20' });
  const { page, dirs } = app;
  const first = join(dirs.root, 'morning.mp4');
  const second = join(dirs.root, 'evening.mp4');
  makeVideo(first, 30);
  makeVideo(second, 20);

  await dropOnWindow(page, [first, second]);
  const arrange = page.locator('[data-screen="arrange"]');
  await arrange.waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.querySelectorAll('[data-widget="arrange"] li').length === 2, null, { timeout: 20000 });
  await page.getByRole('button', { name: 'Open this reel' }).click();
  const meta = page.getByTestId('setup-meta');
  await meta.waitFor({ timeout: 20000 });
  assert.match(await meta.innerText(), /2 videos/);

  // Take a video out and move nothing else, then Cancel: the reel keeps both.
  await meta.getByRole('button', { name: 'Rearrange' }).click();
  const inline = page.locator('[data-widget="arrange"]');
  await inline.waitFor();
  // It opens where the user sees it: its rows and its buttons inside the window, not below it.
  await page.waitForFunction(() => {
    const inView = (el) => { const r = el?.getBoundingClientRect(); return !!r && r.top >= 0 && r.bottom <= window.innerHeight; };
    const shown = document.querySelector('[data-widget="arrange"]');
    const use = Array.from(shown?.querySelectorAll('button') ?? []).find((b) => b.textContent === 'Use this order');
    return inView(shown?.querySelector('li')) && inView(use);
  }, null, { timeout: 10000 });
  await page.screenshot({ path: join(shots, 'reel-rearrange-opened.png') });
  await inline.locator('li').filter({ hasText: 'morning' }).getByRole('button', { name: 'Remove from the reel' }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-widget="arrange"] li').length === 1);
  await page.screenshot({ path: join(shots, 'reel-rearranging.png') });
  await inline.getByRole('button', { name: 'Cancel' }).click();
  await inline.waitFor({ state: 'detached' });
  assert.match(await meta.innerText(), /2 videos/);
  await page.screenshot({ path: join(shots, 'reel-cancelled.png') });

  // Evening first, with "Use this order".
  await meta.getByRole('button', { name: 'Rearrange' }).click();
  await inline.waitFor();
  assert.equal(await inline.locator('li').count(), 2, 'rearranging again starts from the reel as it is');
  await inline.locator('li').filter({ hasText: 'evening' }).getByRole('button', { name: 'Move earlier' }).click();
  const reel = await page.locator('[data-project]').getAttribute('data-project');
  await inline.getByRole('button', { name: 'Use this order' }).click();
  // The reel in its new order is another project.
  await page.waitForFunction((was) => { const open = document.querySelector('[data-project]')?.getAttribute('data-project'); return open && open !== was; }, reel, { timeout: 20000 });
  await page.waitForFunction(() => /2 videos/.test(document.querySelector('[data-testid="setup-meta"]')?.textContent ?? ''), null, { timeout: 20000 });
  await meta.getByRole('button', { name: 'Rearrange' }).click();
  await inline.waitFor();
  assert.deepEqual((await inline.locator('li').allInnerTexts()).map((row) => /evening|morning/.exec(row)?.[0]), ['evening', 'morning']);
  await inline.getByRole('button', { name: 'Cancel' }).click();
  await inline.waitFor({ state: 'detached' });

  // The highlight is made of both videos.
  await makeHighlight(page, '30s');
  await page.screenshot({ path: join(shots, 'reel-made.png') });
  assert.doesNotMatch(app.log(), /could not be made/);
});
