// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { announceReady, startPage } from './ready';
import { THEME_KEY } from './theme';

// A hidden page's fonts: nothing loads, and `ready` resolves at once, until something is
// laid out; then `ready` waits for the fonts the layout asked for.
function hiddenPage() {
  let laidOut = false;
  let fontsLoaded!: () => void;
  const loading = new Promise<void>((resolve) => (fontsLoaded = resolve));
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    get: () => ({ ready: laidOut ? loading : Promise.resolve() }),
  });
  vi.spyOn(document.body, 'getBoundingClientRect').mockImplementation(() => {
    laidOut = true;
    return new DOMRect();
  });
  const calls: string[] = [];
  window.__TOVU__ = {
    invoke: async (command: string) => {
      calls.push(command);
      return null;
    },
  } as unknown as NonNullable<Window['__TOVU__']>;
  return { calls, fontsLoaded };
}

const turns = async (n: number) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 0));
};

describe('announceReady', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
    delete window.__TOVU__;
  });

  it('asks for the window only once the laid-out screen has its fonts', async () => {
    const page = hiddenPage();
    const done = announceReady();
    await turns(5);
    expect(page.calls).toEqual([]);
    page.fontsLoaded();
    await done;
    expect(page.calls).toEqual(['window_ready']);
  });

  it('asks anyway after 900 ms when the fonts never arrive', async () => {
    const page = hiddenPage();
    vi.useFakeTimers();
    const done = announceReady();
    await vi.advanceTimersByTimeAsync(899);
    expect(page.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(page.calls).toEqual(['window_ready']);
  });

  it('loads the app only after the window was asked to show the themed first screen', async () => {
    const page = hiddenPage();
    localStorage.setItem(THEME_KEY, 'dark');
    const order: string[] = [];
    const origin = window.__TOVU__!.invoke;
    window.__TOVU__!.invoke = async (command: string, args?: Record<string, unknown>) => {
      order.push(`${command} (theme ${document.documentElement.getAttribute('data-theme')})`);
      return origin(command, args);
    };
    const started = startPage(async () => order.push('app'));
    await turns(3);
    expect(order).toEqual([]);
    page.fontsLoaded();
    await started;
    expect(order).toEqual(['window_ready (theme dark)', 'app']);
    expect(document.documentElement.dataset.mode).toBe('creator');
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
  });
});
