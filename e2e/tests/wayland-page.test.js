// What the page asks of the desktop through the web view, on a Wayland desktop (weston, through
// Qt's Wayland backend), pressed as a person presses: the video player's frame taken to full
// screen and back, and words copied to the clipboard, which a paste then gives back (the page
// itself never reads the clipboard).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, makeRoot, until } from '../lib/app.js';
import { waylandForTest } from '../lib/wayland.js';

// A colour no window of ours shows: the button laid over the whole page for the test.
const MARK = [255, 0, 255];
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);

// The window on weston with a button over its whole page that runs `press` (the source of a
// function of the button) when pressed. Gives `press()`, a click on the button through weston
// that returns once the page has taken it.
async function windowWithButton(t, press) {
  const wayland = await waylandForTest(t);
  if (!wayland) return null;
  const dirs = makeRoot();
  t.after(() => dirs.remove());
  const app = await launchApp(dirs, wayland.env);
  // The page's state is looked at on a clock, not at each frame: a window on weston that is
  // busy or not yet shown paints no frames for a while.
  await app.page.waitForFunction(() => document.readyState === 'complete', null, { timeout: 20000, polling: 100 });
  const addButton = () =>
    app.page.evaluate(
      ({ mark, press }) => {
        if (document.getElementById('pressed')) return;
        const button = document.createElement('button');
        button.id = 'pressed';
        button.style.cssText = `position:fixed;inset:0;z-index:2147483647;border:0;background:rgb(${mark})`;
        const run = new Function('button', `return (${press})(button)`);
        // Pressed once: a click weston delivers late, after another, runs nothing more.
        button.addEventListener('click', () => {
          window.__presses = (window.__presses ?? 0) + 1;
          if (window.__presses === 1) run(button);
        });
        document.body.appendChild(button);
      },
      { mark: MARK.join(','), press },
    );
  const findButton = async () => {
    await addButton();
    const point = await until(() => {
      const picture = wayland.picture();
      for (let y = 40; y < picture.height - 40; y += 20)
        for (let x = 40; x < picture.width - 40; x += 20)
          if (near(picture.at(x, y), MARK) && near(picture.at(x + 40, y + 40), MARK)) return [x + 40, y + 40];
      return null;
    }, 30000);
    assert.ok(point, 'the window never showed on weston');
    return point;
  };
  let point = await findButton();
  // On a busy machine a click can still go astray (weston or the window not yet ready for
  // it); it is never taken twice, so the click is made again until the page says it was
  // pressed.
  const pressed = async () => {
    for (let tries = 0; tries < 5; tries++) {
      wayland.click(...point);
      const taken = await app.page
        .waitForFunction(() => (window.__presses ?? 0) > 0, null, { timeout: 4000, polling: 100 })
        .then(() => true, () => false);
      if (taken) return;
      point = await findButton();
    }
    assert.fail('the page never took a click on weston');
  };
  return { wayland, app, press: pressed };
}

test('on Wayland, the video player’s frame goes to full screen when asked and comes back', { timeout: 120000 }, async (t) => {
  const started = await windowWithButton(
    t,
    `(button) => button.requestFullscreen().then(() => (window.__full = 'full'), (e) => (window.__full = String(e)))`,
  );
  if (!started) return;
  const { wayland, app, press } = started;
  const before = await app.page.evaluate(() => [window.innerWidth, window.innerHeight]);
  await press();
  await app.page.waitForFunction(() => window.__full !== undefined, null, { timeout: 20000, polling: 100 });
  assert.equal(await app.page.evaluate(() => window.__full), 'full');
  // The frame fills weston's whole output.
  const whole = [wayland.picture().width, wayland.picture().height];
  await app.page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, whole, { timeout: 20000, polling: 100 });
  assert.ok(await until(() => near(wayland.picture().at(2, 2), MARK) && near(wayland.picture().at(whole[0] - 3, whole[1] - 3), MARK), 20000), 'the frame does not cover the desktop');
  wayland.save('wayland-full-screen');

  await app.page.evaluate(() => document.exitFullscreen());
  await app.page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h && !document.fullscreenElement, before, { timeout: 20000, polling: 100 });
  assert.ok(await until(() => !near(wayland.picture().at(2, 2), MARK), 20000), 'the window stayed over the whole desktop');
  wayland.save('wayland-full-screen-left');
});

test('on Wayland, words the page copies to the clipboard are pasted back', { timeout: 120000 }, async (t) => {
  const words = 'Lake swim at dawn — 0:42 #tovu';
  const started = await windowWithButton(
    t,
    `(button) => navigator.clipboard.writeText(${JSON.stringify(words)}).then(() => {
      window.__copied = 'copied';
      const box = document.createElement('textarea');
      box.id = 'pasted';
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;width:400px;height:100px';
      document.body.appendChild(box);
      box.focus();
    }, (e) => (window.__copied = String(e)))`,
  );
  if (!started) return;
  const { wayland, app, press } = started;
  await press();
  await app.page.waitForFunction(() => window.__copied !== undefined, null, { timeout: 20000, polling: 100 });
  assert.equal(await app.page.evaluate(() => window.__copied), 'copied');
  wayland.keys('ctrl+v');
  await app.page.waitForFunction((w) => document.getElementById('pasted')?.value === w, words, { timeout: 20000, polling: 100 });
  wayland.save('wayland-clipboard-pasted');
  // What the clipboard holds stays the person's: the page cannot read it.
  assert.match(await app.page.evaluate(() => navigator.clipboard.readText().then((text) => 'read: ' + text, String)), /NotAllowedError/);
});
