// What was made, in the real window with the stand-in engine: after a highlight run of a
// generated video, Made shows the highlight and its stills, the run is rated, the
// highlight renamed (its file with it), and the stills paged through in the viewer; a project
// that can no longer be read does not open from the library.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeHighlight, makeVideo, hasCommands } from '../lib/app.js';

const NEEDED = ['probe_video', 'prepare_media', 'run_pipeline', 'results', 'cuts_made', 'rate_run', 'rename_cut', 'reveal'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('after a highlight run: open what was made, rate the run, rename it and page through its stills', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '10' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'lake day.mp4');
  makeVideo(video, 40);

  // A highlight and stills, no clips.
  await dropOnWindow(page, [video]);
  await makeHighlight(page);

  // Made: the highlight and its stills.
  await page.locator('[data-step="made"]').click();
  const heading = page.getByTestId('made-heading');
  await page.waitForFunction(() => /^Made \d+$/.test(document.querySelector('[data-testid="made-heading"]')?.textContent ?? ''), null, { timeout: 20000 });
  const highlight = page.locator('[data-tile^="cut:"]');
  const stills = page.locator('[data-tile^="stills:"]');
  assert.equal(await highlight.count(), 1, await heading.innerText());
  assert.equal(await stills.count(), 1);
  assert.equal(await highlight.locator('figcaption > span').first().innerText(), 'Highlight');
  assert.match(await highlight.getByTestId('tile-meta').innerText(), /^0:\d\d · Rename · Edit$/);
  const stillsName = await stills.locator('figcaption > span').first().innerText();
  const stillCount = Number(stillsName.match(/^(\d+) stills?$/)?.[1] ?? 0);
  assert.ok(stillCount >= 2, 'the run kept stills: ' + stillsName);
  // Posters are pictures the page could load.
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[data-tile] img')).every((i) => i.complete && i.naturalWidth > 0), null, { timeout: 10000 });
  await page.screenshot({ path: join(shots, 'made.png') });

  // Rate the run: four bars, then a reason on the good side.
  await page.getByRole('button', { name: 'How did Tovu do?' }).click();
  await page.getByRole('radio', { name: '4 out of 5: Mostly right' }).click();
  await page.getByText('Thanks. Saved on this computer.').waitFor();
  await page.getByRole('button', { name: 'Right length' }).click();
  await page.waitForFunction(() => document.querySelector('button[aria-pressed="true"]')?.textContent === 'Right length');
  await page.screenshot({ path: join(shots, 'made-rating.png') });
  await page.keyboard.press('Escape');
  await page.getByRole('radiogroup').waitFor({ state: 'detached' });

  // Rename the highlight: the file takes the new name.
  await highlight.getByRole('button', { name: 'Rename' }).click();
  const nameField = page.getByRole('textbox', { name: "The highlight's name" });
  await nameField.fill('Lake highlights');
  await nameField.press('Enter');
  await page.waitForFunction(() => document.querySelector('[data-tile^="cut:"] figcaption > span')?.textContent === 'Lake highlights', null, { timeout: 20000 });
  const made = readdirSync(dirs.out, { recursive: true }).map(String);
  assert.ok(made.some((f) => /(^|\/)Lake highlights\.mp4$/.test(f)), 'made files: ' + made.join(', '));

  // The stored rating comes back when Made is opened again.
  await page.locator('[data-step="keep"]').click();
  await page.locator('[data-face="keep"]').waitFor();
  await page.locator('[data-step="made"]').click();
  await page.getByRole('button', { name: 'Mostly right' }).waitFor({ timeout: 20000 });

  // The renamed highlight plays in the viewer.
  await page.getByRole('button', { name: 'Play Lake highlights' }).click();
  const viewer = page.getByRole('dialog', { name: 'Cut: Lake highlights' });
  await viewer.waitFor();
  await page.waitForFunction(() => (document.querySelector('[data-widget="library-viewer"] video')?.currentTime ?? 0) > 0.3, null, { timeout: 20000 });
  assert.match(await viewer.getByTestId('viewer-details').innerText(), /^Length\s+0:\d\d\s+Made\s+Today, \d{1,2}:\d\d\s[ap]m\s+Project\s+lake day(\.mp4)?\s+From\s+lake day\.mp4$/);
  await page.screenshot({ path: join(shots, 'made-viewer-highlight.png') });

  // Escape in the player's full screen leaves full screen, and the viewer stays where it was.
  await page.evaluate(() => document.querySelector('[data-widget="library-viewer"] video').parentElement.requestFullscreen());
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 20000 });
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 20000 });
  assert.equal(await viewer.evaluate((el) => el.className.includes('opacity-0')), false, 'Escape in full screen closed the viewer too');
  await page.screenshot({ path: join(shots, 'made-viewer-after-full-screen.png') });

  // Its neighbour is the set of stills; page through it.
  await viewer.getByRole('button', { name: 'The next one' }).click();
  const stillsViewer = page.getByRole('dialog', { name: `Set of stills: ${stillsName}` });
  await stillsViewer.waitFor();
  await page.waitForFunction(() => {
    const img = document.querySelector('[data-widget="library-viewer"] img[alt^="Still 1 of"]');
    return img && img.complete && img.naturalWidth > 0;
  }, null, { timeout: 20000 });
  assert.equal(await stillsViewer.getByTestId('still-position').innerText(), `1 of ${stillCount}`);
  await page.keyboard.press('ArrowRight');
  await stillsViewer.getByRole('img', { name: `Still 2 of ${stillCount}` }).waitFor();
  await page.waitForFunction(() => {
    const img = document.querySelector('[data-widget="library-viewer"] img[alt^="Still 2 of"]');
    return img && img.complete && img.naturalWidth > 0;
  }, null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'made-viewer-stills.png') });
  await page.keyboard.press('Escape');
  await page.locator('[data-widget="library-viewer"]').waitFor({ state: 'detached' });

  // From the library, a project whose record cannot be read any more does not open: the
  // projects home says why.
  await page.getByRole('button', { name: 'Library', exact: true }).click();
  await page.locator('[data-screen="library"]').waitFor();
  await page.getByRole('button', { name: 'Play Lake highlights' }).click();
  await page.getByRole('dialog', { name: 'Cut: Lake highlights' }).waitFor();
  writeFileSync(join(dirs.work, 'tovu.db'), 'not a database, whatever it was');
  await page.getByRole('dialog').getByRole('button', { name: 'Open project' }).click();
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 20000 });
  assert.match(await page.getByTestId('home-error').innerText(), /^Tovu couldn't open that\. /);
  await page.screenshot({ path: join(shots, 'made-library-open-failed.png') });
});
