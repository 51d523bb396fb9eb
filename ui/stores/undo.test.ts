import { describe, expect, it } from "vitest";
import { UndoStack } from "./undo";

describe("undo stack", () => {
  it("keeps ten entries, runs the newest once and empties on a new key", async () => {
    const stack = new UndoStack();
    stack.follow("h1");
    const ran: string[] = [];
    for (let i = 1; i <= 11; i++) stack.push({ label: `keep ${i}`, run: async () => void ran.push(`keep ${i}`) });
    expect(stack.get().entries.map((e) => e.label)[0]).toBe("keep 2");
    expect(stack.get().entries).toHaveLength(10);
    const first = stack.undo();
    expect(await stack.undo()).toBeNull();
    await first;
    expect(ran).toEqual(["keep 11"]);
    expect(stack.newest()?.label).toBe("keep 10");
    stack.push({ label: "trim", run: async () => Promise.reject(new Error("Tovu couldn't change that clip.")) });
    expect(String(await stack.undo())).toContain("couldn't change");
    stack.follow("h2");
    expect(stack.get().entries).toEqual([]);
  });
});
