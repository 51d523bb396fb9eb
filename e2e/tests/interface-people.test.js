// Featuring someone in the real window with the stand-in engine's scripted people: a video
// dropped on the window opens on Set up, the people picker looks for people and animals,
// one is named and picked, its other appearance is confirmed in the find sheet, and the
// highlight started from Set up asks the engine for that person.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeVideo, hasCommands } from '../lib/app.js';

const NEEDED = [
  'probe_video', 'timeline', 'run_pipeline', 'people_scan', 'people_gallery', 'targets', 'add_target',
  'detect_people', 'find_matches', 'target_matches', 'set_match_verdict',
];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

// Two people (the second the first seen again later) and a dog.
const PEOPLE = JSON.stringify([
  { class: 'person', start_ms: 0, end_ms: 9000, box_from: [0.1, 0.2, 0.35, 0.9], box_to: [0.2, 0.2, 0.45, 0.9] },
  { class: 'person', start_ms: 12000, end_ms: 19500, box_from: [0.55, 0.25, 0.8, 0.95], same_as: 0 },
  { class: 'dog', start_ms: 3000, end_ms: 8000, box_from: [0.6, 0.6, 0.9, 0.95] },
]);

function engineLines(logPath) {
  if (!existsSync(logPath)) return [];
  return readFileSync(logPath, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

test('look for people, pick one, confirm where they appear and start a highlight featuring them', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const engineLog = join(tmpdir(), `tovu-people-engine-${process.pid}.log`);
  t.after(() => rmSync(engineLog, { force: true }));
  const app = await launchOnProjects(t, { TOVU_STANDIN_PEOPLE: PEOPLE, TOVU_STANDIN_LOG: engineLog });
  const { page, dirs } = app;
  const video = join(dirs.root, 'park walk.mp4');
  makeVideo(video, 20);

  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');

  // A highlight, so the sentence has its "featuring" word.
  await sentence.locator('[data-word="cut"]').click();
  const cutPanel = page.getByRole('region', { name: 'The highlight' });
  await cutPanel.getByRole('button', { name: 'Yes' }).click();
  await sentence.locator('[data-word="cast"]').click();
  const panel = page.getByRole('region', { name: 'Who is it about?' });
  assert.match(await sentence.innerText(), /FEATURING ANYONE,/i);

  // Look for people and animals: the scan runs in the background and fills the rows.
  await panel.getByRole('button', { name: 'Look for people and animals' }).click();
  const rows = panel.locator('li[data-row]');
  await page.waitForFunction(() => document.querySelectorAll('[data-widget="people-picker"] li[data-row]').length >= 3, null, { timeout: 90000 });
  await page.waitForFunction(() => !document.querySelector('[data-widget="people-picker"] [role="status"]'), null, { timeout: 60000 });
  await page.screenshot({ path: join(shots, 'people-found.png') });
  const names = await rows.locator('button[title="Give them a name"]').allInnerTexts();
  assert.ok(names.some((n) => /^The animal at 0:0\d$/.test(n)), 'rows ' + names.join(', '));

  // Name the first person, then pick them.
  const key = await rows.filter({ hasText: /The person at 0:0/ }).first().getAttribute('data-row');
  const first = panel.locator(`li[data-row="${key}"]`);
  await first.locator('button[title="Give them a name"]').click();
  await first.locator('input').fill('Ada');
  await first.locator('input').press('Enter');
  await panel.getByRole('checkbox', { name: 'Ada' }).click();
  const picked = panel.locator('li[data-picked="true"]');
  await picked.waitFor();
  assert.match(await sentence.innerText(), /FEATURING ADA,/i);
  // Picking checks for their other appearances; Check is offered once that is done.
  await picked.getByRole('button', { name: 'Check' }).waitFor({ timeout: 60000 });
  assert.ok(engineLines(engineLog).some((l) => l[0] === 'match'), 'the pick asked the engine for matches');
  await page.screenshot({ path: join(shots, 'people-picked.png') });

  // The find sheet: the later appearance is offered unticked; tick it and close.
  await picked.getByRole('button', { name: 'Check' }).click();
  const sheet = page.getByRole('dialog', { name: 'Find the person or animal you picked' });
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Tick each one that is the person\./);
  const appearance = sheet.getByRole('checkbox', { name: /^Tick the appearance at 0:1\d$/ });
  await appearance.first().waitFor({ timeout: 30000 });
  await appearance.first().click();
  await sheet.getByRole('checkbox', { name: /^Untick the appearance at 0:1\d$/ }).first().waitFor();
  await page.screenshot({ path: join(shots, 'people-find-them.png') });
  await sheet.getByRole('button', { name: 'Done' }).click();
  await sheet.waitFor({ state: 'detached' });

  // "Only them", then start: the run asks the engine for the picked person.
  await panel.getByRole('button', { name: 'Only them' }).click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="setup-start"]')?.disabled, null, { timeout: 60000 });
  await page.getByTestId('setup-start').click();
  let runLine = null;
  for (const until = Date.now() + 30000; !runLine && Date.now() < until; ) {
    runLine = engineLines(engineLog).find((l) => l.includes('--targets'));
    if (!runLine) await page.waitForTimeout(100);
  }
  assert.ok(runLine, 'no run with --targets in the engine log\n' + app.log());
  const at = runLine.indexOf('--targets');
  assert.match(runLine[at + 1], /^\d+$/);
  assert.equal(runLine[runLine.indexOf('--featuring') + 1], 'only');
});
