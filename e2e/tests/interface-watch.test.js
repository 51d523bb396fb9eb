// The watch folder across starts: a highlight the loop had begun when Tovu was closed is made
// at the next start, and a watched folder deleted from the home drive is said to be gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { APP_VERSION, callOk, hasCommands, launchApp, makeRoot, watchedVideo } from '../lib/app.js';

const madeVideos = (dirs) => readdirSync(dirs.out, { recursive: true }).filter((f) => String(f).endsWith('.mp4'));

test('a watched video whose highlight Tovu was closed in the middle of is made at the next start', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  if (!(await hasCommands(t, ['watch_unfinished', 'run_pipeline']))) return;
  await watchedVideo(dirs);

  // The first start takes the video and is closed while its highlight is being made.
  const first = await launchApp(dirs, { TOVU_STANDIN_HANG: 'process@analyse' });
  await first.page.locator('[data-indicator="run"]').waitFor({ timeout: 60000 });
  await first.stop();
  assert.deepEqual(madeVideos(dirs), []);

  // The next start makes it, and its card shows.
  const next = await launchApp(dirs);
  t.after(() => next.stop());
  await next.page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  const until = Date.now() + 120_000;
  while (madeVideos(dirs).length === 0) {
    assert.ok(Date.now() < until, 'no highlight made at the next start\n' + next.log());
    await new Promise((r) => setTimeout(r, 200));
  }
  await next.page.getByText('trip', { exact: false }).first().waitFor({ timeout: 30000 });
  // Finished with: nothing is left to take again.
  await next.page.waitForFunction(() => !document.querySelector('[data-indicator="run"]'), null, { timeout: 60000 });
  assert.equal((await callOk(dirs, 'watch_unfinished', {})).trim(), '[]');
});

test('a watched folder deleted from the home drive says so in Settings and offers to choose it again', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  if (!(await hasCommands(t, ['watch_unfinished']))) return;
  const folder = join(dirs.home, 'Videos', 'Incoming');
  mkdirSync(folder, { recursive: true });
  await callOk(dirs, 'set_preferences', { onboarded: true, seenVersion: APP_VERSION });
  await callOk(dirs, 'set_watch_folder', { folder });
  rmSync(folder, { recursive: true });

  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const { page } = app;
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  await sheet.waitFor({ timeout: 10000 });
  await sheet.locator('button[title^="General"]').click();
  await sheet.getByText("This folder isn't there any more: it was renamed, moved or deleted. Choose it again to go on watching.").waitFor({ timeout: 10000 });
  await sheet.getByRole('button', { name: 'Choose again' }).waitFor();
  assert.equal(await sheet.getByText('Not connected right now').count(), 0);
  if (process.env.TOVU_SCREENSHOT) await page.screenshot({ path: process.env.TOVU_SCREENSHOT });
});
