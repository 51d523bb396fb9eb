// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ClipStyleStore, useStyle } from "../../stores/clipStyle";
import { SettingsStore } from "../../stores/settings";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { appStores, blur, button, field, mountEachTest, page, press, render, text, type, unmount } from "../../test/widget";
import { LogoCornerPicker } from "../style/LogoCornerPicker";
import { BrandKitEditor, HighlightSwatches, VideoKitChooser } from ".";

mountEachTest();

let fake: FakeBridge;
let store: ClipStyleStore;
beforeEach(async () => {
  fake = installFake();
  localStorage.clear();
  fake.answer("settings", {
    clip_style: { captions: "bold", caption_size: "m" },
    brand_kits: [{ id: "k1", name: "Shop", caption_size: "s" }],
    brand_kit_name: "Me",
    project_kits: { h1: "k1" },
  });
  fake.answer("set_brand_kits", (args: { kits: unknown; mainName: string }) => ({ brand_kits: args.kits, brand_kit_name: args.mainName }));
  fake.answer("set_clip_style", (args: { style: object }) => ({ clip_style: args.style }));
  fake.answer("set_project_kit", (args: { fileHash: string; kit: string }) => ({ project_kits: args.kit ? { [args.fileHash]: args.kit } : {} }));
  store = new ClipStyleStore();
  await store.loadStyles();
});
afterEach(() => {
  vi.useRealTimers();
});

const flush = () => act(async () => {});
const sentKits = () => fake.calls.filter((c) => c.command === "set_brand_kits").map((c) => c.args.kits as { id: string; name: string; caption_size?: string }[]);

describe("BrandKitEditor", () => {
  it("edits the chosen kit: a blank name brings the old one back, a new one renames, its look goes into the kit", async () => {
    await render(<BrandKitEditor store={store} />);
    expect(button("Me").getAttribute("aria-pressed")).toBe("true");
    expect(text()).toContain("Used for every video not given another.");
    await press("Shop");
    expect(text()).toContain("On 1 video.");
    type("This kit's name", "   ");
    await blur("This kit's name");
    expect(sentKits()).toEqual([]);
    expect(field("This kit's name").value).toBe("Shop");
    type("This kit's name", "Studio");
    await blur("This kit's name");
    expect(sentKits()[0]).toMatchObject([{ id: "k1", name: "Studio" }]);

    await press("Extra large");
    expect(sentKits()[1]).toMatchObject([{ id: "k1", caption_size: "xl" }]);
    expect(fake.commands()).not.toContain("set_clip_style");
    unmount();
    expect(store.get().kitOverride).toBeNull();
  });

  it("keeps a kit's name being typed when the settings are read again meanwhile, and renames to it", async () => {
    const settings = new SettingsStore();
    store = new ClipStyleStore(settings);
    await store.loadStyles();
    await render(<BrandKitEditor store={store} />);
    await press("Shop");
    type("This kit's name", "Studio");
    fake.answer("settings", { brand_kits: [{ id: "k1", name: "Shop online", caption_size: "s" }], brand_kit_name: "Me" });
    await act(async () => settings.reread());
    expect(field("This kit's name").value).toBe("Studio");
    await blur("This kit's name");
    expect(sentKits()[0]).toMatchObject([{ id: "k1", name: "Studio" }]);
    expect(field("This kit's name").value).toBe("Studio");
  });

  it("adds a kit from the current look and deletes one after asking", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    await render(<BrandKitEditor store={store} />);
    await press("+ New kit");
    const added = sentKits()[0];
    expect(added.map((k) => k.name)).toEqual(["Shop", "Brand 3"]);
    expect(added[1]).toMatchObject({ caption_size: "m" });
    expect(button("Brand 3").getAttribute("aria-pressed")).toBe("true");
    expect(text()).toContain("Not on any video yet.");

    await press("Shop");
    await press("Delete this kit");
    expect(text()).toContain("Delete it? Its video goes back to Me.");
    await press("Delete");
    expect(sentKits()[1].map((k) => k.name)).toEqual(["Brand 3"]);
    expect(button("Me").getAttribute("aria-pressed")).toBe("true");
  });

  it("shows the end card in the preview when it changes, and says when the logo is gone", async () => {
    await store.changeStyle({ logo: "/home/u/logo.png", logoCorner: "off" });
    await render(<BrandKitEditor store={store} />);
    expect(page().querySelector('[data-overlay="end-card"]')).toBeNull();
    await press("Subscribe line");
    expect(page().querySelector('[data-overlay="end-card"]')?.textContent).toBe("Subscribe for more");
    expect(field("What it says").placeholder).toBe("Subscribe for more");
    await press("None", page().querySelector('[aria-label="End card"]')!);
    expect(page().querySelector('[data-overlay="end-card"]')).toBeNull();

    expect(text()).toContain("logo.png");
    act(() => page().querySelector("img[hidden]")!.dispatchEvent(new Event("error")));
    expect(text()).toContain("Tovu can't find logo.png any more. Choose it again.");

    fake.dialogAnswer = "/home/u/new.png";
    await press("Choose another");
    expect(store.effectiveStyle()).toMatchObject({ logo: "/home/u/new.png", logoCorner: "bottom-right" });
  });
});

describe("a logo just chosen", () => {
  it("is asked for once its save has answered, and a failure shown goes when it loads", async () => {
    await store.changeStyle({ logo: "/home/u/logo.png" });
    await render(<BrandKitEditor store={store} />);
    act(() => page().querySelector("img[hidden]")!.dispatchEvent(new Event("error")));
    expect(text()).toContain("Tovu can't find logo.png any more. Choose it again.");

    let answer = () => undefined as void;
    fake.answer("set_clip_style", (args: { style: object }) => new Promise((resolve) => (answer = () => resolve({ clip_style: args.style }))));
    fake.dialogAnswer = "/home/u/new.png";
    await press("Choose another");
    expect(text()).toContain("new.png");
    const logos = () => Array.from(page().querySelectorAll("img")).map((img) => img.getAttribute("src") ?? "");
    expect(logos().filter((src) => src.includes("new.png"))).toEqual([]);
    await act(async () => answer());
    await flush();
    const hidden = page().querySelector("img[hidden]")!;
    expect(hidden.getAttribute("src")).toContain("new.png");
    expect(logos().filter((src) => src.includes("new.png")).length).toBeGreaterThan(1);
    act(() => hidden.dispatchEvent(new Event("error")));
    expect(text()).toContain("Tovu can't find new.png any more.");
    act(() => hidden.dispatchEvent(new Event("load")));
    expect(text()).not.toContain("can't find");
  });
});

describe("a logo just chosen, in the window's own order of renders", () => {
  // The editor beside another reader of the look (the clip editor's corner picker behind the
  // settings). The pick is answered outside act and after the click, as the window's dialog
  // answers: the store's change then renders on its own, ahead of any state set meanwhile.
  function Behind() {
    const style = useStyle(store);
    return null; <LogoCornerPicker logo={style.logo} corner={style.logoCorner} onCorner={() => undefined} aspect={1} />;
  }
  const asked: string[] = [];
  let answered = false;
  const heard = new MutationObserver((records) => {
    for (const r of records) {
      const nodes = r.type === "attributes" ? [r.target] : Array.from(r.addedNodes);
      for (const node of nodes) {
        if (!(node instanceof Element)) continue;
        for (const img of [node, ...Array.from(node.querySelectorAll("img"))]) {
          const src = img.tagName === "IMG" ? (img.getAttribute("src") ?? "") : "";
          if (src.includes("new.png")) asked.push(`${answered ? "after" : "before"} the save answered: ${img.outerHTML}`);
        }
      }
    }
  });
  const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
  beforeEach(() => {
    asked.length = 0;
    answered = false;
    heard.observe(page(), { subtree: true, childList: true, attributes: true, attributeFilter: ["src"] });
  });
  afterEach(() => {
    heard.disconnect();
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
    vi.unstubAllGlobals();
  });
  const shown = () => Array.from(page().querySelectorAll("img")).filter((img) => img.getAttribute("src")?.includes("new.png")).length;

  it("is asked for by no picture on the page before its save answers, and by all of them after", async () => {
    await store.changeStyle({ logo: "/home/u/logo.png", endCard: "card" });
    await render(
      <>
        <BrandKitEditor store={store} />
        <Behind />
      </>,
    );
    let answer = () => undefined as void;
    fake.answer("set_clip_style", (args: { style: object }) => new Promise((resolve) => (answer = () => resolve({ clip_style: args.style }))));
    let pick: ((path: string) => void) | null = null;
    vi.spyOn(fake, "openDialog").mockImplementation(() => new Promise<string>((resolve) => (pick = resolve)));

    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    button("Choose another").click();
    await vi.waitFor(() => expect(pick).not.toBeNull());
    // jsdom keeps the click as the current event after its dispatch, which would make the
    // answer part of the click; the window's dialog answers in a task of its own, under none.
    vi.stubGlobal("event", undefined);
    pick!("/home/u/new.png");
    await vi.waitFor(() => expect(fake.commands()).toContain("set_clip_style"));
    await vi.waitFor(() => expect(text()).toContain("new.png"));
    answered = true;
    answer();
    // The hidden check, the preview's corner and the corner picker behind.
    await vi.waitFor(() => expect(shown()).toBe(2));
    expect(asked.filter((a) => a.startsWith("before"))).toEqual([]);
  });

  it("is held back no longer once its save is refused: chosen again, it shows when that save answers", async () => {
    await render(<BrandKitEditor store={store} />);
    fake.fail("set_clip_style", "Tovu couldn't write its settings. (No space left on device)");
    fake.dialogAnswer = "/home/u/new.png";
    await press("Choose a logo");
    await flush();
    expect(store.effectiveStyle().logo).toBe("");
    expect(asked).toEqual([]);

    fake.answer("set_clip_style", (args: { style: object }) => ({ clip_style: args.style }));
    await press("Choose a logo");
    await flush();
    expect(page().querySelector("img[hidden]")?.getAttribute("src")).toContain("new.png");
  });
});

describe("BrandKitEditor when a save is refused", () => {
  it.each([
    ["a logo", async () => { fake.dialogAnswer = "/home/u/logo.png"; await press("Choose a logo"); }, (s: ReturnType<ClipStyleStore["effectiveStyle"]>) => s.logo === ""],
    ["the caption style", () => press("Plain"), (s: ReturnType<ClipStyleStore["effectiveStyle"]>) => s.captions === "bold"],
    ["a colour", () => press("Fern"), (s: ReturnType<ClipStyleStore["effectiveStyle"]>) => s.highlight !== "fern"],
    ["the end card", () => press("Subscribe line"), (s: ReturnType<ClipStyleStore["effectiveStyle"]>) => s.endCard === "none"],
    ["the progress bar", () => press("Progress bar"), (s: ReturnType<ClipStyleStore["effectiveStyle"]>) => !s.progressBar],
  ])("says %s was not saved and why, and shows it as it was", async (_what, change, asBefore) => {
    fake.fail("set_clip_style", "Tovu couldn't write its settings. (No space left on device)");
    await render(<BrandKitEditor store={store} />);
    await change();
    await flush();
    expect(page().querySelector('[role="alert"]')?.textContent).toBe("That didn't save. Tovu couldn't write its settings. (No space left on device)");
    expect(asBefore(store.effectiveStyle())).toBe(true);
  });
});

describe("BrandKitEditor on its first showing", () => {
  it("opens its preview on the clip even with an end card stored, and turns to the card when the user changes it", async () => {
    fake.answer("settings", { clip_style: { end_card: "card", logo: "/home/u/logo.png" } });
    const fresh = new ClipStyleStore();
    await render(<BrandKitEditor store={fresh} />);
    await flush();
    expect(fresh.effectiveStyle().endCard).toBe("card");
    const shown = () => page().querySelector('[aria-label="What the preview shows"] [aria-pressed="true"]')?.textContent;
    expect(shown()).toBe("Clip");
    await press("Subscribe line");
    expect(shown()).toBe("End card");
  });

  it("goes back to the kit edited before when a new kit is refused, says so in sight, and offers no name for typing over", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const seen = vi.fn();
    Element.prototype.scrollIntoView = seen;
    fake.fail("set_brand_kits", new Error("The settings file can't be written."));
    await render(<BrandKitEditor store={store} />);
    await press("Shop");
    await press("+ New kit");
    await flush();
    await act(async () => void vi.runAllTimers());
    expect(button("Shop").getAttribute("aria-pressed")).toBe("true");
    expect(field("This kit's name").value).toBe("Shop");
    expect(document.activeElement).not.toBe(field("This kit's name"));
    const said = page().querySelector('[role="alert"]');
    expect(said?.textContent).toContain("The settings file can't be written.");
    expect(seen.mock.contexts).toContain(said);
  });

  it("drops a name typed for a new kit that is refused meanwhile: the kit before keeps its own", async () => {
    let refuse: (failure: unknown) => void = () => undefined;
    fake.answer("set_brand_kits", () => new Promise((_resolve, reject) => (refuse = reject)));
    await render(<BrandKitEditor store={store} />);
    await press("Shop");
    await press("+ New kit");
    type("This kit's name", "Travel");
    await act(async () => refuse(new Error("The settings file can't be written.")));
    await flush();
    expect(button("Shop").getAttribute("aria-pressed")).toBe("true");
    expect(field("This kit's name").value).toBe("Shop");
    const asked = fake.calls.filter((c) => c.command === "set_brand_kits").length;
    await blur("This kit's name");
    expect(fake.calls.filter((c) => c.command === "set_brand_kits")).toHaveLength(asked);
    expect(store.kitList().kits.map((k) => k.name)).toContain("Shop");
  });

  it("chooses a new kit the moment it is added, before its save answers", async () => {
    fake.answer("set_brand_kits", () => new Promise(() => undefined));
    await render(<BrandKitEditor store={store} />);
    await press("+ New kit");
    expect(button("Brand 3").getAttribute("aria-pressed")).toBe("true");
    expect(store.get().kitOverride).toBe(store.get().kits[1].id);
  });
});

describe("VideoKitChooser", () => {
  it("chooses a video's kit when there are two kits or more", async () => {
    await render(<VideoKitChooser store={store} fileHash="h2" />);
    expect(button("Me").getAttribute("aria-pressed")).toBe("true");
    await press("Shop");
    expect(fake.lastCall()).toEqual({ command: "set_project_kit", args: { fileHash: "h2", kit: "k1" } });
    expect(text()).toContain("changes every video on Shop.");
    await store.deleteKit("k1");
    await flush();
    expect(text()).toBe("");
  });
});

describe("HighlightSwatches", () => {
  it("adds a picked colour: a named colour's code sets its name, another becomes the user's own", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const onChange = vi.fn();
    await render(<HighlightSwatches value="yellow" onChange={onChange} />);
    await press("Add a highlight colour");
    const dialog = () => page().querySelector('[role="dialog"]');
    expect(dialog()?.getAttribute("aria-label")).toBe("Add a highlight colour");
    expect(field("Colour code").value).toBe("#f2d14b");
    expect(document.activeElement?.textContent).toBe("Add colour");
    type("Colour code", "7EC487");
    await press("Add colour");
    expect(onChange).toHaveBeenLastCalledWith("fern");
    expect(appStores().editorPrefs.get().highlights).toEqual([]);
    act(() => vi.advanceTimersByTime(140));
    expect(dialog()).toBeNull();

    await press("Add a highlight colour");
    type("Colour code", "#12ab3");
    await blur("Colour code");
    expect(field("Colour code").value).toBe("#f2d14b");
    type("Colour code", "#12ab34");
    await act(async () => field("Colour code").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(onChange).toHaveBeenLastCalledWith("#12ab34");
    expect(appStores().editorPrefs.get().highlights).toEqual(["#12ab34"]);

    act(() => vi.advanceTimersByTime(140));
    await press("Add a highlight colour");
    await act(async () => dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    act(() => vi.advanceTimersByTime(140));
    expect(dialog()).toBeNull();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Add a highlight colour");
  });
});
