// The row the Post screen shows: the one handed over for this video, else the first active
// one; the arrow keys step through the rows.
import { useEffect, useState } from "react";
import { useShortcuts } from "../../core/hooks";
import type { PostingQueue } from "../../stores/postingQueue";
import { activeRows } from "./postScreen";
import type { ShownRow } from "./usePostRows";

export function usePostSelection(posting: PostingQueue, fileHash: string, rows: ShownRow[], loaded: boolean) {
  const [selected, setSelected] = useState<string | null>(null);
  useEffect(() => {
    if (!loaded || rows.length === 0) return;
    if (selected && rows.some((r) => r.row === selected)) return;
    const handed = posting.takeRow(fileHash);
    setSelected((handed && rows.some((r) => r.row === handed) ? handed : (activeRows(rows)[0] ?? rows[0]).row) ?? null);
  }, [loaded, rows, selected, fileHash, posting]);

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
