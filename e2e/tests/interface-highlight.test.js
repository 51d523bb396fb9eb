// Changing a made highlight in the real window with the stand-in engine: a generated video
// is set up for a highlight and made, then on Keep's Highlight tab a scene is trimmed, one is
// replaced and the replace undone, a still is dropped, the highlight's look is changed and
// kept across a look at the stills, the highlight is made again in another shape, the run is rated on Made and its stills are opened in the viewer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { dropOnWindow, glides, launchOnProjects, makeHighlight, makeVideo, hasCommands, recordGlides, until } from '../lib/app.js';

const NEEDED = ['probe_video', 'run_pipeline', 'prepare_media', 'media', 'timeline', 'results', 'trim_in_cut', 'replace_in_cut', 'remove_still', 'recut', 'rate_run'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

const text = (page, id) => page.getByTestId(id).innerText();

test('trim a scene, replace one, undo, remake in another shape, rate the run and open its stills', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '20' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'river day.mp4');
  makeVideo(video, 60);

  // A highlight of 30 seconds, made.
  await dropOnWindow(page, [video]);
  await makeHighlight(page, '30s');

  // Keep's Highlight tab shows its scenes.
  await page.locator('[data-tab="cut"]').click();
  const heading = page.getByTestId('highlight-heading');
  await heading.waitFor({ timeout: 60000 });
  await page.waitForFunction(() => /^Highlight, [1-9]\d* scenes?$/.test(document.querySelector('[data-testid="highlight-heading"]')?.textContent ?? ''), null, { timeout: 30000 });
  t.diagnostic(await heading.innerText());
  assert.match(await page.getByTestId('make-button').innerText(), /^See Made →/);
  await page.waitForFunction(() => document.querySelector('[data-testid="scene-player"] video')?.readyState >= 2, null, { timeout: 60000 });
  await page.screenshot({ path: join(shots, 'highlight-opened.png') });

  // Trim the first scene one second longer.
  const meta = await text(page, 'scene-meta');
  const panel = page.getByTestId('scene-panel');
  await panel.getByRole('button', { name: '+1s' }).click();
  await page.getByTestId('undo').filter({ hasText: 'Undo trim' }).waitFor();
  await page.waitForFunction((before) => document.querySelector('[data-testid="scene-meta"]')?.textContent !== before, meta);
  assert.match(await text(page, 'scene-meta'), / · Trimmed$/);
  t.diagnostic(meta + ' → ' + (await text(page, 'scene-meta')));

  // Replace the second scene with Tovu's next best moment, then undo the replace.
  await page.keyboard.press('ArrowRight');
  const before = await text(page, 'scene-meta');
  const scenesBefore = await page.locator('[data-scene]').evaluateAll((els) => els.map((e) => e.getAttribute('data-scene')));
  await panel.getByRole('button', { name: 'Replace' }).click();
  await page.getByTestId('undo').filter({ hasText: 'Undo replace' }).waitFor();
  await page.waitForFunction((was) => JSON.stringify([...document.querySelectorAll('[data-scene]')].map((e) => e.dataset.scene)) !== was, JSON.stringify(scenesBefore));
  await page.screenshot({ path: join(shots, 'highlight-replaced.png') });
  await page.keyboard.press('Control+z');
  await page.getByTestId('undo').filter({ hasText: 'Undo trim' }).waitFor();
  await page.waitForFunction((was) => JSON.stringify([...document.querySelectorAll('[data-scene]')].map((e) => e.dataset.scene)) === was, JSON.stringify(scenesBefore));
  t.diagnostic(before + ' replaced and brought back');
  assert.match(await page.getByTestId('make-button').innerText(), /^Make the highlight/);

  // Dragging across the whole video looks through it, then adds the stretch and shows it;
  // going to another scene ends the look. The add is undone again.
  const gap = await page.evaluate(() => {
    const area = document.querySelector('[data-widget="whole-video-timeline"] .cursor-crosshair').getBoundingClientRect();
    const taken = [...document.querySelectorAll('[data-widget="whole-video-timeline"] [data-block]')].map((b) => b.getBoundingClientRect()).map((r) => [r.left, r.right]);
    for (let x = area.right - 8; x > area.left + 60; x -= 4) {
      if (taken.every(([l, r]) => x < l - 2 || x - 50 > r + 2)) return { from: x - 50, to: x, y: area.top + area.height / 2 };
    }
    return null;
  });
  assert.ok(gap, 'a free stretch on the whole video');
  const badge = page.getByTestId('player-badge');
  await page.mouse.move(gap.from, gap.y);
  await page.mouse.down();
  await page.mouse.move((gap.from + gap.to) / 2, gap.y, { steps: 4 });
  await page.mouse.move(gap.to, gap.y, { steps: 4 });
  assert.match(await badge.innerText(), /^Looking at \d+:\d\d$/);
  await page.mouse.up();
  await page.getByTestId('undo').filter({ hasText: 'Undo mark' }).waitFor();
  await page.waitForFunction(() => /^Scene \d+ of \d+$/.test(document.querySelector('[data-testid="player-badge"]')?.textContent ?? ''));
  assert.equal(await page.locator('[data-scrub]').count(), 0);
  const added = await badge.innerText();
  await page.screenshot({ path: join(shots, 'highlight-stretch-added.png') });
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((was) => document.querySelector('[data-testid="player-badge"]')?.textContent !== was, added);
  t.diagnostic(added + ' → ' + (await badge.innerText()));
  await page.keyboard.press('Control+z');
  await page.getByTestId('undo').filter({ hasText: 'Undo trim' }).waitFor();

  // The stills: drop the first one with X.
  await page.locator('[data-tab="stills"]').click();
  const stills = page.getByTestId('stills-heading');
  await stills.waitFor();
  const [kept, all] = (await stills.innerText()).match(/\d+/g).map(Number);
  assert.ok(all > 0 && kept === all, await stills.innerText());
  await page.keyboard.press('x');
  await page.waitForFunction((n) => document.querySelector('[data-testid="stills-heading"]')?.textContent?.startsWith(`${n} of`), kept - 1);
  assert.match(await text(page, 'still-line'), /^Still 2 of \d+ · \d+:\d\d in the video · Picked by Tovu$/);
  await page.screenshot({ path: join(shots, 'highlight-stills.png') });
  await page.locator('[data-tab="cut"]').click();
  await heading.waitFor();
  // The look at the stills kept the scenes' undo.
  await page.getByTestId('undo').filter({ hasText: 'Undo trim' }).waitFor({ timeout: 5000 });

  // Another look: square, then make it again.
  await page.getByTestId('look-button').click();
  const sheet = page.getByTestId('highlight-sheet');
  await sheet.waitFor();
  await page.screenshot({ path: join(shots, 'highlight-sheet-captions.png') });
  await sheet.getByRole('tab', { name: /Extras/ }).click();
  await sheet.getByRole('switch', { name: 'Progress bar' }).waitFor();
  await page.screenshot({ path: join(shots, 'highlight-sheet-extras.png') });
  await sheet.getByRole('tab', { name: /Sound/ }).click();
  await page.screenshot({ path: join(shots, 'highlight-sheet-sound.png') });
  await sheet.getByRole('tab', { name: /Reframe/ }).click();
  await recordGlides(page);
  await sheet.getByRole('button', { name: /^1:1/ }).first().click();
  await sheet.getByText('Changed since made').waitFor();
  // The player glides from the old shape to the square one.
  const reshaped = await glides(page);
  assert.deepEqual(reshaped.map((g) => [g.on, g.ms]), [['scene-frame', 420]], 'the player glided once: ' + JSON.stringify(reshaped));
  await page.screenshot({ path: join(shots, 'highlight-sheet.png') });
  await sheet.getByRole('button', { name: 'Close (Esc)' }).click();
  assert.match(await text(page, 'look-summary'), /not made yet$/);
  // A look at the stills and back keeps the look changed and not made.
  await page.locator('[data-tab="stills"]').click();
  await stills.waitFor();
  await page.locator('[data-tab="cut"]').click();
  await heading.waitFor();
  assert.match(await text(page, 'look-summary'), /not made yet$/);
  assert.match(await page.getByTestId('make-button').innerText(), /^Make the highlight/);
  await page.screenshot({ path: join(shots, 'highlight-look-kept.png') });
  const make = page.getByTestId('make-button');
  await page.waitForFunction(() => !document.querySelector('[data-testid="make-button"]')?.disabled, null, { timeout: 60000 });
  await make.click();
  await page.locator('[data-face="keep"]').waitFor({ state: 'detached', timeout: 120000 });
  assert.doesNotMatch(app.log(), /could not be made/);

  // Made: rate the run, then open its stills, one fewer, in the viewer.
  await page.waitForFunction(() => /^Made \d+$/.test(document.querySelector('[data-testid="made-heading"]')?.textContent ?? ''), null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'highlight-remade.png') });
  await page.getByRole('button', { name: 'How did Tovu do?' }).click();
  await page.getByRole('radio', { name: '4 out of 5: Mostly right' }).click();
  await page.getByText('Thanks. Saved on this computer.').waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('radiogroup').waitFor({ state: 'detached' });
  const stillsTile = page.locator('[data-tile^="stills:"]');
  const stillsName = await stillsTile.locator('figcaption > span').first().innerText();
  assert.equal(stillsName, `${kept - 1} stills`);
  await stillsTile.getByRole('button', { name: `Look through ${stillsName}` }).click();
  await page.getByRole('dialog', { name: `Set of stills: ${stillsName}` }).waitFor();
  await page.waitForFunction(() => {
    const img = document.querySelector('[data-widget="library-viewer"] img[alt^="Still 1 of"]');
    return img && img.complete && img.naturalWidth > 0;
  }, null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'highlight-viewer.png') });
  await page.keyboard.press('Escape');
  await page.locator('[data-widget="library-viewer"]').waitFor({ state: 'detached' });
});

/** The newest highlight file made under the output folder, and its frame's size. */
function newestMade(folder, after = 0) {
  const files = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.mp4') && !entry.name.startsWith('.')) files.push({ path, at: statSync(path).mtimeMs });
    }
  };
  walk(folder);
  const newest = files.filter((f) => f.at > after).sort((a, b) => b.at - a.at)[0];
  if (!newest) return null;
  const [width, height] = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', newest.path], { encoding: 'utf8' }).trim().split(',').map(Number);
  return { path: newest.path, at: newest.at, width, height };
}

test('a look made with bold captions, then 9:16 picked on Set up: the highlight made again is 9:16', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '20' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'lake walk.mp4');
  makeVideo(video, 60);
  await dropOnWindow(page, [video]);
  await makeHighlight(page, '30s');

  // Bold captions on the highlight's look, the shape left as shot, and made.
  await page.locator('[data-tab="cut"]').click();
  await page.getByTestId('highlight-heading').waitFor({ timeout: 60000 });
  await page.getByTestId('look-button').click();
  const sheet = page.getByTestId('highlight-sheet');
  await sheet.waitFor();
  await sheet.getByRole('group', { name: 'Caption style' }).locator('button', { has: page.locator('span:text-is("Bold")') }).click();
  await sheet.getByText('Changed since made').waitFor();
  await sheet.getByRole('button', { name: 'Close (Esc)' }).click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="make-button"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('make-button').click();
  await page.locator('[data-face="keep"]').waitFor({ state: 'detached', timeout: 120000 });
  await page.waitForFunction(() => /^Made \d+$/.test(document.querySelector('[data-testid="made-heading"]')?.textContent ?? ''), null, { timeout: 60000 });
  const asShot = newestMade(dirs.out);
  assert.ok(asShot, 'a highlight was made');
  t.diagnostic(`made as shot: ${asShot.width}x${asShot.height}`);
  assert.ok(asShot.width > asShot.height, 'made as shot, wide');

  // Set up: the highlight's shape 9:16, and found again.
  await page.locator('[data-step="setup"]').click();
  const sentence = page.getByTestId('setup-sentence');
  await sentence.waitFor({ timeout: 20000 });
  await sentence.locator('[data-word="cut"]').click();
  const cutPanel = page.getByRole('region', { name: 'The highlight' });
  await cutPanel.getByRole('button', { name: '9:16', exact: true }).click();
  await sentence.locator('[data-word="cut"]').click();
  const start = page.getByTestId('setup-start');
  assert.equal(await start.innerText(), 'Find the moments again');
  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });
  await page.screenshot({ path: join(shots, 'highlight-shape-on-setup.png') });
  await start.click();
  await page.locator('[data-face="keep"]').waitFor({ timeout: 120000 });
  // Once the run has ended the editor shows the highlight made again.
  await page.getByTestId('highlight-heading').waitFor({ timeout: 120000 });
  await page.waitForFunction(() => /^See Made →/.test(document.querySelector('[data-testid="make-button"]')?.textContent ?? ''), null, { timeout: 120000 });
  const made = await until(() => newestMade(dirs.out, asShot.at), 30000);
  t.diagnostic(`made again: ${made.width}x${made.height} at ${made.path}`);
  assert.ok(Math.abs(made.width / made.height - 9 / 16) < 0.02, `a 9:16 frame, not ${made.width}x${made.height}`);
  // The editor's look shows the shape made.
  await page.getByTestId('look-button').click();
  await sheet.waitFor();
  await sheet.getByRole('tab', { name: /Reframe/ }).waitFor();
  assert.match(await sheet.getByRole('tab', { name: /Reframe/ }).innerText(), /9:16/);
  await page.screenshot({ path: join(shots, 'highlight-shape-made.png') });
});
