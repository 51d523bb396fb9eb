// The rules of the brand-kit editor: adding, naming and deleting kits, what each kit's line
// says, and what the look's preview shows.

/** Kits, the main one included, beyond which no new kit can be made. */
export const MOST_KITS = 12;
export const KIT_NAME_MAX = 40;
export const END_TEXT_MAX = 80;
export const NAME_FOCUS_MS = 80;

export const canAddKit = (count: number) => count <= MOST_KITS;
export const newKitName = (count: number) => `Brand ${count + 1}`;

/** The new name of a kit, or null when the typed one is blank or unchanged (the old one comes back). */
export function renamedTo(old: string, typed: string): string | null {
  const name = typed.trim();
  return name && name !== old ? name : null;
}

export function kitUseLine(id: string, uses: number): string {
  if (id === "") return "Used for every video not given another.";
  if (uses === 0) return "Not on any video yet. Choose it in a video's editor, under Extras.";
  return `On ${uses} video${uses === 1 ? "" : "s"}.`;
}

export function deleteQuestion(uses: number, mainName: string): string {
  return "Delete it?" + (uses > 0 ? ` Its ${uses === 1 ? "video goes" : "videos go"} back to ${mainName}.` : "");
}

export function kitChooserNote(kitName: string): string {
  return (
    "Hook, B-roll and zoom are this video's own. The logo, end card, progress bar and caption size, place and colour belong to the kit, so changing them changes every video on " +
    kitName +
    "."
  );
}

/** A newly chosen logo; a logo that was off moves to the bottom right. */
export function logoPatch(path: string, corner: string): { logo: string; logoCorner?: string } {
  return corner === "off" ? { logo: path, logoCorner: "bottom-right" } : { logo: path };
}

export type PreviewFace = "clip" | "card";

export interface EndCardLook {
  endCard: string;
  endText: string;
}

/** What the preview shows after the end card changed: the card, or the clip when there is none. */
export function previewAfter(before: EndCardLook, after: EndCardLook, face: PreviewFace): PreviewFace {
  if (after.endCard === "none") return "clip";
  if (before.endCard !== after.endCard || before.endText !== after.endText) return "card";
  return face;
}

export const logoMissingText = (fileName: string) => `Tovu can't find ${fileName} any more. Choose it again.`;
