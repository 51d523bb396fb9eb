// Later starts of Tovu hand their files to the window that runs: while it is still starting,
// when they bring more files than a hand-over carries, when the window has stopped taking
// starts at all, and when it answers only after the start has given up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { APP_VERSION, appEnv, launchApp, launchOnProjects, makeRoot, makeVideo, runToEnd, until } from '../lib/app.js';

const socketIn = (folder) => readdirSync(folder).find((name) => name.endsWith('.sock'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process that holds the lock beside the window's socket: the window.
function windowHolding(socket) {
  const inode = statSync(socket + '.lock').ino;
  const held = readFileSync('/proc/locks', 'utf8')
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .find((fields) => fields[1] === 'FLOCK' && Number(fields[5]?.split(':')[2]) === inode);
  return held ? Number(held[4]) : null;
}

test('a video handed over while the window is still starting opens as if given to the first start', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const set = await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: APP_VERSION })]);
  assert.equal(set.code, 0, set.out);
  const video = join(dirs.root, 'lake swim.mp4');
  makeVideo(video, 8);

  const launching = launchApp(dirs);
  // As soon as the window's socket is there, long before its page listens.
  assert.ok(await until(() => socketIn(dirs.root), 30000), 'the window never made its socket');
  const second = await runToEnd(appEnv(dirs), [video], 20000);
  const app = await launching;
  t.after(() => app.stop());
  assert.equal(second.code, 0, second.out);
  await app.page.getByRole('button', { name: 'lake swim. Rename' }).waitFor({ timeout: 30000 });
  await app.page.locator('[data-screen="setup"]').waitFor({ timeout: 15000 });
});

test('a start whose files do not all fit, or whose window stopped taking starts, says so and exits 1', async (t) => {
  const { dirs, env, child } = await launchOnProjects(t);
  const socket = join(dirs.root, socketIn(dirs.root));

  // One more than a hand-over carries: the window takes the rest, the start names what is left.
  const many = Array.from({ length: 1001 }, (_, i) => join(dirs.root, `note-${i}.txt`));
  const cut = await runToEnd(env, many, 20000);
  assert.equal(cut.code, 1, cut.out);
  assert.match(cut.out, /^Tovu is already open, but its window didn't take 1 of these files; open it from there\.$/m);

  // The window stopped, and its queue of waiting starts full.
  child.kill('SIGSTOP');
  const queued = [];
  try {
    for (let i = 0; i < 32; ++i) {
      const c = connect(socket);
      c.on('error', () => undefined);
      const went = await new Promise((resolve) => {
        const timer = setTimeout(() => resolve('waiting'), 2000);
        c.once('connect', () => (clearTimeout(timer), resolve('connected')));
        c.once('error', () => (clearTimeout(timer), resolve('refused')));
      });
      queued.push(c);
      if (went !== 'connected') break;
    }
    const stopped = await runToEnd(env, [join(dirs.root, 'lake swim.mp4')], 30000);
    assert.equal(stopped.code, 1, stopped.out);
    assert.match(stopped.out, /^Tovu is already open, but its window didn't take these files; open them from there\.$/m);
  } finally {
    for (const c of queued) c.destroy();
    child.kill('SIGCONT');
  }
  assert.equal(child.exitCode, null);
});

test('a start that gave up on a window slow to answer has its files opened nowhere', async (t) => {
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const set = await runToEnd(appEnv(dirs), ['call', 'set_preferences', JSON.stringify({ onboarded: true, seenVersion: APP_VERSION })]);
  assert.equal(set.code, 0, set.out);
  const givenUp = join(dirs.root, 'given up.mp4');
  const later = join(dirs.root, 'lake swim.mp4');
  makeVideo(givenUp, 4);
  makeVideo(later, 4);

  const launching = launchApp(dirs);
  // Stopped as soon as its socket is there, before it serves it, for longer than a start waits.
  const name = await until(() => socketIn(dirs.root), 30000);
  assert.ok(name, 'the window never made its socket');
  const pid = await until(() => windowHolding(join(dirs.root, name)), 5000);
  assert.ok(pid, 'no process holds the lock beside the socket');
  process.kill(pid, 'SIGSTOP');
  let gaveUp;
  try {
    gaveUp = await runToEnd(appEnv(dirs), [givenUp], 20000);
  } finally {
    process.kill(pid, 'SIGCONT');
  }
  assert.equal(gaveUp.code, 1, gaveUp.out);
  assert.match(gaveUp.out, /^Tovu is already open, but its window didn't take these files; open them from there\.$/m);

  const app = await launching;
  t.after(() => app.stop());
  await app.page.locator('[data-screen="projects"]').waitFor({ timeout: 30000 });
  // The window has served the start that gave up by now; what it would have opened would be
  // on its way.
  await sleep(2000);
  assert.equal(await app.page.locator('[data-screen="setup"]').count(), 0, 'a video opened');

  // A start it hears in time is taken, and only its video opens.
  const taken = await runToEnd(appEnv(dirs), [later], 20000);
  assert.equal(taken.code, 0, taken.out);
  await app.page.getByRole('button', { name: 'lake swim. Rename' }).waitFor({ timeout: 30000 });
  assert.equal(await app.page.getByRole('button', { name: 'given up. Rename' }).count(), 0);
});
