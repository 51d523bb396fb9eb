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

  it("shows a change's entry once it answers, pushes nothing out for one that fails, and undoes the newest asked", async () => {
    const stack = new UndoStack();
    stack.follow("h1");
    const ran: string[] = [];
    const entry = (label: string) => ({ label, run: async () => void ran.push(label) });
    for (let i = 1; i <= 10; i++) stack.push(entry(`keep ${i}`));
    const labels = () => stack.get().entries.map((e) => e.label);
    const failing = stack.reserve();
    expect(stack.newest()?.label).toBe("keep 10");
    expect(labels()).toHaveLength(10);
    failing(null);
    expect(labels()[0]).toBe("keep 1");
    expect(labels()).toHaveLength(10);

    const trim = stack.reserve();
    trim(entry("trim"));
    expect(labels()[0]).toBe("keep 2");
    expect(stack.newest()?.label).toBe("trim");

    // Ctrl+Z before the newest change answers waits for it and takes that one back.
    const drop = stack.reserve();
    expect(stack.newest()?.label).toBe("trim");
    const undone = stack.undo();
    drop(entry("drop"));
    expect(await undone).toBeNull();
    expect(ran).toEqual(["drop"]);
    expect(stack.newest()?.label).toBe("trim");
  });
});
