// The settings pages New projects and Style kit in the real window: Quality changed twice
// quickly, a highlight length and a typed lead length kept after the sheet is reopened; a
// track hidden from the Sound tab and the user's own track added through the open dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchOnProjects, testDesktopExe, until } from '../lib/app.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

const tone = (path, frequency) =>
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=3`, '-y', path]);

function storedSettings(work) {
  try {
    return JSON.parse(readFileSync(join(work, 'settings.json'), 'utf8'));
  } catch {
    return null;
  }
}

/** Opens the sheet from the bar and goes to New projects. */
async function openNewProjects(page) {
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('dialog', { name: 'Settings' }).locator('button[title^="New projects · "]').click();
}

test('New projects keeps its choices; Style kit hides a track and adds the user\'s own', async (t) => {
  mkdirSync(shots, { recursive: true });
  const tunes = mkdtempSync(join(tmpdir(), 'tovu-tune-'));
  t.after(() => rmSync(tunes, { recursive: true, force: true }));
  const tune = join(tunes, 'own tune.wav');
  tone(tune, 330);
  const app = await launchOnProjects(t, { TOVU_TEST_OPEN_ANSWER: tune }, { exe: testDesktopExe });
  const { page, dirs } = app;
  await page.setViewportSize({ width: 1280, height: 900 }).catch(() => undefined);

  const sheet = page.getByRole('dialog', { name: 'Settings' });
  const choice = (group, name) => sheet.getByRole('group', { name: group, exact: true }).getByRole('button', { name, exact: true });

  // New projects, its Highlights block opened.
  await openNewProjects(page);
  await sheet.getByTestId('new-projects-page').waitFor({ timeout: 10000 });
  const highlights = sheet.getByRole('button', { name: /^Highlights/ });
  if ((await highlights.getAttribute('aria-expanded')) !== 'true') await highlights.click();
  assert.equal(await highlights.getAttribute('aria-expanded'), 'true');
  const lead = sheet.getByLabel('Extra time before, another length');
  await lead.fill('6');
  await lead.press('Enter');
  await lead.fill('0.7s');
  await lead.press('Enter');
  await choice('Extra time before', '0.7s').waitFor();
  assert.equal(await choice('Extra time before', '0.7s').getAttribute('aria-pressed'), 'true');
  await sheet.getByRole('button', { name: /^Quality and sound/ }).click();
  await choice('Quality', 'Smaller file').click();
  await choice('Quality', 'Best').click();
  await choice('Highlight length', '3m').click();
  const saved = await until(() => {
    const s = storedSettings(dirs.work);
    return s?.advanced?.quality === 'best' && s?.advanced?.lead_in === 0.7 && s?.default_length === '3m' ? s : null;
  });
  assert.ok(saved, 'the settings file holds Best, 0.7s and 3m: ' + JSON.stringify(storedSettings(dirs.work)));
  assert.equal(await choice('Quality', 'Best').getAttribute('aria-pressed'), 'true');
  await page.screenshot({ path: join(shots, 'settings-new-projects.png') });

  // Closed and opened again, the page shows what was kept.
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached', timeout: 5000 });
  await openNewProjects(page);
  await sheet.getByTestId('new-projects-page').waitFor();
  assert.equal(await choice('Highlight length', '3m').getAttribute('aria-pressed'), 'true');
  const output = sheet.locator('[data-block="output"]');
  assert.match(await output.innerText(), /Best quality · as recorded · for clips and highlights/);
  await sheet.getByRole('button', { name: /^Highlights/ }).click();
  assert.equal(await choice('Extra time before', '0.7s').getAttribute('aria-pressed'), 'true');
  await page.screenshot({ path: join(shots, 'settings-new-projects-kept.png') });
  for (const block of ['What Tovu looks for', 'Clips']) {
    await sheet.locator('button[aria-expanded]').filter({ hasText: block }).first().click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shots, `settings-new-projects-${block.split(' ').pop().toLowerCase()}.png`) });
  }

  // Style kit: two tracks of the user's are there; one is hidden, a third added.
  const music = join(dirs.work, 'music');
  mkdirSync(music, { recursive: true });
  tone(join(music, 'Birdsong.wav'), 880);
  tone(join(music, 'Drums.wav'), 220);
  await sheet.locator('button[title^="Style kit · "]').click();
  const kit = sheet.getByTestId('style-kit-page');
  await kit.waitFor();
  const offered = kit.getByTestId('offered');
  await offered.filter({ hasText: '2 of 2 offered in the Sound tab.' }).waitFor();
  await kit.getByRole('button', { name: 'Hide Birdsong from the Sound tab' }).click();
  await offered.filter({ hasText: '1 of 2 offered in the Sound tab.' }).waitFor();
  await kit.getByRole('button', { name: 'Show them all', exact: false }).waitFor();
  await kit.getByRole('button', { name: 'Add your own track' }).click();
  await offered.filter({ hasText: '2 of 3 offered in the Sound tab.' }).waitFor({ timeout: 10000 });
  await kit.getByRole('button', { name: 'Remove own tune' }).waitFor();
  assert.ok(readdirSync(music).some((f) => f.startsWith('own tune')), 'Tovu keeps its own copy of the track');
  assert.ok(existsSync(tune), 'the user\'s file is not touched');
  const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('tovu-editor-prefs') || '{}'));
  assert.deepEqual(prefs.musicHidden, ['mine/Birdsong.wav']);
  await page.screenshot({ path: join(shots, 'settings-style-kit.png') });
});
