// The window on a Wayland desktop (weston, through Qt's Wayland backend), as a person uses it:
// the open dialog, which runs in a process of its own and which the desktop lets a click on the
// window cover, is never lost behind a window that looks frozen; a later start's activation
// token is handed over calmly; the desktop knows the window by its menu entry's name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { appEnv, launchApp, makeRoot, makeVideo, runToEnd, until } from '../lib/app.js';
import { askDialog, dialogAnswer, dialogsOf } from '../lib/stuck-drives.js';
import { waylandForTest } from '../lib/wayland.js';

const here = dirname(fileURLToPath(import.meta.url));

// A colour no window of ours shows, laid over the whole page (clicks go through it): where
// weston shows it, the page is in front.
const MARK = [255, 0, 255];
// The colour of the bar the window shows while its dialog is up.
const BAR = [0x2f, 0x27, 0x43];
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
// How far down the page the bar may reach.
const BAR_DEPTH = 80;

// Where the page shows on `picture`: the frame of the marked pixels (looked at every 8th
// pixel), and the marked points below the bar's depth; null when none shows.
function pageOn(picture) {
  let left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0; y < picture.height; y += 8)
    for (let x = 0; x < picture.width; x += 8)
      if (near(picture.at(x, y), MARK)) {
        left = Math.min(left, x);
        top = Math.min(top, y);
        right = Math.max(right, x);
        bottom = Math.max(bottom, y);
      }
  if (right < 0) return null;
  return { left, top, right, bottom };
}

// How much of the page's frame, below the bar, something else covers (0 to 1): a dialog in front.
function covered(picture, page) {
  let all = 0, other = 0;
  for (let y = page.top + BAR_DEPTH; y <= page.bottom; y += 8)
    for (let x = page.left; x <= page.right; x += 8) {
      ++all;
      if (!near(picture.at(x, y), MARK)) ++other;
    }
  return all ? other / all : 0;
}

// Whether the window's bar shows across the top of the page's frame.
function barShows(picture, page) {
  let bar = 0, all = 0;
  for (let x = page.left; x <= page.right; x += 8) {
    ++all;
    for (let y = Math.max(0, page.top - BAR_DEPTH); y < page.top + BAR_DEPTH; y += 2)
      if (near(picture.at(x, y), BAR)) {
        ++bar;
        break;
      }
  }
  return bar > all / 2;
}

// The centres of the bar's buttons, left to right ("Show the dialog", "Cancel"): the runs of
// other colours along the middle of the bar.
function barButtons(picture, page) {
  const rows = [];
  for (let y = Math.max(0, page.top - BAR_DEPTH); y < page.top + BAR_DEPTH; ++y) if (near(picture.at(page.left + 4, y), BAR)) rows.push(y);
  if (!rows.length) return [];
  const y = rows[Math.floor(rows.length / 2)];
  const buttons = [];
  let start = -1;
  for (let x = page.left; x <= page.right + 8; ++x) {
    const other = !near(picture.at(x, y), BAR);
    if (other && start < 0) start = x;
    if (!other && start >= 0) {
      if (x - start > 24) buttons.push([Math.round((start + x) / 2), y]);
      start = -1;
    }
  }
  // The bar's words come first.
  return buttons.slice(-2);
}


// The window on weston, its page marked and its presses counted; null where weston is missing.
async function windowOnWeston(t, extraEnv = {}) {
  const wayland = await waylandForTest(t);
  if (!wayland) return null;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs, { ...wayland.env, ...extraEnv });
  await app.page.evaluate((mark) => {
    const over = document.createElement('div');
    over.style.cssText = `position:fixed;inset:0;z-index:2147483647;pointer-events:none;background:rgb(${mark})`;
    document.documentElement.appendChild(over);
    window.__presses = 0;
    document.addEventListener('mousedown', () => window.__presses++, true);
  }, MARK.join(','));
  const page = await until(() => {
    const found = pageOn(wayland.picture());
    return found && found.bottom - found.top > 400 ? found : null;
  }, 30000);
  assert.ok(page, 'the window never showed on weston');
  return { wayland, dirs, app, page };
}

// Waits until the dialog covers the page (or, with `shows` false, no longer does).
const dialogInFront = (wayland, page, shows = true) =>
  until(() => (covered(wayland.picture(), page) > 0.05) === shows, 20000);

// A point of the page that no dialog covers, to click on.
function uncoveredPoint(picture, page) {
  for (let y = page.bottom - 16; y > page.top + BAR_DEPTH; y -= 16)
    for (let x = page.left + 16; x < page.right; x += 16) if (near(picture.at(x, y), MARK)) return [x, y];
  return null;
}

test('on Wayland, a click on the window while its open dialog is up leaves a bar that brings the dialog back or cancels it', { timeout: 180000 }, async (t) => {
  const started = await windowOnWeston(t);
  if (!started) return;
  const { wayland, dirs, app, page } = started;
  assert.equal(await askDialog(app.page, 'Open'), 'asked');
  assert.ok(await dialogInFront(wayland, page), 'the dialog never came up');
  wayland.save('wayland-dialog-up');

  // A click on the window, beside the dialog: the desktop raises the window over it.
  const [x, y] = uncoveredPoint(wayland.picture(), page);
  wayland.click(x, y);
  assert.ok(await dialogInFront(wayland, page, false), 'the window never came over the dialog');
  wayland.save('wayland-window-over-dialog');
  assert.ok(await until(() => barShows(wayland.picture(), page), 10000), 'the window does not say that a dialog is open');
  assert.equal(await app.page.evaluate(() => window.__presses), 0, 'the click reached the page while the dialog was up');

  // The bar's first button brings the dialog back in front.
  const [showButton, cancelButton] = barButtons(wayland.picture(), page);
  assert.ok(showButton && cancelButton, 'the bar has no buttons');
  wayland.click(...showButton);
  assert.ok(await dialogInFront(wayland, page), 'the dialog never came back');
  wayland.save('wayland-dialog-back');
  assert.equal(dialogsOf(app.child.pid).length, 1, 'the dialog brought back is not the one that was up');

  // Covered again, then cancelled from the window: its process ends, the page hears it was
  // cancelled, and the window takes clicks again.
  wayland.click(...uncoveredPoint(wayland.picture(), page));
  assert.ok(await dialogInFront(wayland, page, false), 'the window never came over the dialog again');
  wayland.click(...cancelButton);
  assert.deepEqual(await dialogAnswer(app.page, 'Open'), { value: null });
  assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 10000), "the dialog's process did not end");
  assert.ok(await until(() => !barShows(wayland.picture(), page), 10000), 'the bar stayed once the dialog was cancelled');
  wayland.save('wayland-dialog-cancelled');
  wayland.click(...uncoveredPoint(wayland.picture(), page));
  assert.ok(await until(() => app.page.evaluate(() => window.__presses === 1), 10000), 'the window takes no click once the dialog is gone');

  // Escape on the window cancels too, as it would in the dialog.
  assert.equal(await askDialog(app.page, 'Another'), 'asked');
  assert.ok(await dialogInFront(wayland, page), 'the next dialog never came up');
  wayland.click(...uncoveredPoint(wayland.picture(), page));
  assert.ok(await dialogInFront(wayland, page, false), 'the window never came over the next dialog');
  wayland.keys('Escape');
  assert.deepEqual(await dialogAnswer(app.page, 'Another'), { value: null });
  assert.ok(await until(() => dialogsOf(app.child.pid).length === 0, 10000), "the next dialog's process did not end");

  // A dialog finished in the dialog itself answers with the file chosen, and the bar goes.
  const clip = join(dirs.home, 'lake swim.mp4');
  makeVideo(clip, 2);
  assert.equal(await askDialog(app.page, 'Pick a clip', { defaultPath: dirs.home }), 'asked');
  assert.ok(await dialogInFront(wayland, page), 'the second dialog never came up');
  wayland.type(clip);
  wayland.keys('Return');
  assert.deepEqual(await dialogAnswer(app.page, 'Pick a clip'), { value: clip });
  assert.ok(await until(() => !barShows(wayland.picture(), page) && covered(wayland.picture(), page) < 0.05, 10000), 'the dialog or the bar stayed once a file was chosen');
});

test('on Wayland, the desktop knows the window and its dialog by the name of the menu entry', { timeout: 120000 }, async (t) => {
  const started = await windowOnWeston(t, { WAYLAND_DEBUG: 'client' });
  if (!started) return;
  const { app } = started;
  const entry = readdirSync(join(here, '..', '..', 'packaging')).find((name) => name.endsWith('.desktop.in')).replace(/\.in$/, '');
  const appIds = () => [...app.log().matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
  // What the window said reaches this test through a pipe, which can lag behind the window.
  assert.ok(await until(() => appIds().length > 0, 20000), 'the window named no app id');
  assert.deepEqual([...new Set(appIds().map((id) => id + '.desktop'))], [entry]);
  // The dialog's window, of its own process, is the same program's.
  assert.equal(await askDialog(app.page, 'Open'), 'asked');
  assert.ok(await until(() => appIds().length > 1, 20000), 'the dialog named no app id');
  assert.deepEqual([...new Set(appIds().map((id) => id + '.desktop'))], [entry]);
});

test('on Wayland, a later start hands its activation token to the window, and one that is no token is taken calmly', { timeout: 120000 }, async (t) => {
  const started = await windowOnWeston(t);
  if (!started) return;
  const { app, dirs, wayland } = started;
  const video = join(dirs.root, 'lake swim.mp4');
  makeVideo(video, 2);
  for (const token of ['weston-test/1234_TIME5678', 'x'.repeat(100000), 'two words\nand a line', '-']) {
    const second = await runToEnd(appEnv(dirs, { ...wayland.env, XDG_ACTIVATION_TOKEN: token }), [video], 30000);
    assert.equal(second.code, 0, second.out);
    assert.equal(second.out, '', 'the later start said something');
  }
  assert.equal(await app.page.evaluate(() => window.__TOVU__.builtin('window.is_visible')), true);
});
