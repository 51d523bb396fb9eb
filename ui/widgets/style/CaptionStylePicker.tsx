// The caption style picker: one card per style, each with a live sample over the clip's
// picture, and in the editors a card that leads to the rest in Style kit.
import { useEffect, useState } from "react";
import { useStore } from "../../core/hooks";
import { CAPTION_STYLES, colourHex } from "../../stores/clipStyle";
import { useAppStores } from "../../stores/appStores";
import { PictureBackground } from "./rows";
import { captionOffer, moreStylesText, SAMPLE_STEP_MS, sampleLine, sampleMark, sampleWords } from "./style";

/** A counter that advances every `ms` while mounted. */
function useTick(ms: number): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((t) => t + 1), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return tick;
}

const NEAR_BLACK = "#141414";

export function CaptionSample({ style, words, tick, highlight }: { style: string; words: string[]; tick: number; highlight: string }) {
  const line = sampleLine(words, tick, style);
  if (!line) return <span className="text-xs text-white/80">No captions</span>;
  const hex = colourHex(highlight);
  const big = style === "bold" || style === "pop" || style === "one";
  const boxed = style === "box";
  return (
    <span
      className={`inline-block max-w-full rounded px-1 text-center leading-tight ${big ? "font-display text-base tracking-wide" : "text-xs font-semibold"}`}
      style={boxed ? { backgroundColor: hex, color: NEAR_BLACK } : { color: "#ffffff", textShadow: "0 1px 2px rgba(0,0,0,0.8)" }}
    >
      {line.words.map((w, i) => (
        <span key={i} style={!boxed && sampleMark(style, i, line.current) === "colour" ? { color: hex } : undefined}>
          {i > 0 ? " " : ""}
          {w}
        </span>
      ))}
    </span>
  );
}

export interface CaptionStylePickerProps {
  /** The style in force. */
  value: string;
  onChange: (style: string) => void;
  /** The highlight colour (a name or a hex code). */
  highlight: string;
  /** The clip's first words for the samples; stand-in words without them. */
  words?: string[] | null;
  /** The clip's poster, shown under the samples. */
  poster?: string | null;
  /**
   * Every style but none, with the user's chosen ones pressed (the Style kit page);
   * without it, the editors' offer and the way to the others.
   */
  all?: boolean;
}

export function CaptionStylePicker({ value, onChange, highlight, words, poster, all = false }: CaptionStylePickerProps) {
  const { overlays, editorPrefs } = useAppStores();
  const prefs = useStore(editorPrefs);
  const tick = useTick(SAMPLE_STEP_MS);
  const sample = sampleWords(words);
  const offer = captionOffer(prefs.captionStyles, value);
  const styles = all ? CAPTION_STYLES.filter((s) => s.value !== "none") : offer.styles;
  const pressed = (style: string) => (all ? prefs.captionStyles.includes(style) : style === value);
  return (
    <div role="group" aria-label="Caption style" className="grid grid-cols-[repeat(auto-fill,minmax(7.5rem,1fr))] gap-2">
      {styles.map((s) => (
        <button
          key={s.value}
          type="button"
          aria-pressed={pressed(s.value)}
          title={s.note}
          onClick={() => onChange(s.value)}
          className={`flex flex-col overflow-hidden rounded-lg border-2 text-left ${pressed(s.value) ? "border-accent" : "border-transparent"}`}
        >
          <PictureBackground poster={poster} className="h-16 w-full" contentClassName="flex items-center justify-center px-1">
            <CaptionSample style={s.value} words={sample} tick={tick} highlight={highlight} />
          </PictureBackground>
          <span className="block px-1.5 pt-1 text-xs font-semibold">{s.label}</span>
          <span className="block px-1.5 pb-1.5 text-[11px] leading-snug opacity-70">{s.note}</span>
        </button>
      ))}
      {!all && offer.more > 0 && (
        <button type="button" onClick={() => overlays.openSettings("media")} className="flex flex-col justify-center rounded-lg border border-dashed border-line p-2 text-left">
          <span className="text-xs font-semibold">More styles</span>
          <span className="text-[11px] opacity-70">{moreStylesText(offer.more)}</span>
        </button>
      )}
    </div>
  );
}
