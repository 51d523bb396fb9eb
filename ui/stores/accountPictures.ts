// Account pictures kept on this computer: a map from account name (trimmed, lower case) to
// an image data address, in local storage. Read once; views showing a picture follow the store.
import { readObject } from "../core/storage";
import { STORED } from "../core/storageKeys";
import { Store } from "./store";

export const PICTURES_KEY = STORED.accountPictures.key;

const keyOf = (name: string) => name.trim().toLowerCase();

function readAll(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(readObject(PICTURES_KEY) ?? {})) if (typeof v === "string" && v.startsWith("data:image/")) out[k] = v;
  return out;
}

export class AccountPictures extends Store<Record<string, string>> {
  constructor() {
    super(readAll());
  }

  of(name: string | null | undefined): string | null {
    return name ? this.get()[keyOf(name)] ?? null : null;
  }

  /** Stores (or, with null, removes) a picture; throws the sentence to show when storage refuses. */
  keep(name: string, picture: string | null): void {
    const all = { ...this.get() };
    if (picture === null) delete all[keyOf(name)];
    else all[keyOf(name)] = picture;
    try {
      localStorage.setItem(PICTURES_KEY, JSON.stringify(all));
    } catch {
      throw new Error("That picture couldn't be kept. Try a smaller one.");
    }
    this.set(all);
  }
}
