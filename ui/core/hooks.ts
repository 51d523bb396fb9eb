// React bindings of the page-wide stores and services.
import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { closesPanel } from "./layout";
import { isUndoPress, modalOpen, shortcuts, type Binding } from "./shortcuts";
import { SpringAnimator, SPRINGS, type SpringSettings } from "./spring";

interface Subscribable<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

export function useStore<T>(store: Subscribable<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

/**
 * A field's own copy of a stored text: it follows the text until the user types, then keeps
 * what they typed (a value read or written meanwhile does not replace it) until they leave the
 * field (`leave`, the text then follows again from the next value) or take their typing back
 * (`reset`).
 */
export function useTypedText(value: string): { text: string; type: (next: string) => void; leave: () => void; reset: () => void } {
  const [text, setText] = useState(value);
  const typing = useRef(false);
  useEffect(() => {
    if (!typing.current) setText(value);
  }, [value]);
  const type = useCallback((next: string) => {
    typing.current = true;
    setText(next);
  }, []);
  const leave = useCallback(() => void (typing.current = false), []);
  const reset = useCallback(() => {
    typing.current = false;
    setText(value);
  }, [value]);
  return { text, type, leave, reset };
}

/** A value that goes back to null `ms` after it was last set. */
export function useFleeting<T>(ms: number, initial: T | null = null): [T | null, (value: T | null) => void] {
  const [value, setValue] = useState<T | null>(initial);
  useEffect(() => {
    if (value === null) return;
    const timer = setTimeout(() => setValue(null), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return [value, setValue];
}

/**
 * Registers an owner's bindings while mounted, again when the owner, the sheet flag or
 * the set of keys changes; a press always runs the latest bindings.
 */
export function useShortcuts(owner: string, bindings: Binding[], sheet = false): void {
  const latest = useRef(bindings);
  latest.current = bindings;
  const keys = bindings.map((b) => `${b.key}/${String(b.shift ?? "either")}`).join(" ");
  useEffect(() => shortcuts.register(owner, () => latest.current, sheet), [owner, sheet, keys]);
}

/** Width and height of the window, updated at most once per animation frame. */
export function useWindowSize(): { width: number; height: number } {
  const read = () =>
    typeof window === "undefined" ? { width: 1280, height: 800 } : { width: window.innerWidth, height: window.innerHeight };
  const [size, setSize] = useState(read);
  useEffect(() => {
    let frame: number | null = null;
    const onResize = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        setSize(read());
      });
    };
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, []);
  return size;
}

/**
 * Animates a number with a spring: the first value is applied at once, later values move
 * there with the given settings; the loop stops when the owner goes away.
 */
export function useSpring(target: number, apply: (value: number, resting: boolean) => void, settings: SpringSettings = SPRINGS.slide): void {
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const animator = useRef<SpringAnimator | null>(null);
  useLayoutEffect(() => {
    if (!animator.current) {
      animator.current = new SpringAnimator(target, (v, r) => applyRef.current(v, r));
      applyRef.current(target, true);
    } else {
      animator.current.to(target, settings);
    }
  }, [target, settings]);
  useEffect(() => () => animator.current?.stop(), []);
}

/** While active, a primary press outside edit panels and interactive elements closes. */
export function useCloseOnOutsidePress(active: boolean, close: () => void): void {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!active) return;
    const onDown = (e: PointerEvent) => {
      if (e.button === 0 && closesPanel(e.target)) closeRef.current();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [active]);
}

/** Ctrl+Z (Cmd+Z) runs `undo` while the component is shown, unless typing or a modal is open. */
export function useUndoPress(undo: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isUndoPress(e, modalOpen())) return;
      e.preventDefault();
      undo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [undo]);
}

/**
 * An object of handlers that stays the same object across renders, each member calling the
 * one given at the latest render: for children drawn again only when their own props change.
 */
export function useSteadyHandlers<T extends { [K in keyof T]: (...args: never[]) => unknown }>(handlers: T): T {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });
  const [steady] = useState(() => {
    const calls: Record<string, unknown> = {};
    for (const key of Object.keys(handlers)) calls[key] = (...args: never[]) => (latest.current[key as keyof T] as (...a: never[]) => unknown)(...args);
    return calls as T;
  });
  return steady;
}

/**
 * A search field's text: the field shows each key at once, while what is searched follows
 * as a transition that a next key interrupts, so typing stays ahead of long lists.
 */
export function useSearchText(): [text: string, searched: string, set: (text: string) => void] {
  const [text, setText] = useState("");
  const [searched, setSearched] = useState("");
  const set = useCallback((next: string) => {
    setText(next);
    startTransition(() => setSearched(next));
  }, []);
  return [text, searched, set];
}
