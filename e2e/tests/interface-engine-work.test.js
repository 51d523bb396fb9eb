// What the engine runs, whoever started it, in the real window with the stand-in engine: a
// start waits while a look for a person or a download runs, and a download that lands while
// the user works on another video leaves them where they are, with what they were typing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReadStream, existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { appEnv, dropOnWindow, launchOnProjects, makeHighlight, makeVideo, hasCommands, runToEnd } from '../lib/app.js';

const BUSY = 'Busy with another video.';
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

// Serves one file on 127.0.0.1; every GET waits until `release` is called.
function heldFile(path) {
  let held = [];
  let open = false;
  const send = (res) => {
    res.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': statSync(path).size });
    createReadStream(path).pipe(res);
  };
  const server = createServer((req, res) => {
    if (req.method === 'HEAD') {
      res.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': statSync(path).size });
      res.end();
    } else if (open) send(res);
    else held.push(res);
  });
  const release = () => {
    open = true;
    held.forEach(send);
    held = [];
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, release })));
}

const hint = (page) => page.getByTestId('setup-hint').innerText();

// Starts a download of "Harbour.mp4" from the home's link field, held by the server until the
// returned function is called.
async function heldDownload(t, page, dirs) {
  const served = join(dirs.root, 'served.mp4');
  makeVideo(served, 8);
  const { server, release } = await heldFile(served);
  t.after(() => server.close());
  await page.getByRole('textbox', { name: 'Paste a link to a video' }).fill(`http://127.0.0.1:${server.address().port}/Harbour.mp4`);
  await page.getByRole('button', { name: 'Get the video' }).click();
  await page.getByTestId('link-card').waitFor({ timeout: 10000 });
  return release;
}

test('a person picked holds the start while Tovu looks for them', async (t) => {
  if (!(await hasCommands(t, ['detect_people', 'find_matches', 'add_target', 'run_pipeline']))) return;
  const people = JSON.stringify([
    { class: 'person', start_ms: 0, end_ms: 9000, box_from: [0.1, 0.2, 0.35, 0.9] },
    { class: 'person', start_ms: 12000, end_ms: 19500, box_from: [0.55, 0.25, 0.8, 0.95], same_as: 0 },
  ]);
  // The look for the person goes on until it is stopped.
  const app = await launchOnProjects(t, { TOVU_STANDIN_PEOPLE: people, TOVU_STANDIN_HANG: 'match@match' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'park walk.mp4');
  makeVideo(video, 20);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');
  await sentence.locator('[data-word="cut"]').click();
  await page.getByRole('region', { name: 'The highlight' }).getByRole('button', { name: 'Yes' }).click();
  await sentence.locator('[data-word="cast"]').click();
  const panel = page.getByRole('region', { name: 'Who is it about?' });
  await panel.getByRole('button', { name: 'Look for people and animals' }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-widget="people-picker"] li[data-row]').length >= 1, null, { timeout: 90000 });
  await page.waitForFunction(() => !document.querySelector('[data-widget="people-picker"] [role="status"]'), null, { timeout: 60000 });
  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });

  const row = panel.locator('li[data-row]').first();
  await row.getByRole('checkbox').click();
  await row.getByText('Finding…').waitFor({ timeout: 20000 });
  // Held, with the reason, for as long as the look runs: a press goes nowhere.
  await page.waitForFunction(() => document.querySelector('[data-testid="setup-start"]')?.disabled === true, null, { timeout: 10000 });
  assert.equal(await hint(page), BUSY);
  await page.getByTestId('setup-start').click({ force: true });
  assert.equal(await page.locator('[data-screen="setup"]').count(), 1, 'still on Set up');
  assert.doesNotMatch(app.log(), /already working on something/);
});

test('a download holds another video\'s start, and lands without taking the user from the name they are typing', async (t) => {
  if (!(await hasCommands(t, ['fetch_link', 'note_opened', 'run_pipeline']))) return;
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '0' });
  const { page, dirs } = app;
  // The download starts on the home and waits on the server.
  const release = await heldDownload(t, page, dirs);

  // Another video opens meanwhile: its start is held, with the reason.
  const video = join(dirs.root, 'lake swim.mp4');
  makeVideo(video, 8);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.querySelector('[data-testid="setup-start"]')?.disabled === true, null, { timeout: 10000 });
  assert.equal(await hint(page), BUSY);

  // A new name half typed in the bar when the download lands.
  await page.getByRole('button', { name: 'lake swim. Rename' }).click();
  const field = page.getByRole('textbox', { name: 'Project name' });
  await field.fill('Lake day');
  release();
  const fromLinks = join(dirs.out, 'From links');
  const landed = () => existsSync(fromLinks) && readdirSync(fromLinks).some((f) => /^Harbour \[[0-9a-f]{11}\]\.mp4$/.test(f));
  for (const until = Date.now() + 60000; !landed() && Date.now() < until; ) await page.waitForTimeout(100);
  assert.ok(landed(), 'downloaded into From links\n' + app.log());
  // The page has taken it in once the library lists it; the start is offered again once the
  // engine is free, on the same video, the name still being typed.
  const listed = async () => (await runToEnd(appEnv(dirs), ['call', 'library', '{}'])).out.includes('Harbour [');
  for (const until = Date.now() + 30000; !(await listed()) && Date.now() < until; ) await page.waitForTimeout(200);
  assert.ok(await listed(), 'the downloaded video is listed');
  await page.waitForFunction(() => document.querySelector('[data-testid="setup-start"]')?.disabled === false, null, { timeout: 30000 });
  assert.equal(await page.getByRole('button', { name: 'Harbour. Rename' }).count(), 0, 'the downloaded video did not open');
  assert.equal(await field.inputValue(), 'Lake day');
  assert.equal(await field.evaluate((el) => el === document.activeElement), true, 'still typing there');

  // The downloaded video waits on the home as its card.
  await page.locator('[data-place="projects"]').click();
  await page.locator('[data-screen="projects"]').waitFor();
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[data-testid="card-name"]')).some((n) => n.textContent === 'Harbour'), null, { timeout: 20000 });
});

test('a window reloaded while a download runs holds another video\'s start from the first look', async (t) => {
  if (!(await hasCommands(t, ['fetch_link', 'run_pipeline']))) return;
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '0' });
  const { page, dirs } = app;
  const release = await heldDownload(t, page, dirs);

  // The page starts again; the download goes on, and no change of the engine's job is told.
  await page.reload();
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 20000 });
  const video = join(dirs.root, 'lake swim.mp4');
  makeVideo(video, 8);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.querySelector('[data-testid="setup-start"]')?.disabled === true, null, { timeout: 10000 });
  assert.equal(await hint(page), BUSY);

  release();
  await page.waitForFunction(() => document.querySelector('[data-testid="setup-start"]')?.disabled === false, null, { timeout: 60000 });
});

test('emptying the temporary files is held while a download runs, and offered again once it lands', async (t) => {
  if (!(await hasCommands(t, ['fetch_link', 'cache_size', 'clear_cache']))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '0' });
  const { page, dirs } = app;
  // Previews left by an earlier video: something to clear.
  mkdirSync(join(dirs.work, 'media', 'earlier'), { recursive: true });
  writeFileSync(join(dirs.work, 'media', 'earlier', 'proxy.mp4'), Buffer.alloc(2e6, 1));
  const release = await heldDownload(t, page, dirs);

  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  await sheet.getByRole('button', { name: /^Computer/ }).click();
  const clear = sheet.getByRole('button', { name: 'Clear', exact: true });
  await sheet.getByText('2 MB', { exact: true }).last().waitFor({ timeout: 10000 });
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent === 'Clear')?.title === 'Tovu is busy', null, { timeout: 10000 });
  assert.equal(await clear.isDisabled(), true);
  await page.screenshot({ path: join(shots, 'settings-clear-held.png') });

  release();
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent === 'Clear')?.disabled === false, null, { timeout: 60000 });
  await clear.click();
  await sheet.getByText('Freed 2 MB.').waitFor({ timeout: 20000 });
  assert.doesNotMatch(app.log(), /working on something/);
});

test('a highlight\'s Rename on Made is held while a download runs, and offered again once it lands', async (t) => {
  if (!(await hasCommands(t, ['fetch_link', 'run_pipeline', 'rename_cut']))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '0' });
  const { page, dirs } = app;
  const video = join(dirs.root, 'lake day.mp4');
  makeVideo(video, 40);
  await dropOnWindow(page, [video]);
  await makeHighlight(page);
  await page.locator('[data-place="projects"]').click();
  const release = await heldDownload(t, page, dirs);

  await page.getByRole('button', { name: 'Open lake day' }).click();
  await page.locator('[data-step="made"]').click();
  const rename = page.locator('[data-tile^="cut:"]').getByRole('button', { name: 'Rename' });
  await rename.waitFor({ timeout: 20000 });
  assert.equal(await rename.isDisabled(), true);
  assert.equal(await rename.getAttribute('title'), 'Tovu is busy');
  await page.screenshot({ path: join(shots, 'made-rename-held.png') });

  release();
  await page.waitForFunction(() => document.querySelector('[data-tile^="cut:"] button[title="Also renames its folder"]')?.disabled === false, null, { timeout: 60000 });
});
