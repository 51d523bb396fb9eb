// Layout rules of the clip editor, and the page-wide play position of the clip carousel.
// The playhead is kept module-wide, not in the app stores: it is the live position of the one carousel video on screen, shared with the editor beside it.

export function editorContentWidth(windowWidth: number): number {
  const cap = windowWidth >= 2300 ? 2200 : windowWidth >= 1720 ? 1800 : 1560;
  return Math.min(windowWidth - 64, cap);
}

export function editorScale(windowWidth: number): number {
  return windowWidth >= 2300 ? 1.45 : windowWidth >= 1720 ? 1.2 : 1;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function playerWidth(aspect: number, windowWidth: number, windowHeight: number): number {
  const h = windowHeight - 330;
  const content = editorContentWidth(windowWidth);
  let width: number;
  if (aspect < 0.8) width = clamp(h * aspect, 340, 560);
  else if (aspect < 1.2) width = clamp(Math.min(h * aspect, 0.42 * content), 400, 760);
  else width = clamp(Math.min(h * aspect, 0.55 * content), 520, 1100);
  return Math.round(width);
}

type PlayheadListener = (seconds: number | null) => void;

class SharedPlayhead {
  private value: number | null = null;
  private listeners = new Set<PlayheadListener>();
  private playFrom: ((seconds: number, hold?: boolean) => void) | null = null;

  get(): number | null {
    return this.value;
  }

  set(seconds: number | null): void {
    if (seconds === this.value) return;
    this.value = seconds;
    this.listeners.forEach((l) => l(seconds));
  }

  subscribe(listener: PlayheadListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  registerPlayFrom(handler: (seconds: number, hold?: boolean) => void): () => void {
    this.playFrom = handler;
    return () => {
      if (this.playFrom === handler) this.playFrom = null;
    };
  }

  play(seconds: number): void {
    this.playFrom?.(seconds);
  }

  /** Shows the frame at a time, paused, even outside the clip's present range (while an end is dragged). */
  show(seconds: number): void {
    this.playFrom?.(seconds, true);
  }
}

export const sharedPlayhead = new SharedPlayhead();

const STAY_OPEN =
  'button, a, input, textarea, select, label, video, audio, [role="button"], [role="slider"], [role="switch"], [role="dialog"], [role="menu"], [role="tab"], [contenteditable="true"], [data-stay-open], [data-edit-panel]';

/** Whether a press on this target should close an open edit panel. */
export function closesPanel(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  return target.closest(STAY_OPEN) === null;
}
