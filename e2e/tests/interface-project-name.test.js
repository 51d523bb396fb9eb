// A project's name in the top bar, on a real display with a person's clicks: a long name in any
// script (Japanese, Chinese and Thai without spaces, a German compound, emoji) is cut with an
// ellipsis to the room it has, and the steps and the "Projects" and "Library" links beside it
// stay whole and take their clicks instead of opening the rename field.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { dropOnWindow, launchOnProjects, makeVideo } from '../lib/app.js';
import { displayForTest } from '../lib/display.js';

const shots = process.env.TOVU_E2E_SHOTS || join(process.cwd(), 'screenshots');

const NAMES = [
  ['japanese', '北海道の湖と山を家族で巡った夏休みの旅行の記録映像で子供たちが初めて釣りをした日と温泉に入った夜と花火を見た最後の日までをまとめたもの'],
  ['chinese', '我们一家人在春节期间回到老家和爷爷奶奶一起包饺子放鞭炮看春晚的全过程记录视频'],
  ['thai', 'การเดินทางท่องเที่ยวเชียงใหม่กับครอบครัวในช่วงวันหยุดยาวปีใหม่ที่ผ่านมา'],
  ['german', 'Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenherstellungsbetrieb'],
  ['emoji', '🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅🎉🏖🌊🌞🐚🍉🚗🎶🌅'],
];

// The middle of an element, in the window's pixels.
const middleOf = (page, selector) =>
  page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }, selector);

// How the top bar lays the name out beside its neighbours.
const layout = (page) =>
  page.evaluate(() => {
    const name = document.querySelector('[data-testid="project-name"] button');
    const text = name.querySelector('span');
    const steps = document.querySelector('nav[aria-label="Steps"]').getBoundingClientRect();
    // Whether a click at the middle of each step and link reaches that very button.
    const hit = [...document.querySelectorAll('[data-step], [data-place]')].map((b) => {
      const box = b.getBoundingClientRect();
      const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { what: b.dataset.step ?? b.dataset.place, reached: b.contains(at), label: b.innerText };
    });
    return {
      right: name.getBoundingClientRect().right,
      stepsLeft: steps.left,
      cut: text.scrollWidth > text.clientWidth,
      ellipsis: getComputedStyle(text).textOverflow,
      hit,
    };
  });

test('a long name in any script is cut in the top bar; the steps and links take their clicks', { timeout: 240000 }, async (t) => {
  const display = await displayForTest(t);
  if (!display) return;
  mkdirSync(shots, { recursive: true });
  const { page, dirs } = await launchOnProjects(t, display.env);
  const title = await page.evaluate(() => window.__TOVU__.builtin('window.title'));
  const window = await display.shown(title, 30000);
  assert.ok(window, 'the window never showed');
  assert.equal(await page.evaluate(() => innerWidth), 1440);
  const video = join(dirs.root, 'summer.mp4');
  makeVideo(video, 6);
  await dropOnWindow(page, [video]);
  await page.locator('[data-screen="setup"]').waitFor({ timeout: 20000 });

  const field = page.getByRole('textbox', { name: 'Project name' });
  for (const [script, name] of NAMES) {
    // Renamed as a person does it: a real click on the name, the name typed, Enter.
    const at = await middleOf(page, '[data-testid="project-name"] button');
    display.click(window, at.x, at.y);
    await field.waitFor();
    await page.keyboard.insertText(name);
    await page.keyboard.press('Enter');
    await page.locator(`[data-testid="project-name"] button[title="${name}"]`).waitFor();

    const shown = await layout(page);
    t.diagnostic(`${script}: name ends at ${Math.round(shown.right)}, steps start at ${Math.round(shown.stepsLeft)}`);
    assert.ok(shown.right <= shown.stepsLeft, `${script}: the name runs over the steps`);
    assert.ok(shown.cut, `${script}: the name is not cut`);
    assert.equal(shown.ellipsis, 'ellipsis', script);
    for (const h of shown.hit) assert.ok(h.reached, `${script}: a click on ${h.what} lands elsewhere`);
    assert.deepEqual(
      shown.hit.filter((h) => h.what === 'projects' || h.what === 'library').map((h) => h.label),
      ['Projects', 'Library'],
    );
    await page.screenshot({ path: join(shots, `project-name-${script}.png`), clip: { x: 0, y: 0, width: 1440, height: 120 } });
  }

  // A real click on "Projects" goes home, and one on "Library" opens the library: neither
  // opens the rename field.
  const projects = await middleOf(page, '[data-place="projects"]');
  display.click(window, projects.x, projects.y);
  await page.locator('[data-screen="projects"]').waitFor({ timeout: 15000 });
  assert.equal(await field.count(), 0);

  // The video dropped again opens the project under its long name.
  await dropOnWindow(page, [video]);
  await page.locator(`[data-testid="project-name"] button[title="${NAMES.at(-1)[1]}"]`).waitFor({ timeout: 20000 });
  const library = await middleOf(page, '[data-place="library"]');
  display.click(window, library.x, library.y);
  await page.locator('[data-screen="library"]').waitFor({ timeout: 15000 });
  assert.equal(await field.count(), 0);
  await page.screenshot({ path: join(shots, 'project-name-library.png') });
});
