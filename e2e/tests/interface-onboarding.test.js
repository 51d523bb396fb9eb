// A first run in the real window with a fresh profile: the landing explains Tovu, the
// sentence of choices is walked to its review, and finishing lands on the projects home
// with the choices written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeRoot, runToEnd, appEnv } from '../lib/app.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('a first run goes through onboarding to the projects home', async (t) => {
  mkdirSync(shots, { recursive: true });
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs);
  t.after(() => app.stop());
  const { page } = app;

  const welcome = page.getByRole('dialog', { name: 'Welcome to Tovu' });
  await welcome.waitFor({ timeout: 20000 });
  await page.screenshot({ path: join(shots, 'onboarding-welcome.png') });
  await welcome.getByRole('button', { name: 'Set up Tovu' }).click();
  await page.locator('[data-landing]').waitFor({ state: 'detached' });

  const sentence = page.getByTestId('sentence');
  const choices = page.locator('[data-step]');
  const choose = async (name) => {
    await choices.getByRole('button', { name, exact: true }).click();
    assert.equal(await choices.getByRole('button', { name, exact: true }).getAttribute('aria-pressed'), 'true');
  };
  const stepLine = () => page.getByText(/^Welcome to Tovu\./).innerText();
  await choose('Clips and a highlight');
  await page.getByRole('button', { name: 'Next' }).click();
  await choose('Podcasts');
  // Next pressed with the mouse keeps the focus; Enter then moves one step, not two.
  await page.getByRole('button', { name: 'Next' }).click();
  assert.match(await stepLine(), / 3 of 8,/);
  await page.keyboard.press('Enter');
  assert.match(await stepLine(), / 4 of 8,/);
  await page.keyboard.press('ArrowLeft');
  assert.match(await stepLine(), / 3 of 8,/);
  await choose('Under 60s');
  await page.getByRole('button', { name: 'Next' }).click();
  await choose('Word pop');
  await page.screenshot({ path: join(shots, 'onboarding-captions.png') });
  await page.getByRole('button', { name: 'Next' }).click();
  await choose('1m');
  await page.getByRole('button', { name: 'Next' }).click();
  await choose('6 stills');
  await page.getByRole('button', { name: 'Next' }).click();

  assert.equal(await choices.getByRole('button', { name: 'No folder' }).getAttribute('aria-pressed'), 'true');
  await page.getByRole('button', { name: 'Next' }).click();
  await choose('On this computer only');
  await page.getByRole('button', { name: 'Review' }).click();
  assert.equal(
    await sentence.innerText(),
    'MAKE CLIPS AND A HIGHLIGHT FROM MY PODCASTS. CLIPS RUN UNDER 60 SECONDS WITH WORD POP CAPTIONS. ' +
      'THE HIGHLIGHT RUNS 1M WITH 6 STILLS. MOMENTS ARE PICKED ON THIS COMPUTER ONLY.',
  );
  await page.getByRole('button', { name: 'Not watching a folder for new videos' }).waitFor();
  await page.screenshot({ path: join(shots, 'onboarding-review.png') });

  await page.getByRole('button', { name: 'Start using Tovu' }).click();
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  await page.screenshot({ path: join(shots, 'onboarding-done.png') });

  const settings = JSON.parse((await runToEnd(appEnv(dirs), ['call', 'settings', '{}'])).out);
  assert.equal(settings.onboarded, true);
  assert.equal(settings.default_length, '60s');
  assert.equal(settings.default_stills, 6);
  assert.equal(settings.clip_style.captions, 'pop');
  assert.equal(settings.clip_style.length, '60s');
  const version = JSON.parse(readFileSync(new URL('../../contract/tovu.json', import.meta.url))).version;
  assert.equal(settings.seen_version, version);

  // The next start plays the short landing over the projects home and lands on the drop tile.
  await app.stop();
  const again = await launchApp(dirs);
  t.after(() => again.stop());
  const landing = again.page.locator('[data-landing="return"]');
  await landing.waitFor({ timeout: 20000 });
  // Once it has landed, the drop tile shows the landing's samples for a moment.
  await again.page.evaluate(() => {
    window.landedSeen = false;
    new MutationObserver(() => {
      if (document.querySelector('[data-testid="drop-pictures"] img[src*="/onboarding/"]')) window.landedSeen = true;
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
  await again.page.waitForFunction(() => document.querySelector('[data-landing]')?.dataset.phase === '3');
  await again.page.screenshot({ path: join(shots, 'landing-return.png') });
  await landing.waitFor({ state: 'detached', timeout: 10000 });
  assert.equal(await again.page.evaluate(() => window.landedSeen), true);
});
