import { readFileSync } from "node:fs";
import { beforeEach, describe, expect, it } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { Line } from "../stores/line";
import { call, type CommandName } from "./call";
import { OffTheLine, TOUCHES, UNTOUCHED, type Touches } from "./stored";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFake();
});

/** Arguments enough to name the stored thing of any command of the table. */
const args = { fileHash: "h", runId: 3 };
const entries = Object.entries(TOUCHES) as [CommandName, Touches<CommandName>][];
const changing = entries.filter(([, t]) => t.changes).map(([command, t]) => [command, t.changes!(args as never)] as const);
const reading = entries.filter(([, t]) => t.reads?.(args as never).length).map(([command, t]) => [command, t.reads!(args as never)] as const);
/** A line of a stored thing the key names ("highlight:*": a video's highlights). */
const lineOf = (key: string) => new Line<unknown>(undefined, key.endsWith("*") ? `${key.slice(0, -1)}h` : key);
const send = (command: CommandName) => (call as (c: string, a: unknown) => Promise<unknown>)(command, args);

describe("the one way to a stored thing", () => {
  it.each(changing)("%s is refused outside the line of what it changes, and goes out on it", async (command, key) => {
    fake.answer(command, null);
    await expect(send(command)).rejects.toBeInstanceOf(OffTheLine);
    // A read of the line is no change of it.
    await expect(lineOf(key).read(() => send(command))).rejects.toBeInstanceOf(OffTheLine);
    expect(fake.calls).toEqual([]);
    await lineOf(key).save(() => send(command));
    expect(fake.commands()).toEqual([command]);
  });

  it.each(reading)("%s goes out only on the lines of what it reads, or once they have settled", async (command, keys) => {
    fake.answer(command, null);
    await expect(send(command)).rejects.toBeInstanceOf(OffTheLine);
    expect(fake.calls).toEqual([]);
    const lines = keys.map(lineOf);
    const through = (i: number): Promise<unknown> => (i < lines.length ? lines[i].after(() => through(i + 1)) : send(command));
    await through(0);
    expect(fake.commands()).toEqual([command]);
  });

  it("refuses a change sent on another thing's line: another video's clips, or a read turn of its own", async () => {
    fake.answer("edit_clip", null);
    await expect(new Line(undefined, "clips:other").save(() => send("edit_clip"))).rejects.toBeInstanceOf(OffTheLine);
    await expect(new Line(undefined, "clips:h").after(() => send("edit_clip"))).rejects.toBeInstanceOf(OffTheLine);
    expect(fake.calls).toEqual([]);
  });
});

describe("every command the page can send", () => {
  /** The commands the native side declares, as generated.ts lists them. */
  const declared = (() => {
    const text = new TextDecoder().decode(readFileSync(new URL("./generated.ts", import.meta.url).pathname));
    const body = text.slice(text.indexOf("export interface Commands {"));
    return Array.from(body.slice(0, body.indexOf("\n}\n")).matchAll(/^  ([a-z_]+): \{$/gm), (m) => m[1]!);
  })();
  const untouched = new Set<string>(UNTOUCHED);

  it("is placed: on the lines of what it changes or reads, or among those that touch nothing kept on a line", () => {
    expect(declared).toEqual(expect.arrayContaining(["edit_clip", "about_this_tovu", "window_ready"]));
    expect(declared.filter((c) => !(c in TOUCHES) && !untouched.has(c))).toEqual([]);
    expect(declared.filter((c) => c in TOUCHES && untouched.has(c))).toEqual([]);
    expect([...Object.keys(TOUCHES), ...untouched].filter((c) => !declared.includes(c))).toEqual([]);
  });
});
