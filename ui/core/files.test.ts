import { beforeEach, describe, expect, it } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { pickFolder, pickImage, pickMusic, pickVideoFiles } from "./files";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
});

const REFUSED = Symbol("refused");

describe("pickers", () => {
  it.each<[string, () => Promise<unknown>, string | string[] | null | typeof REFUSED, unknown]>([
    ["several videos", pickVideoFiles, ["/v/a.mp4", "/v/b.mov"], ["/v/a.mp4", "/v/b.mov"]],
    ["one video", pickVideoFiles, "/v/a.mp4", ["/v/a.mp4"]],
    ["no video", pickVideoFiles, null, []],
    ["videos, refused", pickVideoFiles, REFUSED, []],
    ["a folder", () => pickFolder("/start"), ["/v"], "/v"],
    ["a folder, refused", () => pickFolder(), REFUSED, null],
    ["an image, refused", pickImage, REFUSED, null],
    ["music, cancelled", pickMusic, null, null],
    ["music, refused", pickMusic, REFUSED, null],
  ])("%s", async (_name, pick, answer, picked) => {
    if (answer === REFUSED) fake.dialogRefusal = "The window is not allowed to use “dialog.open”.";
    else fake.dialogAnswer = answer;
    expect(await pick()).toEqual(picked);
  });

  it("asks for videos with the video filter, starting in the Videos folder, and a folder where it starts", async () => {
    await pickVideoFiles();
    await pickFolder("/start");
    expect(fake.dialogs).toEqual([
      { multiple: true, filters: [{ name: "Video", extensions: ["mp4", "mov", "mkv", "avi", "m4v", "mts", "m2ts", "webm", "insv", "lrv"] }], forVideos: true },
      { directory: true, multiple: false, defaultPath: "/start" },
    ]);
  });
});
