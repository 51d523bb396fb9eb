// The projects home over a library of 20,000 projects: the newest shown while the rest arrive,
// search one out and open it from its card, come back, scroll to the bottom and open the oldest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { APP_VERSION, appEnv, launchApp, makeRoot, runToEnd } from '../lib/app.js';
import { hashOf, librarySql } from '../../bench/measure.mjs';

const COUNT = 20000;
// TOVU_SHOTS: a folder for pictures of the home while the list arrives and once it is whole.
const SHOTS = process.env.TOVU_SHOTS;
const card = (i) => `[data-testid="project-card"][data-hash="${hashOf(i)}"]`;

test('a library of 20,000 projects: the newest first, search, open, back, and the oldest at the bottom', async (t) => {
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
  if (SHOTS) await page.screenshot({ path: join(SHOTS, 'home-arriving.png') });
  // The rest arrives; the line saying so goes once the list is whole.
  const arriving = page.locator('[data-testid="home-arriving"]');
  await arriving.waitFor({ state: 'detached', timeout: 60000 });
  if (SHOTS) await page.screenshot({ path: join(SHOTS, 'home-settled.png') });
  // Only what is on screen, and a little around it, is drawn.
  assert.ok((await page.locator('[data-testid="project-card"]').count()) < 200);

  const search = page.getByRole('searchbox', { name: 'Search projects' });
  await search.pressSequentially('t-14242.mp4');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 1, null, { timeout: 10000 });
  assert.equal(await search.inputValue(), 't-14242.mp4');
  assert.match(await page.getByTestId('search-count').textContent(), /^1 of 20,?000$/);
  await page.locator(`${card(14242)} button[aria-label^="Open"]`).click();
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
