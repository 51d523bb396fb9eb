// The clip in focus: its score, meta line, title and reason, and the Edit, Drop and Keep actions.
import type { ReactNode } from "react";
import type { Decision } from "./review";
import { scoreColour, scoreShown, scoreWord } from "./review";

export interface ClipHeaderProps {
  meta: string;
  extras?: ReactNode;
  title: string;
  score: number | null;
  reason: string | null;
  decision: Decision;
  disabled: boolean;
  aside?: ReactNode;
  focus?: boolean;
  onEdit: () => void;
  onDrop: () => void;
  onKeep: () => void;
}

export function ScoreBadge({ score, small = false }: { score: number; small?: boolean }) {
  return (
    <span
      data-testid="score"
      title={`Tovu scored it ${scoreShown(score)} out of 100`}
      className={`inline-flex flex-col items-center rounded-md border px-2 py-0.5 font-mono leading-tight ${small ? "text-[10px]" : "text-sm"}`}
      style={{ borderColor: scoreColour(score), color: scoreColour(score) }}
    >
      <span className={small ? "" : "text-lg font-semibold"}>{scoreShown(score)}</span>
      {!small && <span className="text-[10px] uppercase tracking-wide">{scoreWord(score)}</span>}
    </span>
  );
}

export function ClipHeader(p: ClipHeaderProps) {
  const kept = p.decision === "kept";
  const dropped = p.decision === "dropped";
  return (
    <div data-widget="clip-header" className="flex items-start gap-4">
      {!p.focus && p.score !== null && <ScoreBadge score={p.score} />}
      <div className="min-w-0 flex-1">
        <p data-testid="clip-meta" className="flex flex-wrap items-center gap-2 font-mono text-xs opacity-70">
          <span>{p.meta}</span>
          {p.extras}
        </p>
        <h2 data-testid="clip-title" className="truncate text-xl font-semibold">
          {p.title}
        </h2>
        {!p.focus && p.reason && <p className="text-sm opacity-70">{p.reason}</p>}
      </div>
      {!p.focus && p.aside}
      <div className="flex shrink-0 items-center gap-2">
        <span className="mr-1 font-mono text-xs opacity-50" aria-hidden>
          ← →
        </span>
        <button type="button" aria-keyshortcuts="E" disabled={p.disabled || p.focus} onClick={p.onEdit} className="rounded-lg border border-line px-4 py-2 disabled:opacity-40">
          Edit
        </button>
        <button
          type="button"
          aria-keyshortcuts="X"
          aria-pressed={dropped}
          disabled={p.disabled}
          onClick={p.onDrop}
          className={`rounded-lg border px-4 py-2 disabled:opacity-40 ${dropped ? "border-ink/40 bg-line line-through" : "border-line"}`}
        >
          {dropped ? "Dropped" : "Drop"}
        </button>
        <button
          type="button"
          aria-keyshortcuts="K"
          aria-pressed={kept}
          disabled={p.disabled}
          onClick={p.onKeep}
          className={`rounded-lg px-4 py-2 font-semibold disabled:opacity-40 ${kept ? "bg-accent text-ground" : "border border-accent text-accent"}`}
        >
          {kept ? "✓ Kept" : "Keep"}
        </button>
      </div>
    </div>
  );
}
