// The interface's start in the real window: the health gate, the first screen, the places.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, launchOnProjects, makeRoot } from '../lib/app.js';

test('a first start passes the health gate to onboarding', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const { page } = app;

  await page.locator('[data-screen="onboarding"]').waitFor({ timeout: 15000 });
  assert.equal(await page.locator('[data-screen="health-gate"]').count(), 0);
  // The page asks to be shown once its first screen has painted.
  await page.waitForFunction(() => window.__TOVU__.builtin('window.is_visible'), null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mode), 'creator');
  // The stored-record migrations ran once at start, before anything read storage.
  assert.equal(await page.evaluate(() => localStorage.getItem('tovu-storage-level')), '3');
});

test('an onboarded user lands on Projects and moves between the places', async (t) => {
  const { page } = await launchOnProjects(t);
  const place = (name) => page.locator(`button[data-place="${name}"]`);
  assert.equal(await place('projects').getAttribute('aria-pressed'), 'true');
  assert.equal(await place('arrange').count(), 0);

  await place('library').click();
  await page.locator('[data-screen="library"]').waitFor();
  assert.equal(await place('library').getAttribute('aria-pressed'), 'true');

  await place('settings').click();
  const sheet = page.locator('[role="dialog"][aria-label="Settings"]');
  await sheet.waitFor();
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });

  await place('projects').click();
  await page.locator('[data-screen="projects"]').waitFor();
  assert.equal(await page.locator('[data-indicator]').count(), 0);
});
