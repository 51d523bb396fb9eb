import { describe, expect, it } from "vitest";
import { dropOutcome } from "./arrivals";

describe("files coming in", () => {
  it.each([
    [["/v/a.mp4", "/v/notes.txt"], ["/v/a.mp4"], null],
    [["/v/notes.txt"], [], "notes.txt isn't a video Tovu can open."],
    [["/v/a.txt", "/v/b.doc"], [], "None of those are videos Tovu can open."],
    [[], [], null],
  ])("%j opens %j and says %j", (paths, videos, message) => expect(dropOutcome(paths)).toEqual({ videos, message }));
});
