// What New projects chooses is what the next video's Set up starts from, in the real window
// and without the window losing and regaining focus: clips under 30s and no stills chosen in
// the sheet are in the sentence of a video dropped straight after. The side bar says what was
// chosen as it is chosen, and the account menu closes the bar, after the places. The brand
// kit's preview opens on the clip, even with an end card stored, and shows a logo just chosen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { APP_VERSION, appEnv, dropOnWindow, hasCommands, launchApp, launchOnProjects, makeRoot, makeVideo, runToEnd, testDesktopExe } from '../lib/app.js';

const NEEDED = ['probe_video', 'set_clip_style', 'set_preferences', 'timeline', 'library'];
const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

test('clip length and stills chosen in New projects are the next video\'s at once', async (t) => {
  if (!(await hasCommands(t, NEEDED))) return;
  mkdirSync(shots, { recursive: true });
  const app = await launchOnProjects(t);
  const { page, dirs } = app;
  await page.setViewportSize({ width: 1280, height: 900 }).catch(() => undefined);

  // The account menu is the bar's last item, after the places.
  const barOrder = await page.getByTestId('top-bar').evaluate((bar) => {
    const places = bar.querySelector('nav[aria-label="Places"]');
    return { placesLast: bar.lastElementChild === places, accountAfter: !!places?.nextElementSibling };
  });
  assert.deepEqual(barOrder, { placesLast: false, accountAfter: true });

  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  const status = sheet.locator('nav button[title^="New projects · "]');
  await status.click();
  await sheet.getByTestId('new-projects-page').waitFor({ timeout: 10000 });
  const choice = (group, name) => sheet.getByRole('group', { name: group, exact: true }).getByRole('button', { name, exact: true });

  await choice('Usually make', 'Both').click();
  assert.equal(await status.getAttribute('title'), 'New projects · Both');
  await choice('Usually make', 'Let Tovu decide').click();
  assert.equal(await status.getAttribute('title'), 'New projects · Auto');
  await choice('Usually make', 'Clips').click();
  assert.equal(await status.getAttribute('title'), 'New projects · Clips');
  await choice('Clip length', 'Under 30s').click();
  await choice('Stills', 'No stills').click();
  await choice('Clip length', 'Under 30s').waitFor();
  assert.equal(await choice('Clip length', 'Under 30s').getAttribute('aria-pressed'), 'true');
  await page.screenshot({ path: join(shots, 'settings-new-video-choices.png') });
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached', timeout: 5000 });

  const video = join(dirs.root, 'pier walk.mp4');
  makeVideo(video, 40);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });
  const sentence = page.getByTestId('setup-sentence');
  await sentence.waitFor();
  const said = await sentence.innerText();
  await page.screenshot({ path: join(shots, 'settings-new-video-setup.png') });
  assert.match(said, /clips under 30s/, 'the sentence takes the clip length chosen: ' + said);
  assert.doesNotMatch(said, /of any length/, 'not the old length: ' + said);
  // What it will make: the clips only, with no stills.
  const made = await page.getByTestId('what-youll-get').innerText();
  assert.match(made, /10 clips under 30s/);
  assert.doesNotMatch(made, /stills/, 'no stills are to be made: ' + made);
});

test('the brand kit\'s preview opens on the clip with an end card stored, and shows the card once it is changed', async (t) => {
  if (!(await hasCommands(t, ['set_clip_style', 'set_preferences']))) return;
  mkdirSync(shots, { recursive: true });
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  for (const [command, args] of [
    ['set_preferences', { onboarded: true, seenVersion: APP_VERSION }],
    ['set_clip_style', { style: { end_card: 'subscribe', end_text: 'More on Fridays' } }],
  ]) {
    const done = await runToEnd(appEnv(dirs), ['call', command, JSON.stringify(args)]);
    assert.equal(done.code, 0, `${command}: ${done.out}`);
  }
  // The logo the open dialog answers with, chosen below.
  const logo = join(dirs.root, 'logo.png');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=orange:s=96x96', '-frames:v', '1', '-y', logo]);
  const { page } = await launchApp(dirs, { TOVU_TEST_OPEN_ANSWER: logo }, { exe: testDesktopExe });
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });

  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  const sheet = page.getByRole('dialog', { name: 'Settings' });
  await sheet.locator('nav button[title^="Brand kit · "]').click();
  const face = sheet.getByRole('group', { name: 'What the preview shows', exact: true });
  await face.waitFor({ timeout: 10000 });
  const shown = () => face.locator('[aria-pressed="true"]').innerText();
  assert.equal(await shown(), 'Clip');
  await page.screenshot({ path: join(shots, 'settings-brand-first-showing.png') });

  const endCard = sheet.getByRole('group', { name: 'End card', exact: true });
  await endCard.getByRole('button', { name: 'Logo card', exact: true }).click();
  assert.equal(await shown(), 'End card');

  // A logo chosen shows on the card once its save has answered, and is never called missing:
  // the page asks for the picture only once it may have it, so no load of it fails on the way,
  // and no picture of it is put in early and taken out again when the page catches up.
  const refused = [];
  const isLogo = (url) => url.includes('logo.png');
  page.on('requestfailed', (request) => isLogo(request.url()) && refused.push(`${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => isLogo(response.url()) && response.status() >= 400 && refused.push(`${response.url()} ${response.status()}`));
  // A failed load names its address beside the message, not in it.
  page.on('console', (message) => message.type() === 'error' && isLogo(`${message.text()} ${message.location().url}`) && refused.push(message.text()));
  await page.evaluate(() => {
    window.__logosTakenOut = [];
    const logos = (node) => (node.nodeType === 1 ? [node, ...node.querySelectorAll('img')] : []).filter((n) => n.tagName === 'IMG' && (n.getAttribute('src') ?? '').includes('logo.png'));
    new MutationObserver((records) => {
      for (const r of records) for (const node of r.removedNodes) for (const img of logos(node)) window.__logosTakenOut.push(img.outerHTML);
    }).observe(document.body, { subtree: true, childList: true });
  });
  await sheet.getByRole('button', { name: 'Choose a logo', exact: true }).click();
  await page.waitForFunction(
    () => {
      const img = document.querySelector('[data-widget="clip-preview"] img[src*="logo.png"]');
      return !!img && img.complete && img.naturalWidth > 0;
    },
    null,
    { timeout: 15000 },
  );
  assert.doesNotMatch(await sheet.innerText(), /can't find logo\.png/);
  assert.deepEqual(refused, []);
  assert.deepEqual(await page.evaluate(() => window.__logosTakenOut), []);
  await page.screenshot({ path: join(shots, 'settings-brand-logo-chosen.png') });
});
