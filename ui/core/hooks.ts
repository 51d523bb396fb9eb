// React bindings of the page-wide stores and services.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { shortcuts, type Binding } from "./shortcuts";

interface Subscribable<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

export function useStore<T>(store: Subscribable<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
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
