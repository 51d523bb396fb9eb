// One keyboard dispatcher for the whole page. Each screen or sheet registers its
// single-key bindings; two owners claiming the same key are reported.
// Kept module-wide, not in the app stores: the window has one keyboard, and main.tsx hands every key press to this one registry.

export interface Binding {
  key: string;
  shift?: boolean | "either";
  does: string;
  whileTyping?: boolean;
  run: (event: KeyboardEvent) => void;
  giveWay?: () => void;
}

interface Owner {
  name: string;
  read: () => Binding[];
  sheet: boolean;
}

const shiftOf = (b: Binding) => b.shift ?? "either";

function clash(a: Binding, b: Binding): boolean {
  if (a.key !== b.key) return false;
  const sa = shiftOf(a);
  const sb = shiftOf(b);
  return sa === "either" || sb === "either" || sa === sb;
}

export function keyLabel(binding: Pick<Binding, "key" | "shift">): string {
  const { key } = binding;
  let label: string;
  if (key === " ") label = "Space";
  else if (key.length > 1) label = key.charAt(0).toUpperCase() + key.slice(1);
  else label = key.toUpperCase();
  return binding.shift === true ? `Shift+${label}` : label;
}

export function isTyping(target: EventTarget | null): boolean {
  if (!target || typeof (target as HTMLElement).tagName !== "string") return false;
  const element = target as HTMLElement;
  if (element.isContentEditable) return true;
  return ["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName);
}

/** Leaves the field being typed in, as a press elsewhere does: a field that saves on leaving saves what was typed. */
export function leaveField(doc: Document | undefined = typeof document === "undefined" ? undefined : document): void {
  const active = doc?.activeElement;
  if (active && isTyping(active)) (active as HTMLElement).blur();
}

export class ShortcutRegistry {
  private owners: Owner[] = [];

  constructor(private report: (text: string) => void = (text) => console.warn(text)) {}

  register(owner: string, readBindings: () => Binding[], sheet = false): () => void {
    const record: Owner = { name: owner, read: readBindings, sheet };
    const fresh = readBindings();
    const conflict = (first: Owner, a: Binding, b: Binding) =>
      this.report(`[keys] ${keyLabel(a)} is bound twice: ${first.name} (${a.does}) and ${owner} (${b.does}). Both fire on one press.`);
    for (const existingOwner of this.owners) {
      for (const existing of existingOwner.read()) {
        for (const binding of fresh) {
          if (!clash(existing, binding)) continue;
          if (existing.giveWay) existing.giveWay();
          else if (binding.giveWay) binding.giveWay();
          else if (!sheet) conflict(existingOwner, existing, binding);
        }
      }
    }
    fresh.forEach((binding, i) => {
      for (const earlier of fresh.slice(0, i)) if (clash(earlier, binding)) conflict(record, earlier, binding);
    });
    this.owners.push(record);
    return () => {
      this.owners = this.owners.filter((o) => o !== record);
    };
  }

  dispatch = (event: KeyboardEvent): void => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    // The window leaves nothing full screen by itself: Escape there leaves full screen, and
    // does nothing else (a viewer or a sheet behind stays as it was).
    if (event.key === "Escape" && typeof document !== "undefined" && document.fullscreenElement) {
      event.preventDefault();
      document.exitFullscreen().catch(() => undefined);
      return;
    }
    const typing = isTyping(event.target);
    const sheets = this.owners.filter((o) => o.sheet);
    const considered = sheets.length ? [sheets[sheets.length - 1]] : this.owners;
    const key = event.key.toLowerCase();
    const matching = considered
      .flatMap((o) => o.read())
      .filter((b) => b.key === key && (shiftOf(b) === "either" || shiftOf(b) === event.shiftKey) && (!typing || b.whileTyping));
    const plain = matching.filter((b) => !b.giveWay);
    (plain.length ? plain : matching).forEach((b) => b.run(event));
  };

  claims(): { owner: string; bindings: Binding[] }[] {
    return this.owners.map((o) => ({ owner: o.name, bindings: o.read() }));
  }
}

export const shortcuts = new ShortcutRegistry();

/**
 * The run of an arrow key taken to move through a list: the page does not also scroll by it,
 * which would lay the page out within the key press rather than with the frame that draws the move.
 */
export const moving = (move: () => void) => (event: KeyboardEvent) => {
  event.preventDefault();
  move();
};

export function modalOpen(doc: Document = document): boolean {
  return doc.querySelector('[aria-modal="true"]') !== null;
}

export function undoKeyLabel(platform: string = typeof navigator === "undefined" ? "" : navigator.platform): string {
  return /mac/i.test(platform) ? "⌘Z" : "Ctrl+Z";
}

/** Whether Ctrl+Z (Cmd+Z) here means undo: no Shift, not typing, no modal open. */
export function isUndoPress(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "target">, modal: boolean): boolean {
  if (event.key.toLowerCase() !== "z" || !(event.ctrlKey || event.metaKey) || event.shiftKey || modal) return false;
  const target = event.target as HTMLElement | null;
  if (target && typeof target.tagName === "string") {
    if (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName)) return false;
  }
  return true;
}
