// @vitest-environment jsdom
import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { appStores, button, field, mountEachTest, page, press, render, text, type, unmount } from "../../test/widget";
import { MusicPicker, type SoundSettings } from ".";

mountEachTest();

const calm = { id: "calm", title: "Calm", artist: "Ana", mood: "Easy", licence: "CC0", path: "/music/calm.mp3", mine: false };
const mine = { id: "own-1", title: "Song", artist: null, mood: null, licence: null, path: "/home/u/.tovu/song.mp3", mine: true };

let fake: FakeBridge;
let tracks: unknown[];
beforeEach(async () => {
  fake = installFake();
  localStorage.clear();
  tracks = [calm, mine];
  fake.answer("music_tracks", () => tracks);
  await appStores().musicTracks.reload();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("MusicPicker volume", () => {
  it("shows a change at once and saves it 350 ms after the last one", async () => {
    vi.useFakeTimers();
    const onMusic = vi.fn();
    await render(<MusicPicker music={{ track: "calm", music: 35 }} onMusic={onMusic} />);
    type("Music", 50);
    act(() => vi.advanceTimersByTime(300));
    type("Music", 60);
    expect(text()).toContain("60%");
    act(() => vi.advanceTimersByTime(300));
    expect(onMusic).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(60));
    expect(onMusic).toHaveBeenCalledTimes(1);
    expect(onMusic.mock.calls[0][0]).toMatchObject({ track: "calm", music: 60, voice: 100 });
  });

  it("keeps the volume slid last shown while earlier saves' answers land one by one", async () => {
    vi.useFakeTimers();
    // An owner that stores each save when its answer comes back, and lets the test answer them in turn.
    const answers: (() => void)[] = [];
    const sent: unknown[] = [];
    let store: (music: unknown) => void = () => undefined;
    function Owner() {
      const [music, setMusic] = useState<unknown>({ track: "calm", music: 35 });
      store = setMusic;
      const send = (next: SoundSettings | null) => {
        sent.push(next?.music);
        return new Promise<void>((done) => answers.push(() => (setMusic(next), done())));
      };
      return <MusicPicker music={music} onMusic={send} />;
    }
    await render(<Owner />);
    const answerNext = () => act(async () => answers.shift()!());
    type("Music", 37);
    act(() => vi.advanceTimersByTime(350));
    type("Music", 50);
    act(() => vi.advanceTimersByTime(350));
    expect(answers).toHaveLength(2);
    await answerNext();
    expect(field("Music").value).toBe("50");
    await answerNext();
    expect(field("Music").value).toBe("50");
    expect(sent).toEqual([37, 50]);
    // With nothing slid or on its way, a change from elsewhere is what shows.
    act(() => store({ track: "calm", music: 20 }));
    expect(field("Music").value).toBe("20");
  });

  it("saves a change made just before the panel closes", async () => {
    vi.useFakeTimers();
    const onMusic = vi.fn();
    await render(<MusicPicker music={null} onMusic={onMusic} />);
    type("Voice", 70);
    act(() => vi.advanceTimersByTime(100));
    unmount();
    expect(onMusic).toHaveBeenCalledTimes(1);
    expect(onMusic.mock.calls[0][0]).toMatchObject({ track: null, voice: 70 });
    act(() => vi.advanceTimersByTime(1000));
    expect(onMusic).toHaveBeenCalledTimes(1);
  });
});

describe("MusicPicker tracks", () => {
  it("lists the tracks with their lines and notes, and chooses parts of the clip", async () => {
    appStores().editorPrefs.change({ musicHidden: ["calm", "gone"], musicFavourites: ["own-1"] });
    const onMusic = vi.fn();
    await render(<MusicPicker music={{ track: "calm", parts: ["opening", "middle", "ending"] }} onMusic={onMusic} />);
    expect(text()).toContain("CalmEasy");
    expect(text()).toContain("Song★ Your track");
    expect(text()).toContain("1 hidden, in Style kit");
    expect(text()).toContain("Calm by Ana · CC0, free to post.");
    expect(button("Whole clip").getAttribute("aria-pressed")).toBe("true");
    await press("Ending");
    expect(onMusic).toHaveBeenLastCalledWith(expect.objectContaining({ parts: ["ending"] }), expect.any(Function));
    await press("None");
    expect(onMusic).toHaveBeenLastCalledWith(null, expect.any(Function));
  });

  it("says when the chosen track is gone, in the clip's or the highlight's words", async () => {
    await render(<MusicPicker music={{ track: "gone" }} onMusic={() => undefined} />);
    expect(text()).toContain("This clip's music isn't on this computer any more.");
    await render(<MusicPicker highlight music={{ track: "gone" }} onMusic={() => undefined} />);
    expect(text()).toContain("Its music isn't on this computer any more.");
    expect(text()).not.toContain("Where the music plays");
  });

  it("adds the user's own track and chooses it", async () => {
    fake.dialogAnswer = "/home/u/Music/new.mp3";
    const added = { ...mine, id: "own-2", title: "New" };
    fake.answer("add_music", () => {
      tracks = [calm, mine, added];
      return added;
    });
    const onMusic = vi.fn();
    await render(<MusicPicker music={null} onMusic={onMusic} />);
    await press("Add your own");
    expect(fake.calls.find((c) => c.command === "add_music")?.args).toEqual({ path: "/home/u/Music/new.mp3" });
    expect(fake.dialogs[0].filters?.[0].extensions).toContain("opus");
    expect(onMusic).toHaveBeenCalledWith(expect.objectContaining({ track: "own-2" }), expect.any(Function));
    expect(text()).toContain("New");
  });

  it("removing one's own track in use leaves the clip with no track; a failure is shown", async () => {
    fake.answer("remove_music", () => {
      tracks = [calm];
      return null;
    });
    const onMusic = vi.fn();
    await render(<MusicPicker music={{ track: "own-1", voice: 80 }} onMusic={onMusic} />);
    await press("Remove Tovu's copy");
    expect(fake.calls.find((c) => c.command === "remove_music")?.args).toEqual({ id: "own-1" });
    expect(onMusic).toHaveBeenCalledWith(expect.objectContaining({ track: null, voice: 80 }), expect.any(Function));

    fake.fail("add_music", "That file is not music Tovu can play.");
    fake.dialogAnswer = "/tmp/x.txt";
    await press("Add your own");
    expect(page().querySelector('[role="alert"]')?.textContent).toBe("That file is not music Tovu can play.");
  });

  // As the clip editor and the highlight sheet: the owner applies each change to its sound as it is when the change lands.
  let owned: unknown;
  function Owner({ panel, first }: { panel: number; first: unknown }) {
    const [music, setMusic] = useState<unknown>(first);
    owned = music;
    return <MusicPicker key={panel} music={music} onMusic={(_shown, over) => setMusic((now: unknown) => over(now))} onSoundAll={async (all) => setMusic(all)} />;
  }

  it("keeps a track chosen while the removal of the one before was on its way", async () => {
    let land = () => undefined as void;
    fake.answer("remove_music", () => new Promise((resolve) => (land = () => ((tracks = [calm]), resolve(null)))));
    await render(<Owner panel={1} first={{ track: "own-1" }} />);
    await press("Remove Tovu's copy");
    await press("Calm");
    await act(async () => land());
    expect(owned).toMatchObject({ track: "calm" });
  });

  it("no longer says every clip has this sound once a track added from an earlier panel lands", async () => {
    fake.dialogAnswer = "/home/u/Music/new.mp3";
    const added = { ...mine, id: "own-2", title: "New" };
    let land = () => undefined as void;
    fake.answer("add_music", () => new Promise((resolve) => (land = () => ((tracks = [calm, mine, added]), resolve(added)))));
    const done = render(<Owner panel={1} first={{ track: "calm" }} />);
    await done;
    await press("Add your own");
    await render(<Owner panel={2} first={{ track: "calm" }} />);
    await press("Use this sound on every clip");
    expect(button("Every clip has this sound").disabled).toBe(true);
    await act(async () => land());
    expect(owned).toMatchObject({ track: "own-2" });
    expect(button("Use this sound on every clip").disabled).toBe(false);
  });

  it("offers the sound for every clip until the panel changes again", async () => {
    const onSoundAll = vi.fn();
    await render(<MusicPicker music={{ track: "calm" }} onMusic={() => undefined} onSoundAll={onSoundAll} />);
    await press("Use this sound on every clip");
    expect(onSoundAll).toHaveBeenCalledWith(expect.objectContaining({ track: "calm" }));
    expect(button("Every clip has this sound").disabled).toBe(true);
    await press("Opening");
    expect(button("Use this sound on every clip").disabled).toBe(false);
    // Refused for a clip: the owner shows why, and the panel does not say every clip has it.
    onSoundAll.mockRejectedValueOnce(new Error("disk full"));
    await press("Use this sound on every clip");
    expect(button("Use this sound on every clip").disabled).toBe(false);
  });
});
