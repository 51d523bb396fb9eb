// The projects home and the library in the real window, over a library of three videos
// the stand-in engine made highlights of: search, star, shelve and undo, rename on a card
// and in the top bar, delete one with what it made into the Trash, fetch a video from a
// link on this computer, and filter the library screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReadStream, existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { APP_VERSION, appEnv, launchApp, makeRoot, makeVideo, hasCommands, runToEnd } from '../lib/app.js';

const NEEDED = ['library', 'run_pipeline', 'rename_project', 'delete_project', 'cuts_made', 'fetch_link'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

async function call(dirs, env, command, args) {
  const run = await runToEnd(env, ['call', command, JSON.stringify(args)], 120000);
  assert.equal(run.code, 0, `${command}: ${run.out}`);
  return run.out;
}

// Serves one file on 127.0.0.1 for the link fetch.
function serveFile(path) {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': statSync(path).size });
      if (req.method === 'HEAD') res.end();
      else createReadStream(path).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

const LONG_NAME = 'The whole lake walk with everyone on the jetty at sunset';

// The top bar stays in view with the page scrolled to its end, at a window of 1280 × 720.
async function barInView(page) {
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  const bar = await page.getByTestId('top-bar').boundingBox();
  assert.equal(bar.y, 0, 'the top bar is in view');
  // Each step's name stays on one line, whatever the indicators beside them say.
  for (const step of await page.locator('[data-step]').all()) {
    const box = await step.boundingBox();
    assert.ok(box.height < 36, `${await step.innerText()} fits on one line`);
  }
  await page.evaluate(() => window.scrollTo(0, 0));
}

const cardNames = (page) => page.locator('[data-testid="card-name"]').allInnerTexts();

test('search, star, shelve and undo, rename, delete to the Trash, fetch a link and filter the library', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const data = join(dirs.root, 'data');
  mkdirSync(data);
  const extra = { XDG_DATA_HOME: data, TOVU_STANDIN_DELAY_MS: '0' };
  const env = appEnv(dirs, extra);
  await call(dirs, env, 'set_preferences', { onboarded: true, seenVersion: APP_VERSION });
  for (const [name, seconds, stills] of [['beach walk', 24, 0], ['ski day', 20, 4], ['party night', 22, 4]]) {
    const video = join(dirs.root, `${name}.mp4`);
    makeVideo(video, seconds);
    await call(dirs, env, 'run_pipeline', { paths: [video], duration: 'auto', preset: 'balanced', stills, useApi: false, fast: true });
  }

  // One highlight with a name too long for its tile; temporary files cleared, so the
  // highlight without stills has no picture left.
  const listed = JSON.parse(await call(dirs, env, 'library', {}));
  const beach = listed.find((e) => e.file_name === 'beach walk.mp4').file_hash;
  await call(dirs, env, 'rename_cut', { fileHash: beach, name: LONG_NAME, runId: null });
  await call(dirs, env, 'clear_cache', {});

  const app = await launchApp(dirs, extra);
  t.after(() => app.stop());
  const { page } = app;
  await page.setViewportSize({ width: 1280, height: 720 }).catch(() => undefined);
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 3, null, { timeout: 20000 });
  assert.deepEqual((await cardNames(page)).sort(), ['beach walk', 'party night', 'ski day']);
  await page.screenshot({ path: join(shots, 'home-library.png') });
  await barInView(page);

  // Search.
  const search = page.getByRole('searchbox', { name: 'Search projects' });
  await search.fill('ski');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 1);
  assert.equal(await page.getByTestId('search-count').innerText(), '1 of 3');
  await search.press('Escape');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 3);

  // Star.
  await page.getByRole('button', { name: 'Add ski day to Favourites' }).click();
  await page.getByRole('button', { name: 'Take ski day out of Favourites' }).waitFor();
  await page.locator('[data-shelf="favourites"]').click();
  assert.deepEqual(await cardNames(page), ['ski day']);
  await page.locator('[data-shelf="all"]').click();

  // Shelve: a new collection with one project, a second added, and the adding undone.
  await page.getByRole('button', { name: 'More for beach walk' }).click();
  await page.getByRole('menuitem', { name: '+ New collection…' }).click();
  await page.keyboard.type('Trips');
  await page.keyboard.press('Enter');
  await page.getByTestId('home-toast').filter({ hasText: 'Trips started, with one project in it.' }).waitFor();
  await page.getByRole('button', { name: 'More for party night' }).click();
  await page.getByRole('menuitemcheckbox', { name: 'Trips' }).click();
  await page.getByTestId('home-toast').filter({ hasText: 'Added to Trips.' }).waitFor();
  await page.screenshot({ path: join(shots, 'home-shelved.png') });
  await page.getByTestId('home-toast').getByRole('button', { name: 'Undo' }).click();
  await page.locator('[data-shelf]', { hasText: 'Trips' }).click();
  assert.deepEqual(await cardNames(page), ['beach walk']);
  await page.locator('[data-shelf="all"]').click();

  // Drag a card onto Favourites: its ghost follows the pointer and flies into the shelf.
  const card = await page.getByRole('button', { name: 'Open party night' }).boundingBox();
  const favourites = await page.locator('[data-shelf="favourites"]').boundingBox();
  await page.mouse.move(card.x + card.width / 2, card.y + card.height / 2);
  await page.mouse.down();
  await page.mouse.move(card.x + card.width / 2 + 40, card.y + card.height / 2 - 20, { steps: 4 });
  await page.getByTestId('drag-ghost').waitFor();
  await page.screenshot({ path: join(shots, 'home-dragging.png') });
  await page.mouse.move(favourites.x + favourites.width / 2, favourites.y + favourites.height / 2, { steps: 8 });
  await page.mouse.up();
  assert.equal(await page.getByTestId('drag-ghost').getAttribute('data-flight'), 'shelf');
  await page.getByTestId('drag-ghost').waitFor({ state: 'detached', timeout: 2000 });
  await page.getByTestId('home-toast').filter({ hasText: 'Added to Favourites.' }).waitFor();
  await page.getByRole('button', { name: 'Take party night out of Favourites' }).waitFor();

  // Rename on a card, from its menu.
  await page.getByRole('button', { name: 'More for beach walk' }).click();
  await page.getByRole('menuitem', { name: 'Rename…' }).click();
  const field = page.getByRole('textbox', { name: 'Project name' });
  await field.waitFor();
  await page.screenshot({ path: join(shots, 'home-renaming.png') });
  await field.fill('Lake day');
  await field.press('Enter');
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[data-testid="card-name"]')).some((e) => e.textContent === 'Lake day'));

  // Rename in the top bar of the open project.
  await page.getByRole('button', { name: 'Open ski day' }).click();
  const barName = page.getByRole('button', { name: 'ski day. Rename' });
  await barName.waitFor({ timeout: 20000 });
  await barName.click();
  await page.getByRole('textbox', { name: 'Project name' }).fill('Ski trip');
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: 'Ski trip. Rename' }).waitFor();
  await page.screenshot({ path: join(shots, 'home-bar-renamed.png') });
  await page.locator('[data-place="projects"]').click();
  await page.locator('[data-screen="projects"]').waitFor();
  await page.waitForFunction(() => Array.from(document.querySelectorAll('[data-testid="card-name"]')).some((e) => e.textContent === 'Ski trip'));

  // Delete one, moving what it made to the Trash.
  await page.getByRole('button', { name: 'More for party night' }).click();
  await page.getByRole('menuitem', { name: 'Delete project…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete project' });
  await dialog.getByRole('checkbox').check();
  await page.screenshot({ path: join(shots, 'home-delete.png') });
  await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  const note = page.getByTestId('home-note');
  await note.waitFor({ timeout: 20000 });
  const said = await note.innerText();
  assert.match(said, /^Deleted “party night”\. \d+ files? \(.+\) moved to the Trash\./);
  assert.equal(await page.getByTestId('home-toast').count(), 0, 'no notice of an earlier change stays up');
  const trash = join(data, 'Trash', 'files');
  assert.ok(existsSync(trash) && readdirSync(trash).length > 0, 'the Trash holds what it made');
  assert.ok(existsSync(join(data, 'Trash', 'info')), 'with its trash info');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 2);
  await page.screenshot({ path: join(shots, 'home-deleted.png') });

  // A video from a link on this computer comes in as a new project.
  const served = join(dirs.root, 'served.mp4');
  makeVideo(served, 8);
  const server = await serveFile(served);
  t.after(() => server.close());
  const link = page.getByRole('textbox', { name: 'Paste a link to a video' });
  await link.fill('not a link');
  await page.getByText("That isn't a link Tovu can read. Paste the whole address, starting https://").waitFor();
  // The engine does one job at a time: the opened video's previews finish first.
  await page.waitForFunction(() => !document.querySelector('[data-indicator]'), null, { timeout: 60000 });
  await link.fill(`http://127.0.0.1:${server.address().port}/Harbour.mp4`);
  await page.getByText('Only post clips of videos you have the right to use.').waitFor();
  await page.getByRole('button', { name: 'Get the video' }).click();
  await page.screenshot({ path: join(shots, 'home-link.png') });
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 60000 });
  await page.getByRole('button', { name: 'Harbour. Rename' }).waitFor();
  const fromLinks = join(dirs.out, 'From links');
  assert.ok(readdirSync(fromLinks).some((f) => /^Harbour \[[0-9a-f]{11}\]\.mp4$/.test(f)), 'downloaded into From links');

  // The library screen: the highlights and stills of the two kept videos.
  await page.locator('[data-place="library"]').click();
  await page.locator('[data-screen="library"]').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="library-tile"]').length > 0, null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'library.png') });
  // Every tile keeps its name inside it and shows a thumbnail, a picture or not.
  const boxes = await page.locator('[data-testid="library-tile"]').evaluateAll((list) =>
    list.map((tile) => {
      const box = tile.getBoundingClientRect();
      const name = tile.querySelector('[data-testid="tile-name"]').getBoundingClientRect();
      const thumb = tile.firstElementChild;
      return { key: tile.getAttribute('data-key'), right: box.right, nameRight: name.right, thumb: thumb.getBoundingClientRect().height, ground: getComputedStyle(thumb).backgroundColor };
    }),
  );
  for (const b of boxes) {
    assert.ok(b.nameRight <= b.right + 0.5, `the name stays inside its tile: ${JSON.stringify(b)}`);
    assert.ok(b.thumb > 100 && b.ground !== 'rgba(0, 0, 0, 0)', `the thumbnail shows: ${JSON.stringify(b)}`);
  }
  assert.ok((await page.locator('[data-testid="tile-name"]').allInnerTexts()).includes(LONG_NAME));
  await barInView(page);
  const tiles = () => page.locator('[data-testid="library-tile"]').evaluateAll((list) => list.map((e) => e.getAttribute('data-key')));
  const all = await tiles();
  assert.ok(all.some((k) => k.startsWith('cut-')), 'highlights are listed: ' + all.join(', '));
  await page.locator('[data-filter="Cuts"]').click();
  const cuts = await tiles();
  assert.ok(cuts.length > 0 && cuts.every((k) => k.startsWith('cut-')), 'only highlights: ' + cuts.join(', '));
  assert.equal(cuts.length, 2, 'the deleted video left no highlight');
  await page.locator('[data-filter="Posted"]').click();
  await page.getByTestId('library-empty').filter({ hasText: 'Nothing posted yet' }).waitFor();
  await page.locator('[data-filter="All"]').click();
  await page.getByRole('searchbox', { name: 'Search the library' }).fill('ski');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="library-tile"]').length > 0);
  const ski = await page.locator('[data-testid="library-tile"]').evaluateAll((list) => list.map((e) => e.getAttribute('title')));
  assert.ok(ski.every((title) => /Ski trip|ski day/.test(title)), ski.join(' | '));
  await page.locator('[data-testid="library-tile"]').first().click();
  await page.getByRole('dialog').waitFor();
  await page.waitForTimeout(800);
  await page.screenshot({ path: join(shots, 'library-viewer.png') });
  // Post from the viewer: the project's Post step, on the highlight viewed.
  await page.getByRole('dialog').getByRole('button', { name: 'Post', exact: true }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await page.locator('[data-screen="publish"]').waitFor({ timeout: 20000 });
  await page.getByTestId('post-row-header').filter({ hasText: /Highlight/ }).waitFor({ timeout: 20000 });
  await page.screenshot({ path: join(shots, 'library-post.png') });
  // Shown as the Highlight, it posts under its own name.
  const caption = page.getByTestId('post-composer').getByRole('textbox', { name: 'Caption for this clip' });
  assert.match(await caption.inputValue(), /ski/i);
  await barInView(page);

  // With recent videos switched off in Settings, the home lists only projects with clips:
  // none here.
  await page.locator('[data-place="projects"]').click();
  await page.locator('[data-screen="projects"]').waitFor();
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('switch', { name: 'Show recent videos on Projects' }).click();
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="project-card"]').length === 0, null, { timeout: 10000 });
  await page.screenshot({ path: join(shots, 'home-no-recents.png') });
});
