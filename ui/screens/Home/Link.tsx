// A video from a link: the field inside the drop tile, and the card standing in the grid
// while the download runs.
import { useEffect, useState } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { normaliseLink, type LinkJob } from "../../stores/linkFetch";
import { startHold, useRefusalGoes } from "../startHolds";
import { barTitle, cardLabel, linkHint, sweeping } from "./link";

function Bar({ job, className = "" }: { job: LinkJob; className?: string }) {
  const sweep = sweeping(job);
  return (
    <span className={`relative block h-1.5 overflow-hidden rounded-full bg-line ${className}`}>
      {sweep ? (
        <span className="absolute inset-y-0 w-1/3 animate-[tovu-sweep_1.2s_ease-in-out_infinite] rounded-full bg-accent motion-reduce:animate-none" />
      ) : (
        <span className="block h-full bg-accent transition-[width]" style={{ width: `${Math.round((job.fraction ?? 0) * 100)}%` }} />
      )}
    </span>
  );
}

export function LinkField({ onFetched }: { onFetched: (path: string) => void }) {
  const { linkFetch, run, clipJobs } = useAppStores();
  const job = useStore(linkFetch);
  useStore(run);
  const hold = startHold("link", "", run, useStore(clipJobs));
  const [text, setText] = useState("");
  const link = normaliseLink(text);
  const hint = linkHint(text, job);
  useRefusalGoes(job?.busy === true && !job.running, hold.held, linkFetch.clear);

  if (job?.running)
    return (
      <div data-testid="link-running" className="flex flex-col gap-1.5 px-4 pb-4 text-left text-sm" title={barTitle(job)}>
        <span>Getting it, as a new project →</span>
        <Bar job={job} />
      </div>
    );
  const submit = () => {
    if (!link || hold.held) return;
    setText(link);
    void linkFetch.fetch(link, onFetched);
  };
  return (
    <form
      className="flex flex-col gap-1.5 px-4 pb-4 text-left"
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <span className="flex items-center gap-2 rounded-full border border-line bg-ground px-3 py-1">
        <input
          type="text"
          value={text}
          placeholder="Or paste a link"
          aria-label="Paste a link to a video"
          title="YouTube, Twitch, Vimeo or a direct video link"
          spellCheck={false}
          onChange={(e) => {
            setText(e.target.value);
            if (job?.error) linkFetch.clear();
          }}
          className="min-w-0 flex-1 bg-transparent text-sm outline-none"
        />
        <button type="submit" aria-label="Get the video" title={hold.sentence ?? "Get the video"} disabled={!link || hold.held} className="font-semibold text-accent disabled:opacity-30">
          →
        </button>
      </span>
      {hint && (
        <span data-testid="link-hint" className={`text-xs ${hint.tone === "warning" ? "text-amber-700" : "opacity-70"}`}>
          {hint.text}
        </span>
      )}
      {job?.error && (
        <span role="alert" data-testid="link-error" className="text-xs text-red-700">
          {job.error}
        </span>
      )}
      {job?.error && job.retry && (
        <button type="button" onClick={() => void linkFetch.fetch(job.url, onFetched, true)} className="self-start text-xs font-semibold underline">
          Update the link reader and try again
        </button>
      )}
    </form>
  );
}

export function LinkCard() {
  const { linkFetch } = useAppStores();
  const job = useStore(linkFetch);
  const [stopping, setStopping] = useState(false);
  const running = job?.running === true;
  useEffect(() => {
    if (!running) setStopping(false);
  }, [running]);
  if (!job?.running) return null;
  const percent = sweeping(job) ? null : Math.round((job.fraction ?? 0) * 100);
  return (
    <article data-testid="link-card" className="flex flex-col gap-2">
      <div className="relative flex aspect-[4/3] flex-col items-center justify-center gap-3 overflow-hidden rounded-2xl border border-line bg-line/60">
        <span className="absolute inset-0 animate-pulse bg-gradient-to-r from-transparent via-white/20 to-transparent motion-reduce:animate-none" aria-hidden="true" />
        {percent !== null ? (
          <span className="font-display text-4xl">{percent}%</span>
        ) : (
          <span className="flex h-8 items-end gap-1" aria-hidden="true">
            {[0, 1, 2, 3].map((i) => (
              <span key={i} className="w-1.5 animate-bounce rounded-sm bg-accent motion-reduce:animate-none" style={{ height: `${40 + i * 15}%`, animationDelay: `${i * 120}ms` }} />
            ))}
          </span>
        )}
        <span className="relative px-3 text-center text-xs">{cardLabel(job)}</span>
        <button
          type="button"
          disabled={stopping}
          onClick={() => {
            setStopping(true);
            void linkFetch.stop();
          }}
          className="relative rounded-full border border-line bg-ground px-3 py-1 text-xs"
        >
          {stopping ? "Stopping…" : "Stop"}
        </button>
        <span className="absolute inset-x-0 bottom-0 h-1 bg-line">
          <span className="block h-full bg-accent" style={{ width: `${percent ?? 0}%` }} />
        </span>
      </div>
      <div>
        <p className="truncate font-semibold">{job.title ?? "New project"}</p>
        <p className="text-xs opacity-70">From a link · Coming down</p>
      </div>
    </article>
  );
}
