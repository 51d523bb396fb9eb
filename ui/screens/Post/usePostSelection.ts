// The row the Post screen shows: the one handed over for this video, else the one the user was
// on (kept in the video's page), else the first active one; the arrow keys step through the rows.
import { useEffect, useState } from "react";
import { useShortcuts } from "../../core/hooks";
import type { PostingQueue } from "../../stores/postingQueue";
import { activeRows } from "./postScreen";
import type { ShownRow } from "./usePostRows";
import type { VideoPages } from "../../stores/videoPages";

export function usePostSelection(posting: PostingQueue, pages: VideoPages, fileHash: string, rows: ShownRow[], loaded: boolean) {
  // Shown from the screen's own state, and kept in the video's page, where the next visit starts from.
  const [selected, setShown] = useState<string | null>(null);
  const setSelected = (row: string | null) => {
    setShown(row);
    if (row !== null) pages.change(fileHash, { postRow: row });
  };
  useEffect(() => {
    if (!loaded || rows.length === 0) return;
    if (selected && rows.some((r) => r.row === selected)) return;
    const shown = (row: string | undefined) => !!row && rows.some((r) => r.row === row);
    const kept = pages.of(fileHash).postRow;
    const handed = posting.takeRow(fileHash, shown(kept) ? kept : undefined);
    setShown(shown(handed) ? handed! : ((activeRows(rows)[0] ?? rows[0]).row ?? null));
  }, [loaded, rows, selected, fileHash, posting, pages]);

  const index = Math.max(0, rows.findIndex((r) => r.row === selected));
  const row = rows[index] as ShownRow | undefined;
  const step = (by: number) => {
    const next = rows[Math.min(rows.length - 1, Math.max(0, index + by))];
    if (next) setSelected(next.row);
  };
  useShortcuts(
    "Post",
    rows.length > 1
      ? [
          { key: "arrowright", does: "go to the next clip", run: () => step(1) },
          { key: "arrowleft", does: "go to the clip before", run: () => step(-1) },
        ]
      : [],
  );
  return { index, row, step, select: (at: number) => setSelected(rows[at].row) };
}
