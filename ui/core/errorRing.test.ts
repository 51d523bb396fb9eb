import { describe, expect, it } from "vitest";
import { ErrorRing, scrub } from "./errorRing";

describe("scrub", () => {
  it.each([
    ["run_pipeline: Failed on C:\\Users\\ann\\Videos\\My trip.mp4", "run_pipeline: Failed on (file).mp4"],
    ["open /home/bob/films/day one.MOV failed", "open (file).MOV failed"],
    ["at /Users/cat/x/a.jpeg, then", "at (file).jpeg, then"],
    ["cannot write /mnt/Wedding of Ann/cuts/list.txt: full", "cannot write (file): full"],
    ["folder 'D:\\Trips\\Rome 2024\\' is gone", "folder '(file)' is gone"],
    ["no frames in \"/srv/Ann Lee/a b.mkv\" (code 1)", "no frames in \"(file).mkv\" (code 1)"],
    ["moved=/data/x/y, 3 of 4 done", "moved=(file), 3 of 4 done"],
    ["1/2 and/or ~ stay", "1/2 and/or ~ stay"],
    ["'clip.mp4.txt' stays a text file name", "'(file).mp4.txt' stays a text file name"],
    ["notes.txt is kept", "notes.txt is kept"],
    ["  lots \n of\t\tspace  ", "lots of space"],
    ["/home/ann", "~"],
  ])("%s", (input, expected) => {
    expect(scrub(input)).toBe(expected);
  });

  it("cuts a long text to 300 characters", () => {
    expect(scrub("x".repeat(400))).toHaveLength(300);
  });
});

describe("ErrorRing", () => {
  it("keeps the last ten distinct entries, oldest first", () => {
    const ring = new ErrorRing();
    for (let i = 1; i <= 11; i++) ring.add(`failure ${i}`);
    expect(ring.snapshot()).toEqual(Array.from({ length: 10 }, (_v, i) => `failure ${i + 2}`));
  });

  it("drops a repeat of the newest entry and texts that scrub to nothing", () => {
    const ring = new ErrorRing();
    ring.add("a");
    ring.add(" a ");
    ring.add("   ");
    ring.add("b");
    ring.add("a");
    expect(ring.snapshot()).toEqual(["a", "b", "a"]);
  });

  it("hands out copies", () => {
    const ring = new ErrorRing();
    ring.add("a");
    ring.snapshot().push("b");
    expect(ring.snapshot()).toEqual(["a"]);
  });
});
