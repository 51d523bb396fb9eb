// Chooses the frame of the made file that platforms show as the post's cover.
import { useEffect, useRef, useState } from "react";
import { assetUrl } from "../../core/files";
import { shortName } from "../../stores/postRules";
import { PlatformMark } from "../../widgets/post/PlatformMark";
import { clampCover, COVER_FALLBACK_S, coverWhere, TITLE_ON_SCREEN_S } from "./composer";

export interface CoverPickerProps {
  path: string;
  aspect: number;
  value: number | null;
  to: string[];
  /** The clip shows a title on screen at its start. */
  titled: boolean;
  onChange: (s: number | null) => void;
  version?: string | number | null;
}

const EASE_MS = 380;
const near = (a: number | null, b: number | null) => a !== null && b !== null && Math.abs(a - b) < 0.05;

export function CoverPicker({ path, aspect, value, to, titled, onChange, version }: CoverPickerProps) {
  const [length, setLength] = useState(0);
  const [drag, setDrag] = useState<number | null>(null);
  const [easing, setEasing] = useState<number | null>(null);
  const shownRef = useRef(value ?? COVER_FALLBACK_S);
  const video = useRef<HTMLVideoElement>(null);
  const shown = drag ?? easing ?? value ?? COVER_FALLBACK_S;

  // A new value eases in over a moment unless the jump is tiny.
  useEffect(() => {
    const from = shownRef.current;
    const to = value ?? COVER_FALLBACK_S;
    if (Math.abs(to - from) < 0.05 || typeof requestAnimationFrame === "undefined") return;
    const start = performance.now();
    let frame = requestAnimationFrame(function step(t) {
      const k = Math.min(1, (t - start) / EASE_MS);
      setEasing(k >= 1 ? null : from + (to - from) * (1 - (1 - k) ** 3));
      if (k < 1) frame = requestAnimationFrame(step);
    });
    return () => {
      cancelAnimationFrame(frame);
      setEasing(null);
    };
  }, [value]);

  useEffect(() => {
    shownRef.current = shown;
    if (video.current && Number.isFinite(shown)) video.current.currentTime = shown;
  }, [shown]);

  const commit = () => {
    if (drag === null) return;
    setDrag(null);
    onChange(clampCover(drag, length));
  };
  // Letting go anywhere commits the drag.
  useEffect(() => {
    if (drag === null) return;
    window.addEventListener("pointerup", commit);
    window.addEventListener("pointercancel", commit);
    return () => {
      window.removeEventListener("pointerup", commit);
      window.removeEventListener("pointercancel", commit);
    };
  });

  const middle = length > 0 ? clampCover(length / 2, length) : null;
  const status = drag !== null ? "" : value === null ? "Tovu's pick" : "Your pick";
  const choices: [string, number | null][] = [["Tovu's pick", null], ["Start", 0], ...(middle !== null ? [["Middle", middle] as [string, number]] : [])];

  return (
    <div data-testid="cover-picker" className="flex flex-col gap-3">
      <div className="flex items-end gap-3">
        <video
          ref={video}
          src={assetUrl(path, version)}
          muted
          playsInline
          preload="auto"
          className="rounded-lg bg-black object-cover"
          style={{ width: aspect < 1 ? 168 : 300, aspectRatio: String(aspect) }}
          onLoadedMetadata={(e) => {
            setLength(e.currentTarget.duration || 0);
            e.currentTarget.currentTime = shownRef.current;
          }}
        />
        <div className="flex flex-col gap-1 text-sm">
          <span className="font-mono">{shown.toFixed(1)}s in</span>
          <span className="opacity-70">{status}</span>
        </div>
      </div>
      <input
        type="range"
        aria-label="Cover frame"
        min={0}
        max={Math.max(0, length - 0.1)}
        step={0.1}
        disabled={length <= 0}
        value={shown}
        onChange={(e) => setDrag(Number(e.target.value))}
        onKeyUp={commit}
        onBlur={commit}
      />
      <div className="flex gap-2 text-sm">
        {choices.map(([label, s]) => {
          const on = s === null ? value === null : near(value, s);
          return (
            <button key={label} type="button" aria-pressed={on} onClick={() => onChange(s)} className={`rounded-full border px-3 py-1 ${on ? "border-accent bg-accent text-white" : "border-line"}`}>
              {label}
            </button>
          );
        })}
      </div>
      {titled && drag === null && shown >= TITLE_ON_SCREEN_S && (
        <p className="text-sm">The title is only on screen for the first {TITLE_ON_SCREEN_S} seconds, so this cover has none.</p>
      )}
      <div className="text-sm">
        <p className="font-semibold">Where this cover shows</p>
        <ul>
          {coverWhere(to).map((w) => (
            <li key={w.key} className="flex items-center gap-1.5">
              <PlatformMark target={w.key} size={14} />
              <span>
                {shortName(w.key)}: <span className="opacity-70">{w.note}</span>
              </span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
