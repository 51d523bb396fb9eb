// The settings' Updates row: its note and what its right side offers, from the update state.
import { SENTENCES } from "../../core/contract";
import { sizeLabel } from "../../core/format";
import { progressFraction, type UpdateState } from "../../stores/updates";

/** The row's note, first that applies; `blocked`: a job is running, so nothing installs. */
export function rowNote(state: UpdateState, blocked: boolean): string | null {
  if (blocked && (state.kind === "found" || state.kind === "downloading")) return "Finish the highlight to install.";
  switch (state.kind) {
    case "found":
      return state.update.body?.trim() || null;
    case "failed":
      // An install's failure comes after the server was reached: its own words say what went wrong.
      return state.during === "install" ? state.message : `Could not reach the update server. ${state.message}`;
    case "current":
      return "Up to date";
    case "unavailable":
      return SENTENCES.noUpdater;
    default:
      return null;
  }
}

export type RowAction = { press: "install" | "check"; label: string } | { press: null; label: string };

export function rowAction(state: UpdateState, blocked: boolean): RowAction {
  switch (state.kind) {
    case "found":
      if (!blocked) return { press: "install", label: `Install ${state.update.version}` };
      break;
    case "checking":
      return { press: null, label: "Checking…" };
    case "installing":
      return { press: null, label: "Installing…" };
    case "downloading": {
      const fraction = progressFraction(state);
      if (fraction !== null) return { press: null, label: `Downloading ${Math.round(fraction * 100)}%` };
      return { press: null, label: state.done > 0 ? `Downloading ${sizeLabel(state.done)}…` : "Downloading…" };
    }
  }
  return { press: "check", label: "Check now" };
}
