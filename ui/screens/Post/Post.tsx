// Step 4 of a project: everything of one video that can be posted, as a carousel of rows
// with a week strip to plan them on, and the composer of the chosen row.
import { useState } from "react";
import { useStore } from "../../core/hooks";
import { startHold } from "../startHolds";
import { useAppStores } from "../../stores/appStores";
import { useStyle } from "../../stores/clipStyle";
import { useAnswers } from "../../stores/useAnswers";
import { styleInForce } from "../Keep/keepClips";
import { setSharedWords, shortName } from "../../stores/postRules";
import { useConnections } from "../../stores/useConnections";
import { clipAspect } from "../Made/made";
import { inFlight, shortWhen, type Tab } from "./composer";
import { PostCarousel } from "./PostCarousel";
import { PostComposer } from "./PostComposer";
import { PostEmpty } from "./PostEmpty";
import { PostRowHeader, UnmadeLine } from "./PostRowHeader";
import { activeRows, footer, oneADay, postableTargets, postRequest, summaryHeadline, type PostContext, type PostRow } from "./postScreen";
import { usePlannerDrag } from "./usePlannerDrag";
import { usePostRows, type ShownRow } from "./usePostRows";
import { usePostSelection } from "./usePostSelection";
import { WeekStrip } from "./WeekStrip";

export interface PostProps {
  fileHash: string;
  sourcePaths: string[];
  /** Go to Keep's clips. */
  onClips: () => void;
  /** Make the highlight; absent when that is not offered. */
  onHighlight?: () => void;
}

export function Post({ fileHash, sourcePaths, onClips, onHighlight }: PostProps) {
  const stores = useAppStores();
  useStore(stores.run); // follows what the engine runs, for the make buttons
  const job = useStore(stores.clipJobs);
  const queue = stores.posting;
  const posting = useStore(queue);
  // The clip style in force for this video: the shape and captions picked for it, on Set up or
  // Keep, over the global style, as Keep makes them.
  const style = styleInForce(useStyle(stores.clipStyle), useAnswers(fileHash));
  const connections = useConnections();
  const { rows, loaded, found, failure, tags, jobHere } = usePostRows(stores, fileHash);
  const { index, row, step, select } = usePostSelection(queue, stores.pages, fileHash, rows, loaded);
  const { drag, press, clicked } = usePlannerDrag();
  // The composer's tab is the video's: a look at another screen and back keeps it.
  const tab: Tab = useStore(stores.pages)[fileHash]?.postTab ?? "caption";
  const setTab = (to: Tab) => stores.pages.change(fileHash, { postTab: to });
  const [aspects, setAspects] = useState<Record<string, number>>({});

  const now = new Date();
  const ctx: PostContext = {
    connections,
    outcomeOf: (r, key) => queue.outcome(r, key),
    captionOf: (r) => (r as ShownRow).caption,
    nowMs: now.getTime(),
  };
  const anyInFlight = Object.values(posting.outcomes).some((byKey) => Object.values(byKey).some(inFlight));
  const sourcePath = sourcePaths[0] ?? "";
  const postAll = () => {
    for (const r of activeRows(rows)) {
      const keys = postableTargets(r, ctx);
      if (keys.length) queue.enqueue(postRequest(r, keys, r, sourcePath));
    }
  };
  const foot = footer(rows, ctx, posting.tasks.some((t) => t.target.fileHash === fileHash));

  // Making the clips that are kept but not made.
  const keptClips = rows.filter((r) => !r.isCut);
  const unmade = keptClips.filter((r) => !r.post.skip && !r.clip.madePath);
  const saving = jobHere?.kind === "save" && jobHere.running;
  // The engine's word, whoever started its job: previews being prepared give way.
  const busy = startHold("post", fileHash, stores.run, job).held;
  const makeClips = (ranks: number[]) =>
    void stores.clipJobs.startSave(sourcePaths, fileHash, ranks, (label) => stores.run.setBusyJob(label), { format: style.format, captions: style.captions });

  const heading = (
    <h2 data-testid="post-heading" className="font-display text-4xl uppercase tracking-wide">
      Post
    </h2>
  );
  if (!loaded) return <section data-screen="publish" className="px-10 py-6">{heading}</section>;
  if (rows.length === 0) return <PostEmpty heading={heading} failure={failure} found={found} onClips={onClips} onHighlight={onHighlight} />;

  const aspectOf = (r: PostRow) => aspects[r.row] ?? (r.isCut ? 16 / 9 : clipAspect(style.format));
  const planner = { rows, selected: index, onSelect: select, press, clicked };
  return (
    <section data-screen="publish" className="flex flex-col gap-4 px-10 py-6">
      <header className="flex flex-wrap items-center gap-4">
        {heading}
        {keptClips.length === 0 && (
          <p className="text-sm">
            No clips are kept, so only the highlight is here.{" "}
            <button type="button" onClick={onClips} className="font-semibold underline">
              Choose clips
            </button>
          </p>
        )}
      </header>
      {failure && <p className="text-sm text-red-500">{failure}</p>}
      <UnmadeLine count={unmade.length} busy={busy} saving={!!saving} onMake={() => makeClips(unmade.map((r) => r.rank))} />
      {row && (
        <PostRowHeader
          row={row}
          clipNumber={row.isCut ? 0 : keptClips.indexOf(row) + 1}
          clipCount={keptClips.length}
          several={rows.length > 1}
          planned={(when) => shortWhen(when, now)}
        />
      )}
      <div className="flex flex-col gap-3">
        <PostCarousel
          {...planner}
          onStep={step}
          aspectOf={aspectOf}
          onAspect={(r, a) => setAspects((all) => (Math.abs((all[r] ?? 0) - a) < 0.01 ? all : { ...all, [r]: a }))}
          hook={style.hook}
        />
        <WeekStrip
          {...planner}
          now={now}
          drag={drag}
          summary={
            <div data-testid="post-summary" className="flex flex-col text-sm">
              <span className="font-display text-3xl">{activeRows(rows).length}</span>
              <span className="font-semibold">{summaryHeadline(rows, anyInFlight)}</span>
              <span className="opacity-70">{row && row.post.to.length ? `To ${row.post.to.map(shortName).join(", ")}` : "Pick somewhere to post"}</span>
            </div>
          }
        />
      </div>
      {row && (
        <PostComposer
          key={row.row}
          id={`post-${index}`}
          clip={row.clip}
          post={row.post}
          caption={row.caption}
          tags={tags}
          change={row.change}
          outcomes={posting.outcomes[row.row] ?? {}}
          tell={(key, patch) => queue.tell(row.row, key, patch)}
          send={(keys) => queue.enqueue(postRequest(row, keys, row, sourcePath))}
          saving={!!saving}
          canSave={!row.isCut && (saving || !busy)}
          onSave={() => makeClips([row.rank])}
          tab={tab}
          onTab={setTab}
          aspect={aspectOf(row)}
          hook={style.hook && !row.isCut && !!row.clip.title}
          others={rows.length - 1}
          onSameCaption={(words) => {
            for (const r of rows) if (r !== row) r.change((p) => setSharedWords(p, words, r.caption));
          }}
          onOneADay={(when) => {
            const rest = activeRows(rows).filter((r) => r !== row);
            const times = oneADay(when, rest.length);
            rest.forEach((r, i) => r.change((p) => ({ ...p, when: times[i] })));
          }}
          foot={{ note: foot.note, label: foot.button, disabled: !foot.enabled, run: postAll }}
          now={now}
        />
      )}
    </section>
  );
}
