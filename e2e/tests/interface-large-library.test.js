// The projects home over a library of 5,000 projects: search one out and open it from its
// card, come back, scroll to the bottom and open the oldest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { APP_VERSION, appEnv, launchApp, makeRoot, runToEnd } from '../lib/app.js';
import { hashOf, librarySql } from '../../bench/measure.mjs';

const COUNT = 5000;
const card = (i) => `[data-testid="project-card"][data-hash="${hashOf(i)}"]`;

test('a library of 5,000 projects: search, open, back, and the oldest at the bottom', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const schema = readFileSync(new URL('../../engine/schema.sql', import.meta.url), 'utf8');
  execFileSync('sqlite3', [join(dirs.work, 'tovu.db')], { input: schema + '\n' + librarySql(COUNT) });
  const set = await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: APP_VERSION })]);
  assert.equal(set.code, 0, set.out);

  const app = await launchApp(dirs);
  const { page } = app;
  await page.setViewportSize({ width: 1280, height: 860 }).catch(() => undefined);
  await page.locator(card(COUNT - 1)).waitFor({ timeout: 30000 });
  // Only what is on screen, and a little around it, is drawn.
  assert.ok((await page.locator('[data-testid="project-card"]').count()) < 200);

  const search = page.getByRole('searchbox', { name: 'Search projects' });
  await search.pressSequentially('t-4242.mp4');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 1, null, { timeout: 10000 });
  assert.equal(await search.inputValue(), 't-4242.mp4');
  await page.locator(`${card(4242)} button[aria-label^="Open"]`).click();
  await page.locator('[data-screen="projects"]').waitFor({ state: 'detached', timeout: 15000 });

  await page.getByRole('button', { name: 'Tovu', exact: true }).click();
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  const clear = page.getByRole('button', { name: 'Clear the search' });
  if (await clear.count()) await clear.click();
  await page.locator(card(COUNT - 1)).waitFor({ timeout: 15000 });

  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.locator(card(1)).waitFor({ timeout: 10000 });
  assert.ok((await page.locator('[data-testid="project-card"]').count()) < 200);
  await page.locator(`${card(1)} button[aria-label^="Open"]`).click();
  await page.locator('[data-screen="projects"]').waitFor({ state: 'detached', timeout: 15000 });
});
