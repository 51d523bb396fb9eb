// The highlight editor's edits of the made highlight, each with the step that takes it back.
import type { Scene } from "./highlightEditor";

/** The cut commands the edits use (the real ones, or a test's). */
export interface CutCommands {
  addToCut(runId: number, startS: number, endS: number): Promise<number>;
  removeFromCut(id: number): Promise<unknown>;
  restoreToCut(id: number): Promise<unknown>;
  replaceInCut(id: number): Promise<number>;
  trimInCut(id: number, startS: number, endS: number): Promise<unknown>;
  unmarkInCut(id: number): Promise<unknown>;
}

export interface UndoStep {
  label: string;
  run: () => Promise<void>;
}

export interface EditDone {
  /** The undo to record, or null when there is none. */
  undo: UndoStep | null;
  /** The scene to select afterwards, when the edit names one. */
  select?: string;
}

export type Edit =
  | { kind: "remove"; scene: Scene; runId: number | null }
  | { kind: "restore"; scene: Scene }
  | { kind: "trim"; scene: Scene; startS: number; endS: number }
  | { kind: "add"; runId: number; startS: number; endS: number }
  | { kind: "replace"; scene: Scene }
  | { kind: "onlyMine"; scenes: Scene[] };

const nothing = () => undefined;

async function oneByOne(ids: number[], step: (id: number) => Promise<unknown>): Promise<void> {
  for (const id of ids) await step(id);
}

/**
 * An edit asked on the scenes drawn, worked out on the scenes as stored when it goes out: the
 * scene it names as the edits before it left it (its bounds, whether it is the user's), or
 * nothing to do when those took it away, or out of the highlight for an edit of a scene in it
 * (a second Remove pressed while the first is on its way), or back in for a restore.
 */
export function onStored(edit: Edit, now: readonly Scene[]): Edit | null {
  if (!("scene" in edit)) return edit;
  const scene = now.find((s) => s.id === edit.scene.id);
  if (!scene || scene.kept === (edit.kind === "restore")) return null;
  return { ...edit, scene };
}

/** Runs one edit; fails as its command fails, and then records nothing. */
export async function runEdit(edit: Edit, c: CutCommands): Promise<EditDone> {
  switch (edit.kind) {
    case "remove": {
      const { scene, runId } = edit;
      if (!scene.mine) {
        await c.removeFromCut(scene.id);
        return { undo: { label: "drop", run: () => c.restoreToCut(scene.id).then(nothing) } };
      }
      await c.unmarkInCut(scene.id);
      // Adding the stretch back gives it a new id; that add records no undo of its own.
      return { undo: runId === null ? null : { label: "remove mark", run: () => c.addToCut(runId, scene.startS, scene.endS).then(nothing) } };
    }
    case "restore":
      await c.restoreToCut(edit.scene.id);
      return { undo: { label: "bring back", run: () => c.removeFromCut(edit.scene.id).then(nothing) }, select: edit.scene.key };
    case "trim": {
      const { scene } = edit;
      await c.trimInCut(scene.id, edit.startS, edit.endS);
      return { undo: { label: "trim", run: () => c.trimInCut(scene.id, scene.startS, scene.endS).then(nothing) } };
    }
    case "add": {
      const id = await c.addToCut(edit.runId, edit.startS, edit.endS);
      return { undo: { label: "mark", run: () => c.unmarkInCut(id).then(nothing) }, select: String(id) };
    }
    case "replace": {
      const replaced = edit.scene.id;
      const id = await c.replaceInCut(replaced);
      return {
        undo: {
          label: "replace",
          run: async () => {
            await c.removeFromCut(id);
            await c.restoreToCut(replaced);
          },
        },
        select: String(id),
      };
    }
    case "onlyMine": {
      const ids = edit.scenes.filter((s) => !s.mine).map((s) => s.id);
      await oneByOne(ids, (id) => c.removeFromCut(id));
      return { undo: { label: "only mine", run: () => oneByOne(ids, (id) => c.restoreToCut(id)) } };
    }
  }
}
