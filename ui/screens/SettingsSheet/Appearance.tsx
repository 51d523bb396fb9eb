// The Appearance row: the four looks, each drawn with its own colours.
import { useEffect, useState } from "react";
import { themeTransition } from "../../core/motion";
import { SWATCHES, THEME_CHOICES, type Theme, type ThemeChoice } from "../../core/theme";
import { useAppStores } from "../../stores/appStores";
import { SettingsRow } from "../../widgets/style/rows";

function Swatch({ theme, half }: { theme: Theme; half?: Theme }) {
  const [ground, line, ink, accent, fern] = SWATCHES[theme];
  return (
    <span aria-hidden="true" className="relative block h-10 w-16 overflow-hidden rounded-md border" style={{ background: ground, borderColor: line }}>
      <span className="absolute left-1.5 top-1.5 h-1.5 w-8 rounded-full" style={{ background: ink }} />
      <span className="absolute left-1.5 top-4 h-1.5 w-5 rounded-full" style={{ background: accent }} />
      <span className="absolute bottom-1.5 left-1.5 h-1.5 w-3 rounded-full" style={{ background: fern }} />
      {half && (
        <span className="absolute inset-y-0 right-0 w-1/2" style={{ background: SWATCHES[half][0] }}>
          <span className="absolute left-0 top-1.5 h-1.5 w-3 rounded-r-full" style={{ background: SWATCHES[half][2] }} />
          <span className="absolute left-0 top-4 h-1.5 w-1 rounded-r-full" style={{ background: SWATCHES[half][3] }} />
        </span>
      )}
    </span>
  );
}

export function AppearanceRow({ onChoice }: { onChoice: (choice: ThemeChoice) => void }) {
  const { theme: themeManager } = useAppStores();
  const [choice, setChoice] = useState<ThemeChoice>(() => themeManager.choice());
  const [, setSystem] = useState(0);
  useEffect(() => themeManager.subscribe(() => setSystem((n) => n + 1)), [themeManager]);
  const choose = (next: ThemeChoice) =>
    themeTransition(() => {
      themeManager.choose(next);
      setChoice(next);
      onChoice(next);
    });
  return (
    <SettingsRow title="Appearance" note={THEME_CHOICES.find((c) => c.value === choice)?.note}>
      <div role="group" aria-label="Appearance" className="flex flex-wrap gap-3">
        {THEME_CHOICES.map((c) => (
          <button
            key={c.value}
            type="button"
            aria-pressed={choice === c.value}
            onClick={() => choose(c.value)}
            className={`flex flex-col items-center gap-1 rounded-lg border-2 p-1.5 text-xs ${choice === c.value ? "border-accent" : "border-transparent"}`}
          >
            {c.value === "auto" ? <Swatch theme="light" half="dark" /> : <Swatch theme={c.value} />}
            {c.label}
          </button>
        ))}
      </div>
    </SettingsRow>
  );
}
