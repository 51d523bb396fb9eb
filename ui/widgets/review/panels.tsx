// The side panel that slides in beside a review, the collapsing block, and the dropped set
// of a video as a hook.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { motionMs } from "../../core/motion";
import { followDropped, readDropped, writeDropped } from "./review";

/** The dropped clip keys of a video and a setter that writes them back. */
/** A video's dropped marks as stored, followed while shown: a mark set from an earlier mount of the screen (an Undo) shows too. */
export function useDropped(fileHash: string): [string[], (key: string, dropped: boolean) => void] {
  const [list, setList] = useState(() => readDropped(fileHash));
  useEffect(() => {
    setList(readDropped(fileHash));
    return followDropped(() => setList(readDropped(fileHash)));
  }, [fileHash]);
  const set = useCallback((key: string, dropped: boolean) => void writeDropped(fileHash, key, dropped), [fileHash]);
  return [list, set];
}

export const panelWidth = (windowWidth: number) => Math.min(980, Math.max(460, windowWidth * 0.46)) + 12;

export function SidePanel({ open, children, windowWidth }: { open: boolean; children: ReactNode; windowWidth: number }) {
  const [mounted, setMounted] = useState(open);
  const [shown, setShown] = useState(open);
  useEffect(() => {
    if (open) {
      setMounted(true);
      const frame = requestAnimationFrame(() => setShown(true));
      return () => cancelAnimationFrame(frame);
    }
    setShown(false);
    const timer = setTimeout(() => setMounted(false), motionMs(460));
    return () => clearTimeout(timer);
  }, [open]);
  // Open, it takes its place in the same layout as the change that opened it, so what glides
  // beside it moves once.
  if (!mounted && !open) return null;
  return (
    <aside
      data-widget="side-panel"
      className="shrink-0 overflow-hidden"
      style={{ width: open ? panelWidth(windowWidth) : 0, transition: `width ${motionMs(420)}ms cubic-bezier(.22,.8,.24,1)` }}
    >
      <div
        className="h-full pl-3"
        style={{
          width: panelWidth(windowWidth),
          transform: shown ? "none" : "translateX(32px)",
          opacity: shown ? 1 : 0,
          transition: open
            ? `transform ${motionMs(420)}ms cubic-bezier(.22,.8,.24,1), opacity ${motionMs(280)}ms`
            : `opacity ${motionMs(200)}ms`,
        }}
      >
        {children}
      </div>
    </aside>
  );
}

export function Collapsing({ away, children }: { away: boolean; children: ReactNode }) {
  return (
    <div
      data-away={away}
      className="grid"
      style={{
        gridTemplateRows: away ? "0fr" : "1fr",
        opacity: away ? 0 : 1,
        transition: away
          ? `grid-template-rows ${motionMs(160)}ms, opacity ${motionMs(160)}ms`
          : `grid-template-rows ${motionMs(280)}ms ${motionMs(231)}ms, opacity ${motionMs(280)}ms ${motionMs(231)}ms`,
      }}
    >
      <div className="min-h-0 overflow-hidden">{children}</div>
    </div>
  );
}
