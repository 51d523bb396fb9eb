// The Extras tab: b-roll with its suggested shots, zoom punch-ins, the progress bar and the
// end card, all saved to the clip style.
// `lastEndCard` is a per-page memory of the end card last used, so turning the card back on restores it.
import { VideoKitChooser } from "../brand";
import type { AskState } from "../../stores/clips";
import type { ClipStyle } from "../../stores/clipStyle";
import { endCardAfter, type Shot } from "./clipEditor";
import { LogoCornerPicker, SwitchRow } from "../style";
import { SuggestedShots } from "./SuggestedShots";
import type { ClipChange } from "./editorProps";

// The end card kind last in use, so that turning the card back on restores it.
let lastEndCard: string | null = null;

export interface ExtrasTabProps {
  fileHash: string;
  style: ClipStyle;
  shots: Shot[] | null;
  /** The clip's start, which the shots' times are shown from. */
  startS: number;
  fitted: boolean;
  aspect: number;
  poster: string | null;
  aiOn: boolean;
  ownKey: boolean;
  hasStockKey: boolean;
  editable: boolean;
  onStyle: (patch: Partial<ClipStyle>) => void;
  onEdit: (change: ClipChange) => Promise<void>;
  onSuggestBroll: () => Promise<void>;
  askingBroll?: AskState;
}

export function ExtrasTab(p: ExtrasTabProps) {
  const { style } = p;
  if (style.endCard && style.endCard !== "none") lastEndCard = style.endCard;
  const hasLogo = !!style.logo;
  const endCardOn = !!style.endCard && style.endCard !== "none";
  return (
    <div data-testid="extras-tab" className="flex flex-col gap-1 py-3 text-sm">
      <VideoKitChooser fileHash={p.fileHash} />
      <SwitchRow label="B-roll" note="Stock footage over the clip, fetched when it is made" checked={style.broll === true} onChange={(broll) => p.onStyle({ broll })} />
      {style.broll === true && (
        <SuggestedShots
          fileHash={p.fileHash}
          shots={p.shots}
          startS={p.startS}
          shape={style.format}
          aiOn={p.aiOn}
          ownKey={p.ownKey}
          hasStockKey={p.hasStockKey}
          editable={p.editable}
          onEdit={p.onEdit}
          onSuggest={p.onSuggestBroll}
          asking={p.askingBroll}
        />
      )}
      <SwitchRow
        label="Zoom punch-ins"
        note={p.fitted ? "Not with Whole picture" : "A slow push in on the strongest lines"}
        checked={style.punchIns === true}
        onChange={(punchIns) => p.onStyle({ punchIns })}
      />
      <SwitchRow label="Progress bar" note="A line along the foot that fills as the clip plays" checked={style.progressBar === true} onChange={(progressBar) => p.onStyle({ progressBar })} />
      <SwitchRow
        label="End card"
        note={hasLogo ? "Your logo closes the clip" : "Needs a logo"}
        checked={endCardOn}
        disabled={!hasLogo}
        onChange={(on) => p.onStyle({ endCard: endCardAfter(on, lastEndCard) })}
      />
      <LogoCornerPicker logo={style.logo} corner={style.logoCorner} onCorner={(logoCorner) => p.onStyle({ logoCorner })} aspect={p.aspect} poster={p.poster} />
    </div>
  );
}
