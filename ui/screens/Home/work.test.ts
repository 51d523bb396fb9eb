import { describe, expect, it } from "vitest";
import { initialRunState } from "../../stores/runController";
import type { Row } from "./rows";
import { justMade, workCard } from "./work";

const row = (fileHash: string, name: string) => ({ fileHash, name }) as Row;
const finished = (id: number, fileHash: string, seen = false) => ({ id, fileHash, sourcePath: `/v/${fileHash}.mp4`, name: `${fileHash}.mp4`, summary: "", seen });

describe("the lines above the grid", () => {
  it("announces the newest run not seen, dismissed or deleted, named from the library", () => {
    const rows = [row("a", "Beach day")];
    const state = { finished: [finished(3, "b", true), finished(2, "a"), finished(1, "c")], dismissedThrough: 0 };
    expect(justMade(state, rows, new Set())).toMatchObject({ run: { id: 2 }, name: "Beach day" });
    expect(justMade(state, rows, new Set(["a"]))).toMatchObject({ run: { id: 1 }, name: "c.mp4" });
    expect(justMade({ ...state, dismissedThrough: 2 }, rows, new Set())).toBeNull();
  });

  it("follows a run on a listed video, else the previews being prepared", () => {
    const rows = [row("a", "Beach day")];
    const idle = initialRunState();
    expect(workCard(idle, rows, 0)).toBeNull();
    const running = { ...idle, running: true, job: { id: 1, fileHash: "a", sourcePath: "/v/a.mp4", summary: "" } };
    expect(workCard(running, rows, 0)).toMatchObject({ heading: "Working on this now", line: "starting · 0%", name: "Beach day" });
    const watching = workCard({ ...running, progress: { stage: "analyse", fraction: 0.5 } as never }, rows, 0);
    expect(watching?.line).toMatch(/^Watching · [1-9]\d?%$/);
    expect(workCard(running, [], 0)).toBeNull();
    const preparing = { ...idle, preparing: { fileHash: "b", sourcePath: "/v/b.mp4" }, prepareProgress: { stage: "proxy", fraction: 0.5 } as never };
    expect(workCard(preparing, rows, 2)).toMatchObject({ heading: "Getting this ready", line: "Preview 50%", name: "b.mp4", waits: "2 more wait behind it." });
    expect(workCard({ ...preparing, prepareProgress: null }, rows, 1)).toMatchObject({ line: "starting 0%", waits: "1 more waits behind it." });
  });
});
