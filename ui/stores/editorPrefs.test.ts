// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { EDITOR_PREFS_KEY, EditorPrefsStore, readEditorPrefs } from "./editorPrefs";

beforeEach(() => localStorage.clear());

describe("editor preferences", () => {
  it.each([
    ["nothing stored", null, { captionStyles: ["bold", "pop", "plain"], musicHidden: [], highlights: [] }],
    ["not an object", [1, 2], { captionStyles: ["bold", "pop", "plain"] }],
    ["a field that is not a list", { captionStyles: "plain", musicHidden: ["a", 3, "b"] }, { captionStyles: ["bold", "pop", "plain"], musicHidden: ["a", "b"] }],
    [
      "colours: lower-case codes only, the last six",
      { highlights: ["#AABBCC", "#111111", "red", "#222222", "#333333", "#444444", "#555555", "#666666", "#777777"] },
      { highlights: ["#222222", "#333333", "#444444", "#555555", "#666666", "#777777"] },
    ],
  ])("reads %s", (_name, stored, expected) => {
    expect(readEditorPrefs(stored)).toMatchObject(expected);
  });

  it("reads unreadable storage as the defaults and writes the whole record on a change", () => {
    localStorage.setItem(EDITOR_PREFS_KEY, "{not json");
    const store = new EditorPrefsStore();
    expect(store.get().captionStyles).toEqual(["bold", "pop", "plain"]);
    let told = 0;
    store.subscribe(() => told++);
    store.setId("musicFavourites", "t1", true);
    store.setId("musicFavourites", "t1", true);
    expect(store.get().musicFavourites).toEqual(["t1"]);
    expect(told).toBe(1);
    expect(JSON.parse(localStorage.getItem(EDITOR_PREFS_KEY)!)).toEqual({ captionStyles: ["bold", "pop", "plain"], musicFavourites: ["t1"], musicHidden: [], highlights: [] });
    store.setId("musicFavourites", "t1", false);
    expect(new EditorPrefsStore().get().musicFavourites).toEqual([]);
  });
});
