// The one download of a video from a link: started from the home's link field or a paste,
// followed through the engine's progress, and handed to the home as a file when it lands.
import { failureKind } from "../commands/call";
import { cancelRun, fetchLink as fetchLinkCommand, type EngineOutcome } from "../commands/run";
import { listenProgress } from "../core/events";
import { errorText } from "../core/format";
import { Store } from "./store";

export interface LinkJob {
  url: string;
  stage: "tool" | "fetch" | null;
  fraction: number | null;
  title: string | null;
  running: boolean;
  error: string | null;
  /** Whether updating the link reader and trying again may help. */
  retry: boolean;
  /** Whether the engine refused the download as busy with another job. */
  busy?: boolean;
}

export const LINK_FALLBACK = "Tovu couldn't read that link. Try again in a moment.";

/**
 * The engine's own error lines (its progress events carry no kind) that a newer link reader
 * will not get past. A failure of the call itself (not a link, the engine busy) never offers
 * a retry.
 */
const DEAD_ENDS = ["private or for members", "age-restricted", "leads nowhere", "live stream", "couldn't reach"];

const PLACEHOLDER_TITLE = "downloading the video";

const FULL_LINK = /^https?:\/\/\S+$/i;
const BARE_ADDRESS = /^(www\.)?[a-z0-9-]+(\.[a-z0-9-]+)+(\/\S*)?$/i;

/** The link a text names: as it is with its scheme, "https://" before a bare address, else null. */
export function normaliseLink(text: string): string | null {
  const trimmed = text.trim();
  if (FULL_LINK.test(trimmed)) return trimmed;
  return BARE_ADDRESS.test(trimmed) ? `https://${trimmed}` : null;
}

/** Whether pasted text is a whole link with its scheme. */
export const isPastedLink = (text: string) => FULL_LINK.test(text.trim());

/** The one download of a video from a link, for the home to show wherever the user goes. */
export class LinkFetch extends Store<LinkJob | null> {
  private cancelled = false;

  constructor() {
    super(null);
  }

  /** Downloads the video a link leads to and hands its path to `onFetched`; one at a time. */
  fetch = async (url: string, onFetched: (path: string) => void, update = false): Promise<void> => {
    if (this.get()?.running) return;
    this.cancelled = false;
    this.set({ url, stage: null, fraction: null, title: null, running: true, error: null, retry: false });
    let path: string | null = null;
    const stop = listenProgress((event) => {
      const job = this.get();
      if (!job?.running) return;
      if (event.stage === "error") {
        if (typeof event.message === "string") this.set({ ...job, error: event.message });
      } else if (event.stage === "tool" || event.stage === "fetch") {
        const fraction = typeof event.fraction === "number" ? event.fraction : event.stage !== job.stage ? null : job.fraction;
        const named = event.stage === "fetch" && typeof event.message === "string" && event.message && event.message !== PLACEHOLDER_TITLE;
        this.set({ ...job, stage: event.stage, fraction, title: named ? (event.message as string) : job.title });
      } else if (event.stage === "done" && typeof event.path === "string") {
        path = event.path;
      }
    });
    let outcome: EngineOutcome | null = null;
    let failure: string | null = null;
    let busy = false;
    try {
      outcome = await fetchLinkCommand(url, update);
    } catch (thrown) {
      failure = errorText(thrown);
      busy = failureKind(thrown) === "busy";
    }
    stop();
    const job = this.get();
    if (this.cancelled) {
      this.set(null);
      return;
    }
    if (outcome?.ok && path) {
      this.set(null);
      onFetched(path);
      return;
    }
    const error = failure ?? job?.error ?? LINK_FALLBACK;
    this.set({ ...(job ?? { url, stage: null, fraction: null, title: null }), running: false, error, retry: failure === null && !DEAD_ENDS.some((p) => error.includes(p)), busy });
  };

  /** Stops a running download; it then goes without an error. */
  stop = async (): Promise<void> => {
    if (!this.get()?.running) return;
    this.cancelled = true;
    await cancelRun().catch(() => undefined);
  };

  /** Forgets a finished download and its error. */
  clear = (): void => {
    if (!this.get()?.running) this.set(null);
  };
}
