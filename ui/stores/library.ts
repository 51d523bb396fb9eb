// The projects home's list, and the error the home shows (a failed reload or opening).
import { library, type LibraryEntry } from "../commands/library";
import { openingErrorText } from "./projectRules";
import { Store } from "./store";

export type { LibraryEntry } from "../commands/library";

export interface LibraryState {
  entries: LibraryEntry[] | null;
  loading: boolean;
  homeError: string | null;
}

export class LibraryStore extends Store<LibraryState> {
  constructor() {
    super({ entries: null, loading: false, homeError: null });
  }

  reload = async (): Promise<void> => {
    this.update({ loading: true });
    try {
      this.update({ entries: await library(), homeError: null });
    } catch (failure) {
      this.update({ homeError: openingErrorText(failure) });
    } finally {
      this.update({ loading: false });
    }
  };

  showHomeError(text: string | null): void {
    this.update({ homeError: text });
  }

  nameOf(fileHash: string): string | undefined {
    return this.get().entries?.find((e) => e.fileHash === fileHash)?.name;
  }
}
