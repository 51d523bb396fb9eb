// Keep keeps the user's place in the real window: on the third clip with the order switched to
// "As filmed", a look at Set up and back comes back to that clip in that order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, findClipsOnly, hasCommands, launchOnProjects, makeVideo } from '../lib/app.js';

const NEEDED = ['probe_video', 'prepare_media', 'media', 'timeline', 'find_clips', 'clips'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('Keep comes back to the clip and the order the user left after a look at Set up', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const { page, dirs } = await launchOnProjects(t, { TOVU_STANDIN_DELAY_MS: '20' });
  const video = join(dirs.root, 'harbour walk.mp4');
  makeVideo(video, 40);

  await dropOnWindow(page, [video]);
  await findClipsOnly(page);
  const heading = page.getByTestId('keep-heading');
  const count = Number((await heading.innerText()).match(/(\d+) to decide/)?.[1] ?? 0);
  assert.ok(count >= 3, 'at least three clips were found: ' + (await heading.innerText()));

  // "As filmed", then on to the third clip.
  const order = page.getByTitle('Change the order the clips are in');
  await order.click();
  await order.filter({ hasText: /^As filmed$/ }).waitFor();
  const meta = page.getByTestId('clip-meta');
  await page.keyboard.press('ArrowRight');
  await meta.filter({ hasText: /^Clip 2 of / }).waitFor();
  await page.keyboard.press('ArrowRight');
  await meta.filter({ hasText: /^Clip 3 of / }).waitFor();
  const title = await page.getByTestId('clip-title').innerText();

  // A look at Set up, and back.
  await page.locator('[data-step="setup"]').click();
  await page.locator('[data-screen="setup"]').waitFor();
  await page.locator('[data-step="keep"]').click();
  await heading.waitFor();
  await meta.waitFor();
  assert.match(await meta.innerText(), /^Clip 3 of /);
  assert.equal(await page.getByTestId('clip-title').innerText(), title);
  assert.equal(await order.innerText(), 'As filmed');
  await page.screenshot({ path: join(shots, 'keep-place-kept.png') });
});
