// The Captions and Reframe tabs: the look every clip of the project is made with.
import { CAPTION_LANGUAGES, type ClipStyle } from "../../stores/clipStyle";
import { CaptionPlaceColour, CaptionStylePicker, ShapePicker, ToggleButton } from "../style";
import { captionsNote } from "./clipEditor";

export interface CaptionsTabProps {
  style: ClipStyle;
  words: string[];
  poster: string | null;
  aiOn: boolean;
  ownKey: boolean;
  onStyle: (patch: Partial<ClipStyle>) => void;
}

export function CaptionsTab(p: CaptionsTabProps) {
  const { style } = p;
  const on = !!style.captions && style.captions !== "none";
  return (
    <div data-testid="captions-tab" className="flex flex-col gap-3 py-3 text-sm">
      <CaptionStylePicker value={style.captions} onChange={(captions) => p.onStyle({ captions })} highlight={style.highlight} words={p.words} poster={p.poster} />
      {on && (
        <>
          <CaptionPlaceColour
            place={style.captionPlace}
            highlight={style.highlight}
            onPlace={(captionPlace) => p.onStyle({ captionPlace })}
            onHighlight={(highlight) => p.onStyle({ highlight })}
          />
          <div className="flex flex-col gap-2">
            <span className="font-medium">Language</span>
            <div role="group" aria-label="Language" className="flex flex-wrap gap-2">
              {CAPTION_LANGUAGES.map((l) => (
                <ToggleButton
                  key={l.value}
                  pressed={(style.language || "") === l.value}
                  disabled={!p.aiOn && l.value !== ""}
                  title={l.value && !p.aiOn ? "Translating needs Tovu AI" : undefined}
                  onClick={() => p.onStyle({ language: l.value })}
                >
                  {l.label}
                </ToggleButton>
              ))}
            </div>
            <p className="text-xs opacity-70">{captionsNote(style.language || "", p.aiOn, p.ownKey)}</p>
          </div>
        </>
      )}
    </div>
  );
}

export interface ReframeTabProps {
  style: ClipStyle;
  sourceAspect: number;
  poster: { path?: string; cx?: number } | null;
  onStyle: (patch: Partial<ClipStyle>) => void;
}

export function ReframeTab(p: ReframeTabProps) {
  return (
    <div data-testid="reframe-tab" className="py-3 text-sm">
      <ShapePicker
        shape={p.style.format}
        frame={String(p.style.frame)}
        onShape={(format) => p.onStyle({ format })}
        onFrame={(frame) => p.onStyle({ frame })}
        sourceAspect={p.sourceAspect}
        poster={p.poster}
        item="clip"
        everyItem
      />
    </div>
  );
}
