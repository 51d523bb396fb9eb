// The highlight colour swatches: the named colours, then the user's own (each removable),
// and a way to add another with the colour picker.
import { useRef, useState } from "react";
import { useStore } from "../../core/hooks";
import { colourHex } from "../../stores/clipStyle";
import { useAppStores } from "../../stores/appStores";
import { ColourPicker } from "./ColourPicker";
import { isCurrent, pickColour, removeOwn, swatches } from "./colours";

export interface HighlightSwatchesProps {
  /** The highlight in force: a colour's name or a hex code. */
  value: string;
  onChange: (highlight: string) => void;
  small?: boolean;
}

export function HighlightSwatches({ value, onChange, small = false }: HighlightSwatchesProps) {
  const prefsStore = useAppStores().editorPrefs;
  const prefs = useStore(prefsStore);
  const size = small ? "h-6 w-6" : "h-8 w-8";
  const plus = useRef<HTMLButtonElement>(null);
  const [picking, setPicking] = useState(false);
  const add = (hex: string) => {
    const next = pickColour(prefsStore.get().highlights, hex);
    if (next.own !== prefsStore.get().highlights) prefsStore.change({ highlights: next.own });
    onChange(next.highlight);
  };
  const remove = (hex: string) => {
    const next = removeOwn(prefs.highlights, value, hex);
    prefsStore.change({ highlights: next.own });
    if (next.highlight) onChange(next.highlight);
  };
  return (
    <div role="group" aria-label="Highlight colour" className="flex flex-wrap items-center gap-2">
      {swatches(prefs.highlights, value).map((s) => (
        <span key={s.value} className="relative inline-flex">
          <button
            type="button"
            aria-pressed={isCurrent(s, value)}
            aria-label={s.label}
            title={s.label}
            onClick={() => onChange(s.value)}
            className={`${size} rounded-full border-2 ${isCurrent(s, value) ? "border-ink" : "border-line"}`}
            style={{ backgroundColor: s.hex }}
          />
          {s.own && (
            <button
              type="button"
              aria-label="Remove"
              title="Remove"
              onClick={() => remove(s.hex)}
              className="absolute -right-1.5 -top-1.5 h-4 w-4 rounded-full bg-ink text-[10px] leading-4 text-ground"
            >
              ×
            </button>
          )}
        </span>
      ))}
      <button
        ref={plus}
        type="button"
        aria-label="Add a highlight colour"
        title="Add a highlight colour"
        aria-expanded={picking}
        onClick={() => setPicking((p) => !p)}
        className={`${size} rounded-full border-2 border-dashed border-line text-sm leading-none`}
      >
        +
      </button>
      {picking && plus.current && <ColourPicker start={colourHex(value)} anchor={plus.current} onAdd={add} onClose={() => setPicking(false)} />}
    </div>
  );
}
