// Starts the real app offscreen with a temporary HOME and its web view's debugging port,
// and attaches Playwright to its window through the CDP proxy.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync, utimesSync } from 'node:fs';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startCdpProxy } from './cdp-proxy.js';

const here = dirname(fileURLToPath(import.meta.url));
export const APP_VERSION = JSON.parse(readFileSync(join(here, '..', '..', 'contract', 'tovu.json'), 'utf8')).version;
export const desktopExe = process.env.TOVU_DESKTOP
  ? resolve(process.env.TOVU_DESKTOP)
  : resolve(here, '..', '..', 'build', 'tovu-desktop');
// The same build's own window for tests (test-app/ in the build folder): it trusts the
// tests' update key (in test-update-keys/ beside it) and takes the TOVU_TEST_ variables of
// docs/environment.md. The window people run has neither.
export const buildDir = dirname(desktopExe);
export const testDesktopExe = join(buildDir, 'test-app', 'tovu-desktop');
export const testUpdateKeys = join(buildDir, 'test-update-keys');

export function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

// A temporary root with home/, work/ (with media/) and out/.
export function makeRoot() {
  const root = mkdtempSync(join(tmpdir(), 'tovu-e2e-'));
  for (const d of ['home', 'work/media', 'out']) mkdirSync(join(root, d), { recursive: true });
  // The apps launched over these folders: removing the folders stops them first, since a
  // running app (or an engine it started) may write there meanwhile and fail the removal.
  const apps = new Set();
  return {
    root,
    home: join(root, 'home'),
    work: join(root, 'work'),
    out: join(root, 'out'),
    apps,
    remove: async () => {
      for (const app of apps) await app.stop();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

export function appEnv(dirs, extra = {}) {
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: dirs.home,
    TOVU_WORK_DIR: dirs.work,
    TOVU_OUTPUT_DIR: dirs.out,
    XDG_RUNTIME_DIR: dirs.root,
    QT_QPA_PLATFORM: 'offscreen',
    // No desktop session here: nothing to reach over D-Bus.
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=' + join(dirs.root, 'no-bus'),
    ...extra,
  };
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

// Runs the app once to its end (a second start, say) and gives its exit code and output.
export function runToEnd(env, args = [], timeoutMs = 20000, exe = desktopExe) {
  return new Promise((res) => {
    const child = spawn(exe, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      res({ code, signal, out });
    });
  });
}

async function waitForBrowser(port, child, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error('the app ended early with ' + child.exitCode);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json/version`);
      if (res.ok) return (await res.json()).webSocketDebuggerUrl;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the web view never opened its debugging port');
}

// Starts the app (`exe`, the build's own unless given) and gives {child, browser, page,
// log(), stop()}.
export async function launchApp(dirs, extraEnv = {}, { exe = desktopExe, args = [] } = {}) {
  const port = await freePort();
  const env = appEnv(dirs, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...extraEnv });
  const child = spawn(exe, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((r) => child.once('exit', r));
  let proxy, browser;
  try {
    const wsUrl = await waitForBrowser(port, child, 30000);
    proxy = await startCdpProxy(wsUrl);
    browser = await chromium.connectOverCDP(proxy.url);
    const page = await firstPage(browser);
    let stopped = null;
    const app = {
      child,
      browser,
      page,
      env,
      log: () => output,
      // Once, however often it is asked.
      stop: () =>
        (stopped ??= (async () => {
          await browser.close().catch(() => undefined);
          await proxy.close();
          if (child.exitCode === null) child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
          await exited;
          clearTimeout(timer);
        })()),
    };
    dirs.apps?.add(app);
    return app;
  } catch (e) {
    if (browser) await browser.close().catch(() => undefined);
    if (proxy) await proxy.close();
    child.kill('SIGKILL');
    await exited;
    e.message += '\n--- app output ---\n' + output;
    throw e;
  }
}

async function firstPage(browser) {
  const until = Date.now() + 20000;
  while (Date.now() < until) {
    for (const context of browser.contexts()) {
      const page = context.pages().find((p) => p.url().startsWith('app://tovu/'));
      if (page) return page;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the window never loaded its page');
}

// Polls until find() gives something, or gives its last answer after ms.
export async function until(find, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = find();
    if (found || Date.now() > end) return found;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A few seconds of H.264/AAC video made with ffmpeg's lavfi sources.
export function makeVideo(path, seconds = 6) {
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=320x180:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '25', '-c:a', 'aac', '-shortest',
    '-movflags', '+faststart', path,
  ]);
  if (!existsSync(path)) throw new Error('ffmpeg made no video');
}

// The first of these commands this build does not have, or null.
async function missingCommand(commands) {
  const dirs = makeRoot();
  try {
    for (const command of commands) {
      const probe = await runToEnd(appEnv(dirs), ['call', command, '{}']);
      if (probe.out.includes('has no command named')) return command;
    }
    return null;
  } finally {
    dirs.remove();
  }
}

// Whether this build has all of `commands`; when it has not, the test is skipped and says
// which one is missing.
export async function hasCommands(t, commands) {
  const missing = await missingCommand(commands);
  if (missing) t.skip(`this build has no ${missing} yet`);
  return !missing;
}

// Runs one command without the window, checks that it worked and gives its output.
export async function callOk(dirs, command, args) {
  const run = await runToEnd(appEnv(dirs), ['call', command, JSON.stringify(args)]);
  assert.equal(run.code, 0, `${command}: ${run.out}`);
  return run.out;
}

// A user who has finished onboarding watches the folder incoming/ in the root, into which a
// settled video of `seconds` arrives after the folder was chosen (what is there already counts
// as seen). Gives the video's path.
export async function watchedVideo(dirs, seconds = 32) {
  const incoming = join(dirs.root, 'incoming');
  mkdirSync(incoming);
  await callOk(dirs, 'set_preferences', { onboarded: true, seenVersion: APP_VERSION });
  await callOk(dirs, 'set_watch_folder', { folder: incoming });
  const video = join(incoming, 'trip.mp4');
  makeVideo(video, seconds);
  const past = new Date(Date.now() - 120_000);
  utimesSync(video, past, past);
  return video;
}

// Starts the app for a user who has finished onboarding and waits for the projects home;
// the test's end stops it and removes its folders. `options` as launchApp's, and
// `preferences` set beside the onboarding's.
export async function launchOnProjects(t, extraEnv = {}, options = {}) {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const preferences = { onboarded: true, seenVersion: APP_VERSION, ...options.preferences };
  const set = await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify(preferences)]);
  if (set.code !== 0) throw new Error('set_preferences failed: ' + set.out);
  const app = await launchApp(dirs, extraEnv, options);
  await app.page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  return { ...app, dirs };
}

// Delivers a drop of these paths to the page the way the shell does: as the bridge's
// "message" signal on the web channel.
export async function dropOnWindow(page, paths) {
  await page.evaluate(async (dropped) => {
    const transport = window.qt.webChannelTransport;
    const bridgeHandler = transport.onmessage;
    const index = await new Promise((resolve) => {
      // A second channel on the same transport finds the signal's index, then hands the
      // transport back to the page's own channel.
      new window.QWebChannel(transport, (channel) => {
        channel.objects.tovu.message.connect(() => undefined);
        resolve(Number(Object.keys(channel.objects.tovu.__objectSignals__)[0]));
      });
    });
    transport.onmessage = bridgeHandler;
    const text = JSON.stringify({ event: 'tovu://drag-drop', payload: { paths: dropped } });
    transport.onmessage({ data: JSON.stringify({ type: 1, object: 'tovu', signal: index, args: [text] }) });
  }, paths);
}

// Sets up a dropped video for clips only, starts it, and waits on Keep until clips are found.
export async function findClipsOnly(page) {
  const sentence = page.getByTestId('setup-sentence');
  await sentence.waitFor({ timeout: 20000 });
  await sentence.locator('[data-word="clips"]').click();
  const yes = page.getByRole('region', { name: 'Clips to post' }).getByRole('button', { name: 'Yes', exact: true });
  if ((await yes.getAttribute('aria-pressed')) !== 'true') await yes.click();
  await sentence.locator('[data-word="cut"]').click();
  const no = page.getByRole('region', { name: 'The highlight' }).getByRole('button', { name: 'No', exact: true });
  if ((await no.getAttribute('aria-pressed')) !== 'true') await no.click();
  await sentence.locator('[data-word="cut"]').click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('setup-start').click();
  await page.getByTestId('keep-heading').waitFor({ timeout: 120000 });
}

// Sets up a dropped video for a highlight of the given length and no clips, starts it, and
// waits on Keep until the highlight is made.
export async function makeHighlight(page, length = '30s') {
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');
  await sentence.waitFor();
  // The highlight first: turning clips off is refused while nothing else would be made, and
  // the kind guessed for the video may have left clips as the only thing.
  await sentence.locator('[data-word="cut"]').click();
  const cutPanel = page.getByRole('region', { name: 'The highlight' });
  await cutPanel.getByRole('button', { name: 'Yes' }).click();
  await cutPanel.getByRole('button', { name: length, exact: true }).click();
  await sentence.locator('[data-word="cut"]').click();
  await sentence.locator('[data-word="clips"]').click();
  const clipsPanel = page.getByRole('region', { name: 'Clips to post' });
  const noClips = clipsPanel.getByRole('button', { name: 'No', exact: true });
  if ((await noClips.getAttribute('aria-pressed')) !== 'true') await noClips.click();
  await page.waitForFunction(() => document.querySelector('[aria-label="Clips to post"] button[aria-pressed="true"]')?.textContent === 'No');
  await sentence.locator('[data-word="clips"]').click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('setup-start').click();
  await page.locator('[data-face="keep"]').waitFor({ timeout: 120000 });
  await page.waitForFunction((made) => document.querySelector('[data-tab="cut"]')?.textContent?.includes(made), length, { timeout: 120000 });
}

/** Records each layout glide the page starts from now on (the element's data-glide, where it starts, how long). */
export async function recordGlides(page) {
  await page.evaluate(() => {
    window.__glides = [];
    if (window.__glidesRecorded) return;
    window.__glidesRecorded = true;
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (frames, options) {
      if (this.dataset?.glide) window.__glides.push({ on: this.dataset.glide, from: frames[0]?.transform, ms: options?.duration });
      return animate.call(this, frames, options);
    };
  });
}

export const glides = (page) => page.evaluate(() => window.__glides ?? []);
