import { beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineOutcome } from "../commands/run";
import { PROGRESS_EVENT } from "../core/events";
import { flush, installFake, type FakeBridge } from "../test/fakeBridge";
import { barTitle, cardLabel, linkHint, NOT_A_LINK_HINT, RIGHTS_HINT, sweeping } from "../screens/Home/link";
import { LinkFetch, LINK_FALLBACK, normaliseLink, type LinkJob } from "./linkFetch";

let fake: FakeBridge;
let linkJob: LinkFetch;
let finish: (o: EngineOutcome) => void;
const emit = (event: Record<string, unknown>) => fake.emit(PROGRESS_EVENT, event);
const OK = { ok: true, code: 0, detail: null };
const FAILED = { ok: false, code: 1, detail: "exit 1" };

beforeEach(() => {
  fake = installFake();
  linkJob = new LinkFetch();
  fake.answer("fetch_link", () => new Promise<EngineOutcome>((resolve) => (finish = resolve)));
  fake.answer("cancel_run", null);
});

describe("links", () => {
  it.each([
    ["  HTTPS://Example.com/v?id=1 ", "HTTPS://Example.com/v?id=1"],
    ["youtu.be/abc-123", "https://youtu.be/abc-123"],
    ["www.vimeo.com", "https://www.vimeo.com"],
    ["localhost", null],
    ["a b.com", null],
    ["ftp://x.org/v.mp4", null],
    ["https://", null],
  ])("normaliseLink(%j) is %j", (text, link) => expect(normaliseLink(text)).toBe(link));

  it.each([
    ["abc", null, null],
    ["my holiday", null, NOT_A_LINK_HINT],
    ["x.org/v", null, RIGHTS_HINT],
    ["my holiday", "Tovu couldn't reach that site.", null],
  ])("the hint under %j (error %j) is %j", (text, error, hint) => {
    const job = error ? ({ url: "u", stage: null, fraction: null, title: null, running: false, error, retry: false } as LinkJob) : null;
    expect(linkHint(text, job)?.text ?? null).toBe(hint);
  });

  it.each([
    [{ stage: "tool", fraction: null, title: null }, true, "Getting the link reader…", "Getting the link reader · example.com"],
    [{ stage: "fetch", fraction: 0, title: null }, true, "Reading the link…", "Reading the link · example.com"],
    [{ stage: "fetch", fraction: 0.4, title: "trip" }, false, "Downloading “trip”", "Downloading · example.com"],
    [{ stage: "fetch", fraction: 0.995, title: "trip" }, true, "Finishing “trip”", "Finishing · example.com"],
  ] as const)("a download at %o sweeps: %s, titled %j, card %j", (patch, sweep, title, card) => {
    const job = { url: "https://www.example.com/trip.mp4", running: true, error: null, retry: false, ...patch } as LinkJob;
    expect([sweeping(job), barTitle(job), cardLabel(job)]).toEqual([sweep, title, card]);
  });
});

describe("fetchLink", () => {
  it("follows the download and hands the downloaded file over", async () => {
    const fetched = vi.fn();
    const done = linkJob.fetch("http://127.0.0.1:9/trip.mp4", fetched);
    await flush();
    expect(fake.lastCall()).toEqual({ command: "fetch_link", args: { url: "http://127.0.0.1:9/trip.mp4", update: false } });
    emit({ stage: "tool" });
    emit({ stage: "fetch", message: "downloading the video" });
    expect(linkJob.get()).toMatchObject({ stage: "fetch", title: null, fraction: null });
    emit({ stage: "fetch", fraction: 0.5, message: "trip" });
    emit({ stage: "fetch", message: "trip" });
    expect(linkJob.get()).toMatchObject({ title: "trip", fraction: 0.5, running: true });
    await linkJob.fetch("http://127.0.0.1:9/other.mp4", fetched);
    expect(fake.calls.filter((c) => c.command === "fetch_link")).toHaveLength(1);
    emit({ stage: "done", path: "/out/From links/trip [abc].mp4" });
    finish(OK);
    await done;
    expect(linkJob.get()).toBeNull();
    expect(fetched).toHaveBeenCalledWith("/out/From links/trip [abc].mp4");
  });

  it("a failure keeps its words and offers an update unless it is a dead end", async () => {
    let done = linkJob.fetch("https://example.com/v", vi.fn());
    await flush();
    emit({ stage: "error", message: "Tovu couldn't reach that site." });
    finish(FAILED);
    await done;
    expect(linkJob.get()).toMatchObject({ running: false, error: "Tovu couldn't reach that site.", retry: false });

    done = linkJob.fetch("https://example.com/v", vi.fn(), true);
    await flush();
    expect(fake.lastCall().args).toEqual({ url: "https://example.com/v", update: true });
    finish(FAILED);
    await done;
    expect(linkJob.get()).toMatchObject({ error: LINK_FALLBACK, retry: true });

    fake.fail("fetch_link", "The engine is missing.");
    await linkJob.fetch("https://example.com/v", vi.fn());
    expect(linkJob.get()).toMatchObject({ error: "The engine is missing.", retry: false });
    linkJob.clear();
    expect(linkJob.get()).toBeNull();
  });

  it("a failure naming a live stream offers no update", async () => {
    const done = linkJob.fetch("https://example.com/live", vi.fn());
    await flush();
    emit({ stage: "error", message: "That's a live stream. Try again once it has ended." });
    finish(FAILED);
    await done;
    expect(linkJob.get()?.retry).toBe(false);
  });

  it("stopping leaves no error and no job", async () => {
    const fetched = vi.fn();
    const done = linkJob.fetch("https://example.com/v", fetched);
    await flush();
    linkJob.clear();
    expect(linkJob.get()?.running).toBe(true);
    await linkJob.stop();
    expect(fake.commands()).toContain("cancel_run");
    finish({ ok: false, code: null, detail: "cancelled" });
    await done;
    expect(linkJob.get()).toBeNull();
    expect(fetched).not.toHaveBeenCalled();
  });
});
