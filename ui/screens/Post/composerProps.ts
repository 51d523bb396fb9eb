// What the composer of the Post screen is handed, which its tabs share.
import type { Outcome } from "../../stores/postingQueue";
import type { PostPlan } from "../../stores/postRules";
import type { Tab } from "./composer";
import type { RowClip } from "./postScreen";

export interface ComposerFoot {
  note: string;
  tone?: "alarm" | null;
  label: string;
  disabled: boolean;
  run: () => void;
}

export interface PostComposerProps {
  id: string;
  clip: RowClip;
  post: PostPlan;
  /** The row's automatic caption. */
  caption: string;
  tags: string;
  change: (edit: (plan: PostPlan) => PostPlan) => void;
  outcomes: Record<string, Outcome>;
  tell: (key: string, patch: Partial<Outcome>) => void;
  /** Sends this row to these targets. */
  send: (keys: string[]) => void;
  saving: boolean;
  canSave: boolean;
  onSave: () => void;
  tab: Tab;
  onTab: (tab: Tab) => void;
  aspect: number;
  hook: boolean;
  others: number;
  onSameCaption: (words: string) => void;
  onOneADay: (when: string) => void;
  foot: ComposerFoot;
  now?: Date;
}
