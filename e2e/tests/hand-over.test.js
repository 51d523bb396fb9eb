// Later starts of Tovu hand their files to the window that runs: while it is still starting,
// when they bring more files than a hand-over carries, and when the window has stopped
// taking starts at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { APP_VERSION, appEnv, launchApp, launchOnProjects, makeRoot, makeVideo, runToEnd, until } from '../lib/app.js';

const socketIn = (folder) => readdirSync(folder).find((name) => name.endsWith('.sock'));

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
