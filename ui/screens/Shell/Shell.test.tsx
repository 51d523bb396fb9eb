// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import type { PostingState, PostTask } from "../../stores/postingQueue";
import { initialRunState } from "../../stores/runController";
import type { SettingsView } from "../../commands/settings";
import { installFake } from "../../test/fakeBridge";
import { settingsWith } from "../../test/views";
import { mountEachTest, page, press, render } from "../../test/widget";
import { Shell } from "./Shell";

mountEachTest();

const task = (id: number, platform: string, patch: Partial<PostTask> = {}): PostTask => ({
  id,
  target: { kind: "clip", fileHash: "h2", startS: 0, endS: 5 },
  row: "clip:h2:0-5",
  platform,
  sourcePath: "/v/two.mp4",
  name: "Two",
  path: "/made/two.mp4",
  words: "",
  title: "Two",
  coverS: null,
  state: "waiting",
  fraction: null,
  processing: false,
  ...patch,
});

async function shell(posting: PostingState, settings: SettingsView | null = null) {
  const calls = { goToPost: vi.fn(), clear: vi.fn() };
  await render(
    <Shell
      place="projects"
      project={null}
      run={initialRunState()}
      settingsOpen={false}
      ai={null}
      hasClips={false}
      posting={posting}
      onClearPostingNotice={calls.clear}
      onHome={vi.fn()}
      onLibrary={vi.fn()}
      onArrange={vi.fn()}
      onSettings={vi.fn()}
      onStep={vi.fn()}
      onGoToRun={vi.fn()}
      onGoToPost={calls.goToPost}
      onRename={vi.fn()}
      settings={settings}
    >
      <p>screen</p>
    </Shell>,
  );
  return calls;
}

const indicator = () => page().querySelector<HTMLButtonElement>("[data-indicator^=post]");
const live = () => page().querySelector("[data-testid=posting-live]")?.textContent;

describe("the top bar", () => {
  it("ends with the account menu, after the places", async () => {
    installFake().answer("ai_pass_status", null).answer("account_pictures", []);
    await shell({ tasks: [], outcomes: {}, notice: null, targets: [], tags: "" }, settingsWith({ hasKey: false }));
    const bar = page().querySelector("[data-testid=top-bar]")!;
    const places = bar.querySelector('nav[aria-label="Places"]')!;
    expect(places.nextElementSibling).not.toBeNull();
    expect(bar.lastElementChild).not.toBe(places);
    expect(places.compareDocumentPosition(bar.lastElementChild!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});

describe("the posting indicator", () => {
  it.each([
    [[task(1, "reels"), task(2, "shorts", { state: "posting", fraction: 0.426 })], "Posting 2 to Shorts, 43%. Open Post.", "2"],
    [[task(1, "shorts", { state: "posting", fraction: 0.99, processing: true })], "Posting 1 to Shorts, getting it ready. Open Post.", null],
    [[task(1, "tiktok"), task(2, "linkedin"), task(3, "facebook")], "Posting 3 to TikTok. Open Post.", "3"],
  ])("shows the task going out and opens its Post", async (tasks, text, count) => {
    const calls = await shell({ tasks, outcomes: {}, notice: null, targets: [], tags: "" });
    expect(indicator()?.textContent).toBe(text + (count ?? ""));
    expect(page().querySelector("[data-testid=posting-count]")?.textContent ?? null).toBe(count);
    await press(text);
    expect(calls.goToPost).toHaveBeenCalledWith("h2", "/v/two.mp4");
  });

  it("shows the closing notice, which clears when opened, and carries it to screen readers", async () => {
    const notice = { text: "Couldn't post to LinkedIn · sent to TikTok drafts", failed: true, fileHash: "h3", sourcePath: "/v/three.mp4" };
    const calls = await shell({ tasks: [], outcomes: {}, notice, targets: [], tags: "" });
    expect(indicator()?.title).toBe(`${notice.text} Open Post.`);
    expect(live()).toBe(notice.text);
    await press(`${notice.text} Open Post.`);
    expect(calls.clear).toHaveBeenCalled();
    expect(calls.goToPost).toHaveBeenCalledWith("h3", "/v/three.mp4");
  });

  it("shows nothing with no task and no notice", async () => {
    await shell({ tasks: [], outcomes: {}, notice: null, targets: [], tags: "" });
    expect(indicator()).toBeNull();
    expect(live()).toBe("");
  });
});
