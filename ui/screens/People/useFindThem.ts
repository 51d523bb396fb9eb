// The find sheet's state: the matches of the target, looking for more through the engine
// (with what it said when it failed), and ticking or unticking each match: the ticks are saved
// through the target's line of verdicts, one at a time in the order flipped. A look for more
// and what it said are kept in the person's page (`stores.pages`): the sheet closed and opened
// again meanwhile shows it on its way, sends no second one, and says how it went.
import { useEffect, useMemo, useRef, useState } from "react";
import { failureKind } from "../../commands/call";
import * as people from "../../commands/people";
import type { Target, TargetMatch } from "../../commands/people";
import * as run from "../../commands/run";
import { listenProgress } from "../../core/events";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { targetPage, type FindMore } from "../../stores/videoPages";
import { useRefusalGoes } from "../startHolds";
import { flipVerdict, lookCount, MORE_FAILED } from "./people";

async function loadMatches(targetId: number): Promise<TargetMatch[]> {
  try {
    const list = await people.targetMatches(targetId);
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

const NOTHING: FindMore = { looking: false, everyone: false, error: null };

/** `held` says whether a look for more must wait (the engine runs a job that won't give way). */
export function useFindThem(target: Target, onChanged: () => void, held: boolean) {
  const [matches, setMatches] = useState<TargetMatch[] | null>(null);
  const live = useRef(true);
  const { lines, pages } = useAppStores();
  useStore(pages);
  const key = targetPage(target.id);
  const { looking, everyone, error, busy } = pages.of(key).findMore ?? NOTHING;
  const keep = (patch: Partial<FindMore>) => pages.change(key, (now) => ({ findMore: { ...(now.findMore ?? NOTHING), ...patch } }));
  const setError = (text: string | null) => keep({ error: text, busy: false });
  // A look refused by a job that began as it was asked: its line goes with that job.
  useRefusalGoes(error !== null && busy === true, held, () => setError(null));
  // A failure shown here is said once the sheet closes; one that came while it was closed shows on opening it again.
  const shown = useRef<string | null>(null);
  shown.current = error;
  useEffect(
    () => () => {
      const now = pages.of(key).findMore;
      if (now?.error && now.error === shown.current) keep({ error: null });
    },
    [key], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const verdicts = useMemo(() => lines.of<null>(`verdicts:${target.id}`), [lines, target.id]);
  // The ticks the user flipped, by match id, with the moment their save was answered (null
  // while it is on its way). A read begun before that moment cannot hold the flip, so the
  // user's verdict is shown over it; a read begun after it is taken as it is.
  const flips = useRef(new Map<number, { verdict: string; answered: number | null }>());
  const clock = useRef(0);
  const readMatches = async (): Promise<TargetMatch[]> => {
    const began = ++clock.current;
    const list = await loadMatches(target.id);
    return list.map((m) => {
      const flip = flips.current.get(m.id);
      if (!flip) return m;
      if (flip.answered !== null && flip.answered < began) {
        flips.current.delete(m.id);
        return m;
      }
      return { ...m, verdict: flip.verdict };
    });
  };
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const heldNow = useRef(held);
  heldNow.current = held;
  // The first look, asked for on opening with nothing found yet, waits while looks are held.
  const [firstLookWaits, setFirstLookWaits] = useState(false);

  const lookForMore = async (known: TargetMatch[]) => {
    if (pages.of(key).findMore?.looking || heldNow.current) return;
    const count = lookCount(known);
    let added: number | null = null;
    let said: string | null = null;
    keep({ looking: true, error: null });
    const stop = listenProgress((event) => {
      if (event.stage === "error" && typeof event.message === "string") said = event.message;
      const about = event.target_id;
      if (event.stage === "match" && (about === undefined || about === null || about === target.id) && typeof event.added === "number") added = event.added;
    });
    let text: string | null = null;
    let busy = false;
    try {
      const outcome = await run.findMatches(target.id, count);
      if (outcome?.ok) {
        if (added !== null && added < count) keep({ everyone: true });
      } else if (outcome?.detail !== "cancelled") {
        text = said || outcome?.detail || MORE_FAILED;
      }
    } catch (failure) {
      text = said || errorText(failure) || MORE_FAILED;
      busy = failureKind(failure) === "busy";
    }
    stop();
    keep({ looking: false, error: text, busy });
    if (!live.current) return;
    const fresh = await readMatches();
    if (!live.current) return;
    setMatches(fresh);
    onChanged();
  };

  useEffect(() => {
    void readMatches().then((list) => {
      if (!live.current) return;
      setMatches(list);
      // Nothing found yet: a look starts, unless one is on its way or the last one's failure waits to be read.
      const kept = pages.of(key).findMore;
      if (!list.length && !kept?.looking && !kept?.error) setFirstLookWaits(true);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target.id]);
  useEffect(() => {
    if (!firstLookWaits || held) return;
    setFirstLookWaits(false);
    void lookForMore([]);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [firstLookWaits, held]);

  const toggle = async (match: TargetMatch) => {
    const old = match.verdict;
    const verdict = flipVerdict(old);
    const put = (v: string) => setMatches((list) => list?.map((m) => (m.id === match.id ? { ...m, verdict: v } : m)) ?? list);
    const flip = { verdict, answered: null as number | null };
    flips.current.set(match.id, flip);
    put(verdict);
    setError(null);
    try {
      await verdicts.save(async () => {
        await people.setMatchVerdict(match.id, verdict);
        return null;
      });
      flip.answered = ++clock.current;
      onChanged();
    } catch (failure) {
      if (flips.current.get(match.id) === flip) flips.current.delete(match.id);
      setError(errorText(failure));
      if (!live.current) return;
      put(old);
    }
  };

  return { matches, looking, everyone, error, lookForMore, toggle, waiting: firstLookWaits };
}
