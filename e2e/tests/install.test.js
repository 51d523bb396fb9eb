// Tovu installed as a desktop application: `cmake --install` into a temporary prefix, then
// started from there, far from the source tree and the build. The installed window takes a
// video handed over by a second start (as the menu entry's "Open with" does) while it shows
// another screen than the projects home, and makes a highlight with the installed engine; a
// first start given a video opens it. (tests/packaging/install_test.sh checks the layout, the
// engine the installed program finds, the menu entry, the icons and the metadata.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, hasCommands, launchApp, launchOnProjects, makeHighlight, makeVideo, runToEnd } from '../lib/app.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('installed into a prefix, Tovu opens a handed-over video and makes a highlight with its own engine', async (t) => {
  if (!(await hasCommands(t, ['probe_video', 'run_pipeline']))) return;
  mkdirSync(shots, { recursive: true });
  const root = mkdtempSync(join(tmpdir(), 'tovu-install-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const prefix = join(root, 'my apps');
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'pipe' });
  const launcher = join(prefix, 'bin', 'tovu-desktop');

  // Started from the prefix, with nothing of the build on its PATH, Tovu finds its engine there.
  const path = { PATH: '/usr/local/bin:/usr/bin:/bin' };
  const shown = await launchOnProjects(t, path, { exe: launcher });
  const { page, dirs, env } = shown;

  // A second start with a video, as the menu entry's %F gives it, hands it to the window,
  // which takes it on whatever screen it shows: here the library, with the settings open.
  await page.locator('button[data-place="library"]').click();
  await page.locator('[data-screen="library"]').waitFor({ timeout: 15000 });
  await page.locator('button[data-place="settings"]').click();
  const sheet = page.locator('[role="dialog"][aria-label="Settings"]');
  await sheet.waitFor({ timeout: 15000 });
  const video = join(dirs.root, 'lake swim.mp4');
  makeVideo(video, 40);
  const second = await runToEnd(env, [video], 20000, launcher);
  assert.equal(second.code, 0, second.out);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await page.screenshot({ path: join(shots, 'installed-opened-from-library.png') });
  await makeHighlight(page, '30s');
  await page.screenshot({ path: join(shots, 'installed-highlight.png') });
  const made = spawnSync('find', [dirs.out, '-name', '*.mp4'], { encoding: 'utf8' }).stdout.trim();
  assert.ok(made.length > 0, 'a highlight was made in the output folder');

  // A name half typed in the bar is saved when another video opened with Tovu takes the
  // window elsewhere, as when the user presses elsewhere.
  await page.getByRole('button', { name: 'lake swim. Rename' }).click();
  await page.getByRole('textbox', { name: 'Project name' }).fill('Lake day');
  const river = join(dirs.root, 'river.mp4');
  makeVideo(river, 8);
  assert.equal((await runToEnd(env, [river], 20000, launcher)).code, 0);
  await page.getByRole('button', { name: 'river. Rename' }).waitFor({ timeout: 20000 });
  const renamed = async () => (await runToEnd(env, ['call', 'library', '{}'], 20000, launcher)).out.includes('"Lake day"');
  const end = Date.now() + 10000;
  while (!(await renamed()) && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
  assert.ok(await renamed(), 'the name typed was saved');

  // Started anew with a video, as "Open with Tovu" does when Tovu is not running: it opens.
  await shown.stop();
  const again = await launchApp(dirs, path, { exe: launcher, args: [river] });
  t.after(() => again.stop());
  await again.page.locator('[data-screen="setup"]').waitFor({ timeout: 30000 });
  await again.page.screenshot({ path: join(shots, 'installed-opened-with.png') });
});
