// Account pictures kept on this computer: a map from account name (trimmed, lower case) to
// an image data address, in local storage. Views showing a picture follow the store.
import { STORED } from "../core/storageKeys";
import { Store } from "./store";

export const PICTURES_KEY = STORED.accountPictures.key;

const keyOf = (name: string) => name.trim().toLowerCase();

function readAll(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(PICTURES_KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const out: Record<string, string> = {};
    for (const [k, v] of Object.entries(parsed)) if (typeof v === "string" && v.startsWith("data:image/")) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

/** Counts the changes, so views read the pictures again. */
export class AccountPictures extends Store<number> {
  constructor() {
    super(0);
  }

  of(name: string | null | undefined): string | null {
    return name ? readAll()[keyOf(name)] ?? null : null;
  }

  /** Stores (or, with null, removes) a picture; throws the sentence to show when storage refuses. */
  keep(name: string, picture: string | null): void {
    const all = readAll();
    if (picture === null) delete all[keyOf(name)];
    else all[keyOf(name)] = picture;
    try {
      localStorage.setItem(PICTURES_KEY, JSON.stringify(all));
    } catch {
      throw new Error("That picture couldn't be kept. Try a smaller one.");
    }
    this.set(this.get() + 1);
  }
}
