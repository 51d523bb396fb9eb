// The look of the whole highlight in a side sheet: captions, shape and framing, progress
// bar, logo and end card, and music.
import { useState, type ReactNode } from "react";
import { useCloseOnOutsidePress } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { shapeAspect, type ClipStyle } from "../../stores/clipStyle";
import { projectPlace } from "../../stores/unsaid";
import { CaptionStylePicker, LogoCornerPicker, LOGO_OFF, SaveFailure, ShapePicker, shapeLabel, SwitchRow, useRefusedSave } from "../../widgets/style";
import { MusicPicker, useMusicTracks } from "../../widgets/music";
import { NOT_LISTENED, sheetHeading } from "./highlightEditor";
import { captionsLabel, extrasSummary, soundSummary, type Look } from "./highlightLook";
import type { LookChange } from "./useHighlightLook";
import { ALL_SHAPES } from "../../core/contract";

type SheetTab = "captions" | "reframe" | "extras" | "sound";

export interface HighlightEditSheetProps {
  fileHash: string;
  look: Look;
  /** Changes some of the look's fields over the look as it is when the change lands. */
  changeLook: (change: LookChange) => void;
  changed: boolean;
  totalS: number;
  scenes: number;
  style: ClipStyle;
  /** The words of the selected scene, for the caption samples. */
  words: string[];
  /** Captions are on but the video was never listened to. */
  unheard: boolean;
  sourceAspect: number;
  kitName: string;
  close: () => void;
}

export function HighlightEditSheet(p: HighlightEditSheetProps) {
  const { clipStyle } = useAppStores();
  const [tab, setTab] = useState<SheetTab>("captions");
  // The logo's corner goes to the settings, which can refuse it: it springs back, said here,
  // or in the project once the sheet has closed.
  const { failure, watch } = useRefusedSave(projectPlace(p.fileHash));
  useCloseOnOutsidePress(true, p.close);
  const { look, changeLook, style } = p;
  const hasLogo = !!style.logo;
  const tracks = useMusicTracks();
  const tabs: { id: SheetTab; name: string; summary: string }[] = [
    { id: "captions", name: "Captions", summary: captionsLabel(look.captions) },
    { id: "reframe", name: "Reframe", summary: shapeLabel(look.shape) },
    { id: "extras", name: "Extras", summary: extrasSummary(look, hasLogo) },
    { id: "sound", name: "Sound", summary: soundSummary(look.music, tracks) },
  ];
  const corner = (chosen: string) => {
    if (chosen === LOGO_OFF) return changeLook({ logo: false });
    void watch(clipStyle.changeStyle({ logoCorner: chosen }));
    changeLook({ logo: true });
  };

  let body: ReactNode;
  if (tab === "captions") {
    body = (
      <>
        <CaptionStylePicker value={look.captions} onChange={(captions) => changeLook({ captions })} highlight={style.highlight} words={p.words} />
        {look.captions !== "none" && p.unheard && <p className="text-sm opacity-70">{NOT_LISTENED}</p>}
      </>
    );
  } else if (tab === "reframe") {
    body = (
      <ShapePicker
        shape={look.shape}
        frame={look.frame}
        shapes={ALL_SHAPES}
        sourceAspect={p.sourceAspect}
        item="highlight"
        everyItem={false}
        onShape={(shape) => changeLook({ shape })}
        onFrame={(frame) => changeLook({ frame })}
      />
    );
  } else if (tab === "sound") {
    body = <MusicPicker music={look.music} onMusic={(_music, over) => changeLook((now) => ({ music: over(now.music) as Look["music"] }))} highlight />;
  } else {
    body = (
      <>
        <p className="text-sm opacity-70">Brand kit: {p.kitName}</p>
        <SwitchRow label="Progress bar" note="A line along the top that fills as the highlight plays" checked={look.progressBar} onChange={(progressBar) => changeLook({ progressBar })} />
        <SwitchRow
          label="End card"
          note={hasLogo ? "Your logo closes the highlight" : "Needs a logo"}
          disabled={!hasLogo}
          checked={hasLogo && look.endCard}
          onChange={(endCard) => changeLook({ endCard })}
        />
        <LogoCornerPicker logo={style.logo} corner={look.logo ? style.logoCorner : LOGO_OFF} onCorner={corner} aspect={shapeAspect(look.shape, p.sourceAspect)} />
      </>
    );
  }

  return (
    <aside
      data-testid="highlight-sheet"
      data-edit-panel
      aria-label="The look of the whole highlight"
      className="fixed inset-y-0 right-0 z-30 flex w-[420px] max-w-full flex-col gap-4 overflow-y-auto border-l border-line bg-ground p-6 shadow-2xl"
    >
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="font-semibold">{sheetHeading(p.totalS, p.scenes)}</h2>
          <p className="text-sm opacity-70">Captions, your brand and music, on every scene.</p>
          {p.changed && <p className="mt-1 text-xs font-semibold text-accent">Changed since made</p>}
        </div>
        <button type="button" aria-label="Close (Esc)" title="Close (Esc)" onClick={p.close} className="rounded-full px-2 text-xl">
          ×
        </button>
      </div>
      <div role="tablist" aria-label="What to change" className="grid grid-cols-4 gap-1 rounded-xl bg-line p-1">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            onClick={() => setTab(t.id)}
            className={`rounded-lg px-2 py-1 text-left ${t.id === tab ? "bg-ground" : ""}`}
          >
            <span className="block text-sm font-semibold">{t.name}</span>
            <span className="block truncate text-xs opacity-70">{t.summary}</span>
          </button>
        ))}
      </div>
      <div role="tabpanel" className="flex flex-col gap-4">
        {body}
        <SaveFailure text={failure} />
      </div>
    </aside>
  );
}
