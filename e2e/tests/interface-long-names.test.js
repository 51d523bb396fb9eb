// A highlight's name, given by the user, laid out in the real window wherever the highlight is
// shown: on its tile in Made, in the viewer beside it and in the Post screen's row header. A
// name with no room to break (a German compound, a long file-like name, emoji, or Thai) stays
// in its room, and the controls beside it stay whole and take their clicks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { APP_VERSION, appEnv, dropOnWindow, hasCommands, launchApp, launchOnProjects, makeHighlight, makeRoot, makeVideo, runToEnd } from '../lib/app.js';

const NEEDED = ['probe_video', 'prepare_media', 'run_pipeline', 'results', 'cuts_made', 'rename_cut'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

const NAMES = [
  ['german', 'Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenherstellungsbetriebsjahresabschluss'],
  ['unspaced', 'sommerurlaub_2025_am_see_mit_der_ganzen_familie_und_den_hunden_teil_eins_bis_drei_final_v2'],
  ['thai', 'การเดินทางท่องเที่ยวเชียงใหม่กับครอบครัวในช่วงวันหยุดยาวปีใหม่'],
  ['emoji', '🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅'],
  // Longer than a name is kept: the rename keeps its first 120 characters, the most any name shows.
  ['longest', 'Familienurlaubserinnerungsvideozusammenschnitt'.repeat(4).slice(0, 190)],
];
// What the rename keeps of a name: at most 120 characters.
const kept = (name) => Array.from(name).slice(0, 120).join('');

// Whether an element's text fits its own box and the box lies within the room it is given,
// and whether each of the given controls takes a click at its middle.
const fits = (page, selector, room, controls = []) =>
  page.evaluate(
    ([s, r, c]) => {
      const el = document.querySelector(s);
      const box = el.getBoundingClientRect();
      const within = document.querySelector(r).getBoundingClientRect();
      const reached = c.map((sel) => {
        const b = document.querySelector(sel);
        const at = b.getBoundingClientRect();
        const hit = document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2);
        return { sel, reached: b.contains(hit), inside: at.right <= within.right + 0.5 };
      });
      return {
        spills: el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).textOverflow !== 'ellipsis',
        right: Math.round(box.right),
        roomRight: Math.round(within.right),
        roomScrolls: document.querySelector(r).scrollWidth > document.querySelector(r).clientWidth + 1,
        reached,
      };
    },
    [selector, room, controls],
  );

const inRoom = (what, shown) => {
  assert.ok(!shown.spills, `${what}: the name runs out of its box`);
  assert.ok(shown.right <= shown.roomRight + 0.5, `${what}: the name ends at ${shown.right}, past its room at ${shown.roomRight}`);
  assert.ok(!shown.roomScrolls, `${what}: the room scrolls sideways`);
  for (const c of shown.reached) {
    assert.ok(c.reached, `${what}: a click on ${c.sel} lands elsewhere`);
    assert.ok(c.inside, `${what}: ${c.sel} is pushed out of its room`);
  }
};

test("a highlight's long name in any script stays in its room in Made, the viewer and Post", { timeout: 300000 }, async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const { page, dirs } = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '10' });
  const video = join(dirs.root, 'lake.mp4');
  makeVideo(video, 40);
  await dropOnWindow(page, [video]);
  await makeHighlight(page);
  await page.locator('[data-step="made"]').click();
  const tile = page.locator('[data-tile^="cut:"]');
  await tile.waitFor({ timeout: 20000 });

  for (const [script, given] of NAMES) {
    const name = kept(given);
    await tile.getByRole('button', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: "The highlight's name" });
    await field.fill(given);
    await field.press('Enter');
    await page.waitForFunction((n) => document.querySelector('[data-tile^="cut:"] figcaption > span')?.textContent === n, name, { timeout: 20000 });

    // Made: the tile's name is cut to the tile.
    inRoom(`${script} in Made`, await fits(page, '[data-tile^="cut:"] figcaption > span', '[data-tile^="cut:"]'));

    // The viewer: the name heads the details, whose box does not scroll sideways; Close stays in reach.
    await page.getByRole('button', { name: `Play ${name}` }).click();
    await page.getByRole('dialog', { name: `Cut: ${name}` }).waitFor();
    const viewer = await fits(page, '[data-testid="viewer-name"]', '[data-widget="library-viewer"] > div:last-child', ['[data-widget="library-viewer"] button[aria-label="Close (Esc)"]']);
    await page.screenshot({ path: join(shots, `long-name-viewer-${script}.png`) });
    inRoom(`${script} in the viewer`, viewer);
    await page.keyboard.press('Escape');
    await page.locator('[data-widget="library-viewer"]').waitFor({ state: 'detached' });

    // Post: the row header holds the name within the screen, and its button beside it.
    await page.locator('[data-step="post"]').click();
    await page.getByTestId('post-row-header').waitFor({ timeout: 20000 });
    const post = await fits(page, '[data-testid="post-row-name"]', '[data-screen="publish"]', ['[data-testid="post-row-header"] button']);
    await page.screenshot({ path: join(shots, `long-name-post-${script}.png`) });
    inRoom(`${script} in Post`, post);
    await page.locator('[data-step="made"]').click();
    await tile.waitFor({ timeout: 20000 });
  }
});

test("a collection's longest name stays in the project menu and its toast; the items beside it take their clicks", { timeout: 120000 }, async (t) => {
  if (!(await hasCommands(t, ['library', 'run_pipeline']))) return;
  mkdirSync(shots, { recursive: true });
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const env = appEnv(dirs, { TOVU_STANDIN_DELAY_MS: '0' });
  const video = join(dirs.root, 'beach walk.mp4');
  makeVideo(video, 12);
  for (const [command, args] of [
    ['set_preferences', { onboarded: true, seenVersion: APP_VERSION }],
    ['run_pipeline', { paths: [video], duration: 'auto', preset: 'balanced', stills: 0, useApi: false, fast: true }],
  ]) {
    const run = await runToEnd(env, ['call', command, JSON.stringify(args)], 120000);
    assert.equal(run.code, 0, `${command}: ${run.out}`);
  }
  const app = await launchApp(dirs, { TOVU_STANDIN_DELAY_MS: '0' });
  t.after(() => app.stop());
  const { page } = app;
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });

  // The longest name a collection takes, in one word.
  const name = 'Sommerurlaubsfamilienausflugserinnerungen'.slice(0, 40);
  await page.getByRole('button', { name: 'More for beach walk' }).click();
  await page.getByRole('menuitem', { name: '+ New collection…' }).click();
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await page.getByTestId('home-toast').filter({ hasText: `${name} started, with one project in it.` }).waitFor();
  inRoom('the toast', await fits(page, '[data-testid="home-toast"] > span', '[data-testid="home-toast"]'));

  await page.getByRole('button', { name: 'More for beach walk' }).click();
  const item = page.getByRole('menuitemcheckbox', { name });
  await item.waitFor();
  const menu = await fits(page, '[role="menu"] [role="menuitemcheckbox"]', '[role="menu"]', ['[role="menu"] [role="menuitem"]:last-child']);
  await page.screenshot({ path: join(shots, 'long-name-card-menu.png') });
  inRoom('the project menu', menu);
  // The name is cut, and says itself whole to a pointer resting on it.
  assert.equal(await item.getAttribute('title'), name);
});

test("a clip's longest title in any script stays in the full editor's column; the tabs and buttons beside it take their clicks", { timeout: 300000 }, async (t) => {
  if (!(await hasCommands(t, ['probe_video', 'find_clips', 'clips', 'edit_clip']))) return;
  mkdirSync(shots, { recursive: true });
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const env = appEnv(dirs, { TOVU_STANDIN_DELAY_MS: '0' });
  const video = join(dirs.root, 'beach walk.mp4');
  makeVideo(video, 40);
  const call = async (command, args) => {
    const run = await runToEnd(env, ['call', command, JSON.stringify(args)], 120000);
    assert.equal(run.code, 0, `${command}: ${run.out}`);
    return run.out;
  };
  await call('set_preferences', { onboarded: true, seenVersion: APP_VERSION });
  const fileHash = JSON.parse(await call('probe_video', { path: video })).file_hash;
  await call('find_clips', { paths: [video], ask: {} });
  const first = JSON.parse(await call('clips', { fileHash })).clips[0];
  const app = await launchApp(dirs, { TOVU_STANDIN_DELAY_MS: '0' });
  t.after(() => app.stop());
  const { page } = app;
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  await page.getByRole('button', { name: /beach walk/ }).first().click();
  await page.getByTestId('keep-heading').waitFor({ timeout: 30000 });

  // The longest title a clip keeps (120 characters), in one word and in scripts without spaces.
  const titles = [
    ['german', 'Familienurlaubserinnerungsvideozusammenschnitt'.repeat(3).slice(0, 120)],
    ['japanese', '家族で行った夏休みの湖畔キャンプと花火大会の思い出ビデオ総集編'.repeat(3).slice(0, 120)],
    ['thai', 'การเดินทางท่องเที่ยวเชียงใหม่กับครอบครัวในช่วงวันหยุดยาวปีใหม่'.repeat(2).slice(0, 120)],
  ];
  for (const [script, title] of titles) {
    await call('edit_clip', { fileHash, startS: first.startS, endS: first.endS, edit: { title } });
    // Opened afresh each time: the editor reads the clip's title as the clips file holds it.
    await page.locator('[data-step="setup"]').click();
    await page.locator('[data-screen="setup"]').waitFor();
    await page.locator('[data-step="keep"]').click();
    await page.getByTestId('keep-heading').waitFor({ timeout: 30000 });
    await page.keyboard.press('e');
    await page.getByTestId('side-editor').getByRole('button', { name: 'Open the full editor' }).click();
    const name = page.getByTestId('editor-name');
    await page.waitForFunction((n) => document.querySelector('[data-testid="editor-name"]')?.textContent === n, title, { timeout: 20000 });
    const shown = await fits(page, '[data-testid="editor-name"]', '[data-testid="clip-editor"]', ['[data-testid="clip-editor"] [role="tab"]:last-child', '[data-testid="clip-editor"] header button:last-child']);
    await page.screenshot({ path: join(shots, `long-name-clip-editor-${script}.png`) });
    inRoom(`${script} in the clip editor`, shown);
    // Its column keeps its room beside the video: the heading is no wider than the tabs under it.
    const widths = await name.evaluate((h) => [h.getBoundingClientRect().width, h.parentElement.getBoundingClientRect().width]);
    assert.ok(widths[0] <= widths[1] + 0.5, `${script}: the heading is ${widths[0]} wide in a column of ${widths[1]}`);
    await page.getByRole('button', { name: '← All clips' }).click();
  }
});
