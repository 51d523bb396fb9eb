// Keeping clips in the real window with the stand-in engine: a generated video is set up
// for clips only, the clips are found, two are kept, a kept one is dropped and the drop
// undone, one clip has a word cut and is trimmed in the side editor and gets b-roll shots and
// its own music in the full editor, where Make this clip opens the sheet of what to make, and
// the kept clips are made into the project's Clips folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dropOnWindow, glides, launchOnProjects, makeVideo, hasCommands, recordGlides, testDesktopExe } from '../lib/app.js';

const NEEDED = ['probe_video', 'prepare_media', 'media', 'timeline', 'find_clips', 'clips', 'edit_clip', 'save_clips'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

function clipsFolderFiles(out) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      // Files on their way (hidden, named by the job making them) are not clips yet.
      else if (/\/Clips\/[^/.][^/]*\.mp4$/.test(path)) found.push(path);
    }
  };
  if (existsSync(out)) walk(out);
  return found;
}

// Pauses the player inside `within` as soon as it draws `shown`, so a screenshot holds it.
const pauseOnceShown = (page, within, shown, timeout) =>
  page.waitForFunction(
    ([within, shown]) => {
      const box = document.querySelector(within);
      if (!box?.querySelector(shown)) return false;
      box.querySelector('video')?.pause();
      return true;
    },
    [within, shown],
    { timeout, polling: 50 },
  );

test('find clips, keep two, drop one and undo, trim one and make the kept clips', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const tunes = mkdtempSync(join(tmpdir(), 'tovu-tune-'));
  t.after(() => rmSync(tunes, { recursive: true, force: true }));
  const tune = join(tunes, 'own tune.wav');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=8', '-y', tune]);
  // AI on with a key of the user's own, so the editor can ask for b-roll shots.
  const app = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '20', TOVU_TEST_OPEN_ANSWER: tune, ANTHROPIC_API_KEY: 'sk-test' }, { exe: testDesktopExe, preferences: { useApi: true } });
  const { page, dirs } = app;
  const video = join(dirs.root, 'beach walk.mp4');
  makeVideo(video, 40);

  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');
  await sentence.waitFor();

  // Clips only.
  await sentence.locator('[data-word="clips"]').click();
  const clipsPanel = page.getByRole('region', { name: 'Clips to post' });
  const yes = clipsPanel.getByRole('button', { name: 'Yes', exact: true });
  if ((await yes.getAttribute('aria-pressed')) !== 'true') await yes.click();
  await sentence.locator('[data-word="cut"]').click();
  const cutPanel = page.getByRole('region', { name: 'The highlight' });
  const no = cutPanel.getByRole('button', { name: 'No', exact: true });
  if ((await no.getAttribute('aria-pressed')) !== 'true') await no.click();
  await sentence.locator('[data-word="cut"]').click();

  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('setup-start').click();

  // The clips arrive on Keep.
  const heading = page.getByTestId('keep-heading');
  await heading.waitFor({ timeout: 120000 });
  const count = Number((await heading.innerText()).match(/(\d+) to decide/)?.[1] ?? 0);
  assert.ok(count >= 3, 'at least three clips were found: ' + (await heading.innerText()));
  await page.screenshot({ path: join(shots, 'keep-found.png') });

  // The clip in focus plays with its captions drawn over it.
  const tile = page.getByTestId('centre-tile');
  await tile.getByRole('button', { name: /^(Play|Pause) the clip$/ }).waitFor();
  // Paused while a caption shows, so the screenshot holds it.
  await pauseOnceShown(page, '[data-testid="centre-tile"]', '[data-caption]', 60000);
  await tile.getByRole('button', { name: 'Play the clip' }).waitFor();
  assert.ok(await tile.locator('[data-caption]').count(), 'the caption stays while paused');
  await tile.screenshot({ path: join(shots, 'keep-preview.png') });

  // Keep two: K keeps the clip in focus and moves on to the next undecided one.
  await page.keyboard.press('k');
  await page.waitForFunction(() => /^1 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));
  await page.keyboard.press('k');
  await page.waitForFunction(() => /^2 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));

  // Drop the second kept clip, then undo the drop.
  await page.keyboard.press('ArrowLeft');
  await page.getByRole('button', { name: '✓ Kept' }).waitFor();
  await page.getByRole('button', { name: 'Drop', exact: true }).click();
  await page.waitForFunction(() => /^1 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));
  // The undo entry is recorded once the edit is written, a moment after the list shows it.
  await page.getByTestId('undo').filter({ hasText: /^Undo drop$/ }).waitFor();
  await page.screenshot({ path: join(shots, 'keep-dropped.png') });
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => /^2 kept/.test(document.querySelector('[data-testid="keep-heading"]')?.textContent ?? ''));

  // Back to the kept clip the drop moved on from, and edit it in the side editor: cut one of
  // its words, then drag its end earlier.
  await page.keyboard.press('ArrowLeft');
  await page.getByRole('button', { name: '✓ Kept' }).waitFor();
  // The carousel glides to where the layout with the side editor puts it.
  await recordGlides(page);
  await page.keyboard.press('e');
  const editor = page.getByTestId('side-editor');
  await editor.waitFor();
  const opened = await glides(page);
  assert.deepEqual(opened.map((g) => [g.on, g.ms]), [['carousel', 420]], 'the carousel glided once: ' + JSON.stringify(opened));
  // From its wider box beside no editor: it starts scaled up across.
  const across = Number(opened[0].from.match(/scale\(([\d.]+),/)?.[1]);
  assert.ok(across > 1.05, 'the carousel glided from its wider box: ' + opened[0].from);
  const word = editor.locator('button[title="Cut this word"]').first();
  let cutOne = false;
  if (await word.count()) {
    await word.click();
    await editor.getByTestId('cut-summary').filter({ hasText: /cut/ }).waitFor();
    await editor.getByTestId('summary-words').filter({ hasText: '1 cut' }).waitFor();
    cutOne = true;
  } else {
    t.diagnostic('the stand-in gave this clip no words');
  }
  const before = await page.getByTestId('clip-meta').innerText();
  const handle = editor.getByRole('slider', { name: 'Where the clip ends' });
  const box = await handle.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x - 40, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.getByTestId('undo').filter({ hasText: 'Undo trim' }).waitFor();
  // Let go over the timeline, the handle plays nothing: the carousel holds the frame just before the new end.
  const newEnd = Number(await handle.getAttribute('aria-valuenow'));
  await page.waitForTimeout(400);
  const tileFrame = await page.evaluate(() => {
    const v = document.querySelector('[data-testid="centre-tile"] video');
    return { at: v.currentTime, paused: v.paused };
  });
  assert.ok(tileFrame.paused && Math.abs(tileFrame.at - (newEnd - 0.5)) < 0.05, `the carousel holds the new end's frame: ${JSON.stringify(tileFrame)}, end ${newEnd}`);
  if (!cutOne) await editor.getByTestId('summary-words').filter({ hasText: 'Trimmed' }).waitFor();
  await page.screenshot({ path: join(shots, 'keep-edit.png') });
  const after = await page.getByTestId('clip-meta').innerText();
  assert.notEqual(after, before, 'the trim shortened the clip');

  // The same clip full size: its trimmed range and cut word are kept, and its own music is added.
  await editor.getByRole('button', { name: 'Open the full editor' }).click();
  const full = page.getByTestId('clip-editor');
  await full.waitFor();
  await full.getByRole('button', { name: 'Reset' }).waitFor();
  await page.screenshot({ path: join(shots, 'keep-editor-full.png') });
  for (const tab of ['Hook', 'Captions', 'Reframe', 'Extras']) {
    await full.getByRole('tab', { name: tab }).click();
    await page.screenshot({ path: join(shots, `keep-editor-${tab.toLowerCase()}.png`) });
  }
  // B-roll for a clip that starts later in the video: the shots come timed in the video, and
  // the editor shows them from the clip's start, on the timeline within the clip and in the
  // preview while the video is at them.
  const startsAt = (await full.getByTestId('clip-times').innerText()).split(' · ')[0];
  assert.notEqual(startsAt, '0:00', 'the clip starts later in the video');
  await full.getByRole('switch', { name: 'B-roll' }).click();
  await full.getByRole('button', { name: 'Suggest shots' }).click();
  const shotLines = full.locator('[data-testid="suggested-shots"] button[aria-pressed]');
  await shotLines.first().waitFor({ timeout: 30000 });
  const lines = await shotLines.evaluateAll((list) => list.map((b) => b.textContent));
  t.diagnostic(`the clip starts at ${startsAt}: ${JSON.stringify(lines)}`);
  assert.match(lines[0], /^Close-up of \S+ 0:00/, 'the first shot is at the clip start');
  const trim = full.locator('[data-widget="trim-timeline"]');
  await trim.scrollIntoViewIfNeeded();
  const edge = async (name) => {
    const box = await trim.getByRole('slider', { name }).boundingBox();
    return box.x + box.width / 2;
  };
  const [from, to] = [await edge('Where the clip starts'), await edge('Where the clip ends')];
  const segments = await trim.locator('[title^="B-roll: "]').evaluateAll((list) => list.map((s) => ({ ...s.getBoundingClientRect().toJSON(), what: s.title.slice('B-roll: '.length) })));
  assert.equal(segments.length, lines.length);
  for (const { left } of segments) assert.ok(left >= from - 1 && left < to, `a shot's segment lies within the clip: ${left} in ${from}..${to}`);
  // Played from the middle of the last shot, the preview shows it; paused there for the screenshot.
  const last = segments[segments.length - 1];
  const track = await trim.boundingBox();
  await page.mouse.click((last.left + last.right) / 2, track.y + track.height / 2);
  await pauseOnceShown(page, '[data-testid="clip-editor"]', '[data-overlay="broll"]', 30000);
  assert.match(await full.locator('[data-overlay="broll"]').innerText(), new RegExp(`${last.what}$`));
  await full.screenshot({ path: join(shots, 'keep-editor-broll.png') });
  // B-roll off again: the clips are made without stock footage.
  await full.getByRole('switch', { name: 'B-roll' }).click();
  // Own music through the music picker: the open dialog answers with the generated tune.
  await full.getByRole('tab', { name: 'Sound' }).click();
  await full.getByRole('button', { name: /Add your own/ }).click();
  await full.getByRole('button', { name: /own tune/, pressed: true }).waitFor({ timeout: 20000 });
  await full.getByRole('group', { name: 'Where the music plays' }).waitFor();
  await page.screenshot({ path: join(shots, 'keep-editor-sound.png') });
  // Music slid down and straight on to the next clip: the level is this clip's, not the next one's.
  const musicLevel = () => full.getByRole('slider', { name: 'Music' });
  await musicLevel().fill('10');
  await full.getByRole('button', { name: 'Next clip' }).click();
  await full.getByRole('tab', { name: 'Sound' }).click();
  assert.equal(await musicLevel().inputValue(), '35', 'the next clip shows its own level');
  await full.getByRole('button', { name: 'Previous clip' }).click();
  await full.getByRole('tab', { name: 'Sound' }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid="clip-editor"] input[aria-label="Music"]')?.value === '10');
  // The end dragged later in the full editor: while it is held the preview shows the frame
  // just before the new end, and let go over the timeline it stays there, paused.
  const endHandle = trim.getByRole('slider', { name: 'Where the clip ends' });
  await trim.scrollIntoViewIfNeeded();
  const endBox = await endHandle.boundingBox();
  const timesBefore = await full.getByTestId('clip-times').innerText();
  await page.mouse.move(endBox.x + endBox.width / 2, endBox.y + endBox.height / 2);
  await page.mouse.down();
  await page.mouse.move(endBox.x + endBox.width / 2 + 30, endBox.y + endBox.height / 2, { steps: 5 });
  const heldEnd = Number(await endHandle.getAttribute('aria-valuenow'));
  const previewFrame = () =>
    page.evaluate(() => {
      const v = document.querySelector('[data-testid="clip-editor"] [data-widget="clip-preview"] video');
      return { at: v.currentTime, paused: v.paused };
    });
  const whileHeld = await previewFrame();
  assert.ok(Math.abs(whileHeld.at - (heldEnd - 0.5)) < 0.05, `the preview shows the new end while it is dragged: ${JSON.stringify(whileHeld)}, end ${heldEnd}`);
  await full.screenshot({ path: join(shots, 'keep-editor-trim-end.png') });
  await page.mouse.up();
  await page.waitForFunction((before) => document.querySelector('[data-testid="clip-editor"] [data-testid="clip-times"]')?.textContent !== before, timesBefore);
  await page.waitForTimeout(400);
  const letGo = await previewFrame();
  assert.ok(letGo.paused && Math.abs(letGo.at - (heldEnd - 0.5)) < 0.05, `the preview holds the new end's frame once let go: ${JSON.stringify(letGo)}, end ${heldEnd}`);
  // Make this clip in the full editor, with clips kept before and stills to make: the sheet
  // that chooses what to make opens here, over the editor, and Escape closes it alone.
  await full.getByRole('button', { name: 'Make this clip', exact: true }).click();
  const sheet = page.getByRole('dialog');
  await sheet.getByRole('button', { name: /^Make / }).waitFor({ timeout: 10000 });
  assert.ok(await full.isVisible(), 'the full editor stays under the sheet');
  t.diagnostic(`the sheet: ${(await sheet.innerText()).replace(/\s+/g, ' ')}`);
  await page.screenshot({ path: join(shots, 'keep-editor-make-sheet.png') });
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  await full.waitFor();
  await full.getByRole('button', { name: '← All clips' }).click();
  await page.getByTestId('keep-heading').waitFor();
  // Back beside the carousel, the side editor sums up the sound and shows where the music plays.
  await editor.getByTestId('summary-sound').filter({ hasText: 'own tune' }).waitFor();
  await editor.locator('[title="Where the music plays"]').waitFor();
  await page.screenshot({ path: join(shots, 'keep-edit-music.png') });
  await page.keyboard.press('e');
  await editor.waitFor({ state: 'detached' });

  // Make the kept clips.
  const make = page.getByTestId('make-button');
  await page.waitForFunction(() => !document.querySelector('[data-testid="make-button"]')?.disabled, null, { timeout: 60000 });
  assert.match(await make.innerText(), /^Make 2 clips/);
  await make.click();
  for (const until = Date.now() + 120000; clipsFolderFiles(dirs.out).length < 2; ) {
    assert.ok(Date.now() < until, 'the kept clips were not made\n' + app.log());
    await page.waitForTimeout(200);
  }
  await page.screenshot({ path: join(shots, 'keep-made.png') });
  assert.equal(clipsFolderFiles(dirs.out).length, 2, JSON.stringify(clipsFolderFiles(dirs.out)));
  // The edited clip carries its own music, its trim and its cut word in the clips file.
  const clipsDir = join(dirs.work, 'clips');
  const files = readdirSync(clipsDir).filter((f) => f.endsWith('.json'));
  const clips = files.flatMap((f) => JSON.parse(readFileSync(join(clipsDir, f), 'utf8')).clips ?? []);
  const edited = clips.find((c) => c.music?.track);
  assert.ok(edited, 'a clip has the own music');
  assert.equal(edited.music.music, 10, 'the level slid on it');
  assert.equal(clips.filter((c) => c.music).length, 1, 'no other clip took its sound');
  assert.ok(edited.kept, 'the clip with music is kept');
  assert.notEqual(edited.end_s, edited.found?.end_s, 'its end was trimmed');

  // Home, then the project again from its card: clips but no highlight, and it opens with its
  // file: its name in the bar, and Set up ready to find more.
  await page.waitForFunction(() => document.querySelector('[data-screen]')?.getAttribute('data-screen') === 'results', null, { timeout: 60000 });
  await page.locator('[data-place="projects"]').click();
  await page.getByRole('button', { name: /^Open beach walk/ }).click();
  await page.getByTestId('project-name').filter({ hasText: 'beach walk' }).waitFor({ timeout: 20000 });
  await page.locator('[data-step="setup"]').click();
  await page.locator('[data-screen="setup"]').waitFor();
  await page.waitForFunction(() => /^40\.0s · /.test(document.querySelector('[data-testid="setup-meta"]')?.textContent ?? ''), null, { timeout: 20000 });
  await page.screenshot({ path: join(shots, 'keep-reopened-setup.png') });
  const hint = () => page.evaluate(() => document.querySelector('[data-testid="setup-hint"]')?.textContent ?? null);
  assert.notEqual(await hint(), "Can't find this video. Reconnect its drive.");
  assert.equal(await hint(), 'Every underlined word is a choice. Click one to change it.');
});
