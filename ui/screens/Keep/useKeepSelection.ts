// Which clip of the list is shown, in which order, and deciding on it: keep or drop, then on
// to the next undecided one. The clip and the order are the video's (its page in the app
// stores): a look at another tab, Made or Set up and back comes back to them.
import { startTransition, useEffect, useMemo, useState } from "react";
import { useShortcuts } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { moving } from "../../core/shortcuts";
import { clipKey } from "../../widgets/review/review";
import { clipOrder } from "../../widgets/timing";
import { decide, decisionsOf, nextUndecided } from "./keepClips";
import { type FoundClip } from "../../stores/foundClips";
import type { ClipPatch } from "../../widgets/clipEditor/editorProps";
import { placeIn, type VideoPage } from "../../stores/videoPages";

export type Order = NonNullable<VideoPage["keepOrder"]>;

interface Place {
  fileHash: string;
  selected: number;
  /** The key of the clip the user is on (null: the position alone holds the place). */
  key: string | null;
  orderMode: Order;
}

export function useKeepSelection(
  fileHash: string,
  clips: FoundClip[],
  dropped: string[],
  setDropped: (key: string, on: boolean) => void,
  edit: (target: FoundClip, change: ClipPatch) => Promise<void>,
) {
  const { pages } = useAppStores();
  const placeOf = (video: string): Place => {
    const page = pages.of(video);
    return { fileHash: video, selected: page.keepAt ?? 0, key: page.keepClip ?? null, orderMode: page.keepOrder ?? "best" };
  };
  // Drawn from the screen's own state, so that a move is drawn as a transition; each place is
  // written to the video's page, where the next mount (or this video again) starts from.
  const [place, setPlace] = useState<Place>(() => placeOf(fileHash));
  const here = place.fileHash === fileHash ? place : placeOf(fileHash);
  if (place.fileHash !== fileHash) setPlace(here);
  const { orderMode } = here;
  useEffect(() => pages.change(place.fileHash, { keepAt: place.selected, keepClip: place.key, keepOrder: place.orderMode }), [pages, place]);

  const order = useMemo(() => {
    const indexed = clips.map((c, i) => ({ ...c, i }));
    return clipOrder(indexed, orderMode === "shot" ? "shot" : "best").map((c) => c.i);
  }, [clips, orderMode]);
  const decisions = useMemo(() => decisionsOf(clips, dropped), [clips, dropped]);
  // The clip the user is on, while the list holds it (clips found again may have moved it).
  const keys = useMemo(() => order.map((i) => clipKey(clips[i])), [order, clips]);
  const positionOf = (p: Place) => placeIn({ key: p.key, at: p.selected }, keys);
  const position = positionOf(here);
  const setSelected = (next: number | ((now: number) => number)) =>
    setPlace((p) => {
      const to = typeof next === "function" ? next(positionOf(p)) : next;
      return { ...p, selected: to, key: keys[to] ?? null };
    });
  const index: number | undefined = order[position];
  const clip: FoundClip | undefined = index === undefined ? undefined : clips[index];

  const act = (action: "keep" | "drop") => {
    if (!clip || index === undefined) return;
    const d = decide(action, clip, dropped);
    const key = clipKey(clip);
    let after = dropped;
    if (d.dropped !== null) {
      // A keep's edit clears the mark itself, so that taking the keep back puts it back.
      if (d.kept !== true) setDropped(key, d.dropped);
      after = d.dropped ? [...dropped, key] : dropped.filter((k) => k !== key);
    }
    if (d.kept !== null) void edit(clip, { kept: d.kept });
    if (d.undone) return;
    const decided = decisionsOf(clips.map((c, i) => (i === index && d.kept !== null ? { ...c, kept: d.kept } : c)), after);
    const next = nextUndecided(order, position, decided);
    if (next !== null) setSelected(next);
  };

  /** Keeps a clip not kept as Keep does (its drop mark goes too, with the keep's edit), whichever clip is shown. */
  const keep = (target: FoundClip) => {
    const key = clipKey(target);
    if (target.kept !== true) void edit(target, { kept: true });
    else if (dropped.includes(key)) setDropped(key, false);
  };

  // Moving between clips draws the next one as a transition: a long list's screen is drawn in
  // slices that leave the page free to take the next key, which takes over from a move not yet drawn.
  const step = (by: 1 | -1) => startTransition(() => setSelected((p) => Math.min(Math.max(0, p + by), Math.max(0, order.length - 1))));
  // Previous and next in the full editor cycle through the order.
  const cycle = (by: 1 | -1) => setSelected((p) => (order.length ? (p + by + order.length) % order.length : 0));
  // The other order shows the clip at the same position in it.
  const toggleOrder = () => setPlace((p) => ({ ...p, selected: positionOf(p), key: null, orderMode: p.orderMode === "best" ? "shot" : "best" }));
  /** Shows the clip at this index of the file's list. */
  const show = (at: number) => setSelected(order.indexOf(at));

  return { orderMode, toggleOrder, order, decisions, position, index, clip, act, keep, step, cycle, show, select: setSelected };
}

/** Keep's keys, while the list is shown. */
export function useKeepKeys(active: boolean, pick: ReturnType<typeof useKeepSelection>, toggleEditing: () => void) {
  useShortcuts(
    "Keep",
    active
      ? [
          { key: "k", does: "keep the clip", run: () => pick.act("keep") },
          { key: "x", does: "drop the clip", run: () => pick.act("drop") },
          { key: "e", does: "edit the clip", run: toggleEditing },
          { key: "arrowright", does: "go to the next clip", run: moving(() => pick.step(1)) },
          { key: "arrowleft", does: "go to the clip before", run: moving(() => pick.step(-1)) },
        ]
      : [],
  );
}
