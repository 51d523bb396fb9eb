// The page's updater operations against a feed on this computer, in the tests' own window
// (it trusts the tests' update key): an update is found, its package downloaded and
// verified, and refused when it is signed by a key the app does not trust; a feed that is
// missing is reported as missing. The update sheet offers what the start-up look found and
// says when it did not install. The window people run, built without a key, has no updater
// and says so. A release made by scripts/package.sh installs over the folder the app runs
// from, and the app restarts into it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { APP_VERSION, buildDir, launchApp, launchOnProjects, makeRoot, testDesktopExe, testUpdateKeys, until } from '../lib/app.js';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

function signed(dir, key) {
  const file = join(dir, 'package.tar.gz');
  const signature = `${file}.minisig`;
  const done = spawnSync('minisign', ['-S', '-s', join(testUpdateKeys, `${key}.key`), '-t', 'e2e', '-x',
    signature, '-m', file]);
  assert.equal(done.status, 0, String(done.stderr));
  return readFileSync(signature).toString('base64');
}

// A feed on this computer offering 99.0.0 with a package signed by the app's key; `state`
// changes what it serves.
async function localFeed(t) {
  const dir = mkdtempSync(join(tmpdir(), 'tovu-update-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const pkg = Buffer.from('a package that is never installed here');
  writeFileSync(join(dir, 'package.tar.gz'), pkg);
  const state = { signature: signed(dir, 'update'), feed: true };
  const server = createServer((req, res) => {
    if (req.url === '/latest-v2.json' && state.feed) {
      const origin = `http://127.0.0.1:${server.address().port}`;
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({
        version: '99.0.0',
        notes: 'Everything is new',
        platforms: { 'linux-x86_64': { url: `${origin}/package.tar.gz`, signature: state.signature } },
      }));
    } else if (req.url === '/package.tar.gz') {
      res.writeHead(200, { 'content-length': pkg.length });
      res.end(pkg);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  return { dir, state, feed: `http://127.0.0.1:${server.address().port}/latest-v2.json` };
}

test('the update sheet offers the update found at start, installs only a verified package and refuses a wrong signature; a missing feed says so', async (t) => {
  mkdirSync(shots, { recursive: true });
  const { dir, state, feed } = await localFeed(t);
  const { page } = await launchOnProjects(t, { TOVU_UPDATE_FEED_URL: feed }, { exe: testDesktopExe });
  const sheet = page.getByRole('dialog', { name: 'Tovu 99.0.0 is ready' });
  await sheet.waitFor({ timeout: 20000 });
  assert.match(await sheet.innerText(), /Tovu 99\.0\.0 is here[\s\S]*Everything is new/i);
  await page.screenshot({ path: join(shots, 'update-sheet.png') });
  await page.evaluate(() => {
    window.updateEvents = [];
    window.__TOVU__.listen('tovu:update-download', (e) => window.updateEvents.push(e.payload.event));
  });
  const status = sheet.getByTestId('update-status');

  // Signed by the app's key: downloaded and verified. The package is no program, so the
  // install is refused and nothing is swapped.
  await sheet.getByRole('button', { name: 'Install and restart' }).click();
  await status.filter({ hasText: "That didn't install." }).waitFor({ timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.updateEvents), ['Started', 'Progress', 'Finished']);

  // Signed by another key: refused before anything is installed.
  state.signature = signed(dir, 'other');
  await page.evaluate(() => { window.updateEvents = []; return window.__TOVU__.builtin('updater.check', {}); });
  await sheet.getByRole('button', { name: 'Try again' }).click();
  await page.waitForFunction(() => window.updateEvents.length >= 2);
  await status.filter({ hasText: "That didn't install. Try again, or later from Settings." }).waitFor({ timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.updateEvents), ['Started', 'Progress']);
  await page.screenshot({ path: join(shots, 'update-refused.png') });
  await sheet.getByRole('button', { name: 'Later' }).click();
  await sheet.waitFor({ state: 'detached' });

  // The same operations as the page reaches them, each answering in its own words.
  state.signature = signed(dir, 'update');
  const run = (operation, args) => page.evaluate(async ([op, a]) => {
    try {
      return { ok: true, value: await window.__TOVU__.builtin(op, a || {}) };
    } catch (error) {
      return { ok: false, error: String(error && error.message ? error.message : error) };
    }
  }, [operation, args]);

  const found = await run('updater.check', { timeout: 10000 });
  assert.equal(found.ok, true, found.error);
  assert.equal(found.value.version, '99.0.0');
  assert.equal(found.value.body, 'Everything is new');
  const downloaded = await run('updater.download');
  assert.equal(downloaded.ok, true, downloaded.error);

  state.signature = signed(dir, 'other');
  assert.equal((await run('updater.check')).ok, true);
  const refused = await run('updater.download');
  assert.equal(refused.ok, false);
  assert.match(refused.error, /signed with a key this app does not trust/);

  state.feed = false;
  const missing = await run('updater.check');
  assert.equal(missing.ok, false);
  assert.match(missing.error, /has no update feed/);
  assert.doesNotMatch(missing.error, /not found|plugin/);
});

// The key the build was configured with, or '' (from the build's CMake cache).
function configuredKey() {
  const cache = readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8');
  return (cache.match(/^TOVU_UPDATE_PUBLIC_KEY:STRING=(.*)$/m)?.[1] ?? '').trim();
}

test('a window built without an update key has no updater and says so under Updates', async (t) => {
  if (configuredKey()) return t.skip('this build was configured with an update key');
  const { feed } = await localFeed(t);
  const { page } = await launchOnProjects(t, { TOVU_UPDATE_FEED_URL: feed });
  const noUpdater = 'This build of Tovu has no updater: it was built without a key to check updates with.';
  for (const operation of ['updater.check', 'updater.download']) {
    const refused = await page.evaluate((op) => window.__TOVU__.builtin(op, {}).then(() => null, (e) => ({ message: String(e?.message ?? e), kind: e?.kind })), operation);
    assert.deepEqual(refused, { message: noUpdater, kind: 'not_allowed' }, operation);
  }

  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const updates = page.getByRole('dialog', { name: 'Settings' }).getByRole('region', { name: 'Updates' });
  await updates.getByRole('button', { name: 'Check now' }).click();
  await updates.getByText(noUpdater, { exact: true }).waitFor({ timeout: 10000 });
  // Nothing was offered at start either.
  assert.equal(await page.getByRole('dialog', { name: /is ready$/ }).count(), 0);
});

// The processes running this program, by their /proc entries.
function running(program) {
  return readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).map(Number).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === program;
    } catch {
      return false;
    }
  });
}

test('a release made by the package script installs over the folder the app runs from, and the app restarts into it', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tovu-release-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  // The tests' own window, run from a copy: the install replaces that copy's folder.
  const app = join(root, 'app');
  cpSync(dirname(testDesktopExe), app, { recursive: true });
  const dist = join(root, 'dist');
  const server = createServer((req, res) => {
    const name = basename(req.url);
    if (!readdirSync(dist).includes(name)) {
      res.writeHead(404);
      return res.end();
    }
    const bytes = readFileSync(join(dist, name));
    res.writeHead(200, { 'content-length': bytes.length });
    res.end(bytes);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  const origin = `http://127.0.0.1:${server.address().port}`;
  execFileSync('bash', [join(repo, 'scripts', 'package.sh'), '--build', buildDir, '--out', dist,
    '--sign', join(testUpdateKeys, 'update.key'), '--url', origin, '--notes', 'Made by the release script'], { stdio: 'pipe' });

  // The copy counts itself older than the package, which is this very build.
  const { page, child } = await launchOnProjects(t, {
    TOVU_UPDATE_FEED_URL: `${origin}/latest-v2.json`,
    TOVU_TEST_UPDATER_VERSION: '0.0.1',
  }, { exe: join(app, 'tovu-desktop') });
  const sheet = page.getByRole('dialog', { name: `Tovu ${APP_VERSION} is ready` });
  await sheet.waitFor({ timeout: 20000 });
  assert.match(await sheet.innerText(), /Made by the release script/);
  await sheet.getByRole('button', { name: 'Install and restart' }).click();

  // The folder now holds the package's programs (the window people run reads none of the
  // tests' hooks), and the app started again from it.
  const window = join(app, 'tovu-desktop-window');
  const restarted = await until(() => running(window).find((pid) => pid !== child.pid), 60000);
  t.after(() => {
    try {
      process.kill(restarted, 'SIGKILL');
    } catch {}
  });
  assert.ok(restarted, 'the app started again from its folder');
  assert.ok(!readFileSync(window).includes('TOVU_TEST_'), 'the installed window is the release one');
  assert.deepEqual(readdirSync(app).sort(), ['fonts', 'pipeline', 'tovu-desktop', 'tovu-desktop-window']);
  assert.deepEqual(readdirSync(join(app, 'fonts')).sort(), ['Anton-Regular.ttf', 'OFL.txt'], 'the caption font comes with the update');
  assert.equal(execFileSync(join(app, 'tovu-desktop'), ['--version']).toString().trim(), `tovu-desktop ${APP_VERSION}`);
  assert.deepEqual(readdirSync(root).sort(), ['app', 'dist'], 'nothing of the swap is left beside the folder');
  process.kill(restarted, 'SIGTERM');
  await until(() => !running(window).includes(restarted), 10000);
});

// What an install left beside the folder the app runs from (the old files a FUSE drive kept for
// the program still running, or an install killed partway), marked by the updater, goes when
// the app starts next, though the user has not finished onboarding and no update is looked for.
// A folder of the same form that the updater did not mark, holding the user's things, stays.
test('a folder the updater marked and left beside the install goes at the next start, onboarded or not; an unmarked one stays', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tovu-leftover-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const app = join(root, 'app');
  cpSync(dirname(testDesktopExe), app, { recursive: true });
  const left = join(root, '.app.update.Kq3xZ9');
  mkdirSync(left);
  writeFileSync(join(left, '.tovu-update-leftover'), '');
  writeFileSync(join(left, 'tovu-desktop'), 'old program');
  const users = join(root, '.app.update.ABCDEF');
  mkdirSync(users);
  writeFileSync(join(users, 'notes.txt'), 'mine');

  const dirs = makeRoot();
  t.after(() => dirs.remove());
  await launchApp(dirs, { TOVU_UPDATE_FEED_URL: 'http://127.0.0.1:9/latest-v2.json' }, { exe: join(app, 'tovu-desktop') });
  assert.ok(await until(() => !existsSync(left), 20000), 'the marked folder went');
  assert.deepEqual(readdirSync(root).sort(), ['.app.update.ABCDEF', 'app']);
  assert.equal(readFileSync(join(users, 'notes.txt'), 'utf8'), 'mine');
});
