import { invoke } from './bridge';

function settleWithin<T>(promise: Promise<T>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    promise.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

function twoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

// Once the first screen has painted (fonts ready or 900 ms, then two frames or 100 ms), asks
// the native side to show the window. Its failure is of no interest: the window is shown
// after four seconds anyway.
export async function announceReady(): Promise<void> {
  await settleWithin(document.fonts.ready, 900);
  await settleWithin(twoFrames(), 100);
  await invoke('window_ready').catch(() => undefined);
}
