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

/** Where a moment is now: ids given anew by changes taken back (a stretch of the user's added again). */
export interface MomentIds {
  idNow(id: number): number;
  renamedTo(from: number, to: number): void;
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

/**
 * Runs one edit; fails as its command fails, and then records nothing. Its undo names each
 * moment by the id it has when the undo runs, so one added again under a new id is reached.
 */
export async function runEdit(edit: Edit, c: CutCommands, ids: MomentIds): Promise<EditDone> {
  const now = (id: number) => ids.idNow(id);
  switch (edit.kind) {
    case "remove": {
      const { scene, runId } = edit;
      if (!scene.mine) {
        await c.removeFromCut(scene.id);
        return { undo: { label: "drop", run: () => c.restoreToCut(now(scene.id)).then(nothing) } };
      }
      await c.unmarkInCut(scene.id);
      // Adding the stretch back gives it a new id, which the older undos follow; that add records no undo of its own.
      const again = async () => ids.renamedTo(scene.id, await c.addToCut(runId as number, scene.startS, scene.endS));
      return { undo: runId === null ? null : { label: "remove mark", run: again } };
    }
    case "restore":
      await c.restoreToCut(edit.scene.id);
      return { undo: { label: "bring back", run: () => c.removeFromCut(now(edit.scene.id)).then(nothing) }, select: edit.scene.key };
    case "trim": {
      const { scene } = edit;
      await c.trimInCut(scene.id, edit.startS, edit.endS);
      return { undo: { label: "trim", run: () => c.trimInCut(now(scene.id), scene.startS, scene.endS).then(nothing) } };
    }
    case "add": {
      const id = await c.addToCut(edit.runId, edit.startS, edit.endS);
      return { undo: { label: "mark", run: () => c.unmarkInCut(now(id)).then(nothing) }, select: String(id) };
    }
    case "replace": {
      const replaced = edit.scene.id;
      const id = await c.replaceInCut(replaced);
      return {
        undo: {
          label: "replace",
          run: async () => {
            await c.removeFromCut(now(id));
            await c.restoreToCut(now(replaced));
          },
        },
        select: String(id),
      };
    }
    case "onlyMine": {
      const taken = edit.scenes.filter((s) => !s.mine).map((s) => s.id);
      await oneByOne(taken, (id) => c.removeFromCut(id));
      return { undo: { label: "only mine", run: () => oneByOne(taken, (id) => c.restoreToCut(now(id))) } };
    }
  }
}
