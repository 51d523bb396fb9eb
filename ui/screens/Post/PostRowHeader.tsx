// Above the Post screen's carousel: the kept clips not made yet, with a way to make them,
// and the shown row's header with leaving it out.
import { shortLength, timecode } from "../../core/format";
import { BUSY_TITLE } from "../startHolds";
import { rowStatus } from "./postScreen";
import type { ShownRow } from "./usePostRows";

export function UnmadeLine({ count, busy, saving, onMake }: { count: number; busy: boolean; saving: boolean; onMake: () => void }) {
  if (count === 0) return null;
  return (
    <p data-testid="post-unmade" className="text-sm">
      {count} kept {count === 1 ? "clip is" : "clips are"} not made yet.{" "}
      <button type="button" disabled={busy} title={busy ? BUSY_TITLE : undefined} onClick={onMake} className="font-semibold underline disabled:opacity-50">
        {saving ? "Making…" : count === 1 ? "Make it now" : "Make them now"}
      </button>
    </p>
  );
}

export interface RowHeaderProps {
  row: ShownRow;
  /** Its place among the clip rows, from 1; 0 for a highlight. */
  clipNumber: number;
  clipCount: number;
  several: boolean;
  planned: (when: string) => string;
}

export function PostRowHeader({ row, clipNumber, clipCount, several, planned }: RowHeaderProps) {
  const span = row.clip.endS - row.clip.startS;
  const length = row.isCut ? timecode(span) : shortLength(span);
  return (
    <div data-testid="post-row-header" className="flex flex-wrap items-baseline gap-3">
      <span className="font-mono text-xs uppercase tracking-wide opacity-70">
        {[row.isCut ? "Highlight" : `Clip ${clipNumber} of ${clipCount}`, length, rowStatus(row, planned)].join(" · ")}
      </span>
      <span data-testid="post-row-name" className="font-semibold">{row.name}</span>
      {several && <span className="text-xs opacity-60">← → next clip</span>}
      <span className="flex-1" />
      <button type="button" onClick={() => row.change((p) => ({ ...p, skip: !p.skip }))} className="rounded-full border border-line px-3 py-1 text-sm">
        {row.post.skip ? "Include this one" : "Leave this one out"}
      </button>
    </div>
  );
}
