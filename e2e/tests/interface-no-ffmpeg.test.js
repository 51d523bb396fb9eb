// The health gate when ffmpeg cannot be found: the app runs with ffmpeg gone from PATH and,
// in a mount namespace of its own, from the system folders it also looks in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const realExe = process.env.TOVU_DESKTOP
  ? resolve(process.env.TOVU_DESKTOP)
  : resolve(here, '..', '..', 'build', 'tovu-desktop');
const scratch = mkdtempSync(join(tmpdir(), 'tovu-no-ffmpeg-'));
const emptyBin = join(scratch, 'bin');
mkdirSync(emptyBin);
const wrapper = join(scratch, 'tovu-desktop');
writeFileSync(
  wrapper,
  `#!/bin/sh
exec /usr/bin/unshare -m --propagation private /bin/sh -c '
for f in /usr/bin/ffprobe /usr/bin/ffmpeg /usr/local/bin/ffprobe /usr/local/bin/ffmpeg; do
  if [ -e "$f" ]; then /bin/mount --bind /dev/null "$f" || exit 97; fi
done
exec "$0" "$@"' '${realExe}' "$@"
`,
);
chmodSync(wrapper, 0o755);
process.env.TOVU_DESKTOP = wrapper;
const { appEnv, launchApp, makeRoot, runToEnd } = await import('../lib/app.js');

const isRoot = process.getuid && process.getuid() === 0;

test('without ffmpeg the gate explains, and Continue anyway goes on', { skip: !isRoot && 'needs root for a mount namespace' }, async (t) => {
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const env = { PATH: emptyBin };
  const health = await runToEnd(appEnv(dirs, env), ['call', 'health', '{}']);
  assert.equal(health.code, 0, health.out);
  assert.equal(JSON.parse(health.out.trim().split('\n').pop()).ffmpeg, false, health.out);

  const app = await launchApp(dirs, env);
  t.after(() => app.stop());
  const { page } = app;
  const gate = page.locator('[data-screen="health-gate"]');
  await page.getByRole('button', { name: 'Continue anyway' }).waitFor({ timeout: 15000 });
  // It stays past the 2 s wait until the user acts.
  await page.waitForTimeout(2500);
  const text = await gate.textContent();
  for (const line of [
    'ffmpeg is missing',
    "Tovu's video engine is not installed",
    'Tovu needs ffmpeg to read and write video. Install it with the line below.',
    'Run that line in a terminal, then press Check again.',
    'Check again',
  ]) {
    assert.ok(text.includes(line), `the gate says "${line}": ${text}`);
  }
  assert.ok((await page.getByTestId('gate-hint').textContent()).length > 0);

  await page.getByRole('button', { name: 'Check again' }).click();
  await page.getByRole('button', { name: 'Check again' }).waitFor();
  assert.equal(await gate.count(), 1);

  await page.getByRole('button', { name: 'Continue anyway' }).click();
  await gate.waitFor({ state: 'detached' });
  await page.locator('[data-screen="onboarding"]').waitFor();
});
