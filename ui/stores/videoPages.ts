// What the page keeps of each video while the user works on it, beside its clips and answers:
// the Set up answers being shaped, the highlight's look being edited and not yet made, a make
// of the highlight on its way, a still being swapped, the people cast, a status line the user
// dismissed, the clip, scene or still the user is on. Screens and tabs only show it, so a look at another tab, at Made or at another
// video leaves it as it was; a project deleted takes it with it. A person followed has a page
// of its own (`targetPage(id)`) for a look for more from the find sheet.
import type { ProjectAnswers } from "./projectAnswers";
import { Store } from "./store";

/**
 * The Set up answers as the user shapes them: the user's last word on each answer they touched
 * there (the value they set, or the one a pick of theirs cleared it to), and the kind and make
 * found from work already done or guessed; the rest is read live from the stored answers, else
 * from the settings. A start (answers stored with another `startedAt`) begins it afresh.
 */
export interface SetUpDraft {
  /** The stored answers' `startedAt` when it was begun (null: none stored). */
  startedAt: string | null;
  /** What the user set or cleared here, one value per answer: a later pick of the same answer replaces it. */
  picked: Partial<ProjectAnswers>;
  /** The stored value (as JSON text) of each picked answer when it was picked: another screen storing a newer one since wins. */
  over: Record<string, string | undefined>;
  /** The kind and make found from work already done, or the kind guessed. */
  found: Partial<ProjectAnswers>;
  /** The kind was guessed with what to make left to it: while the answers read say the make was not chosen, the guessed kind's make is shown. */
  guessedMake: boolean;
  /** The video had answers stored: no kind is found or guessed. */
  stored: boolean;
  /** Whether the user chose the kind, or what to make, here (the stored `madeChosen` can come from the defaults). */
  choseKind: boolean;
  choseMake: boolean;
  guessing: boolean;
  /** The kind has been settled from the work already done or a guess that answered: neither is asked again. */
  looked: boolean;
}

/** A look for more matches of a person followed, asked from the find sheet. */
export interface FindMore {
  looking: boolean;
  /** The last look found fewer than it asked: everyone there is has been found. */
  everyone: boolean;
  error: string | null;
  /** The error is the engine's refusal as busy with another job. */
  busy?: boolean;
}

/** The page key of a person followed, beside the videos' file hashes. */
export const targetPage = (targetId: number): string => `target:${targetId}`;

/** The look of a whole highlight as the edit sheet changes it. */
export interface Look {
  captions: string;
  progressBar: boolean;
  logo: boolean;
  endCard: boolean;
  music: Record<string, unknown> | null;
  shape: string;
  frame: string;
}

/**
 * The highlight's look being edited since the video's opening `opening`: only the fields the
 * user changed on the sheet. The rest, and the look as last made, are read live from the
 * video's answers (and, while they hold no look, the settings).
 */
export interface LookEdit {
  changed: Partial<Look>;
  /** Each changed field's value in the answers (as JSON text) when it was changed: a newer one stored since (a set-up started again, a make) wins. */
  over: Partial<Record<keyof Look, string>>;
  /** The look last made here, for a video without answers to hold it. */
  made?: Look;
  /** The opening it belongs to (`Places.openingNumber`): a new opening starts it again. */
  opening: number;
  /** The edit sheet is open. */
  sheetOpen: boolean;
}

/** Where the user is in a list of a video's things: the thing (its key) and its position. */
export interface ListPlace {
  key: string | null;
  at: number;
}

/**
 * The position a place holds in the list as it is now (`keys`, in the order shown): the thing's
 * while the list holds it (a new reading may have moved it), else the position it was at, within
 * the list.
 */
export function placeIn(place: ListPlace, keys: readonly string[]): number {
  const on = place.key === null ? -1 : keys.indexOf(place.key);
  return on >= 0 ? on : Math.min(Math.max(0, place.at), Math.max(0, keys.length - 1));
}

export interface VideoPage {
  /** The Set up answers being shaped. */
  setUp?: SetUpDraft;
  lookEdit?: LookEdit;
  /** A make or remake of the highlight is on its way. */
  making?: boolean;
  /** The video's people cast (the screen's own store), with the paths it was made for: a pick on its way and its failure outlive the screen. */
  cast?: { paths: string; cast: unknown };
  /** A person's page (`targetPage`): a look for more from the find sheet, on its way or with its failure not yet read. */
  findMore?: FindMore;
  /** A look for people and animals was asked and is not yet done (it waits for the engine, or runs). */
  peopleLookAsked?: boolean;
  /** A still of the video is being swapped. */
  swapping?: boolean;
  /** The highlight's scene the user is on, by its key. */
  scene?: string;
  /** Keep's tab shown. */
  keepTab?: "clips" | "cut" | "stills";
  /** Post's row the user is on, and the composer's tab. */
  postRow?: string;
  postTab?: "caption" | "where" | "cover" | "when";
  /** The still the user is on, by its id. */
  stillAt?: ListPlace;
  /** The steps a make asked for after its clips (its highlights, its stills), shown while the clips are made. */
  waiting?: string[];
  /** The clip job (by when it started) whose clips the user chose to see while it runs. */
  clipsShownFor?: number | null;
  /** The find (by when it ended) whose "No new clips." line was dismissed. */
  noNewSeen?: number | null;
  /**
   * Where the user is in Keep's clips: the clip (its key), its position in the order shown,
   * and that order. Clips found again keep the user on that clip while the new list holds it,
   * else at that position, within the list.
   */
  keepClip?: string | null;
  keepAt?: number;
  keepOrder?: "best" | "shot";
}

export class VideoPages extends Store<Record<string, VideoPage>> {
  constructor() {
    super({});
  }

  of(fileHash: string): VideoPage {
    return this.get()[fileHash] ?? {};
  }

  /** Changes a video's page: the fields given, or made from the page as it is now. */
  change(fileHash: string, patch: Partial<VideoPage> | ((now: VideoPage) => Partial<VideoPage>)): void {
    const now = this.of(fileHash);
    const asked = typeof patch === "function" ? patch(now) : patch;
    this.update({ [fileHash]: { ...now, ...asked } });
  }

  /** A project deleted: what the page kept of its video goes with it. */
  forget(fileHash: string): void {
    if (!(fileHash in this.get())) return;
    const rest = { ...this.get() };
    delete rest[fileHash];
    this.set(rest);
  }
}
