// The logo corner picker: the picture in the output shape with a button in each corner.
import { usePictureUrl } from "../../core/files";
import { LOGO_CORNERS } from "../../stores/clipStyle";
import { useAppStores } from "../../stores/appStores";
import { PictureBackground } from "./rows";
import { logoCornerLines, pressCorner } from "./style";

export interface LogoCornerPickerProps {
  /** The logo file, empty without one. */
  logo: string;
  /** The logo's corner, or "off". */
  corner: string;
  onCorner: (corner: string) => void;
  /** The output shape's width over its height. */
  aspect: number;
  poster?: string | null;
}

const PLACE: Record<string, string> = {
  "top-left": "left-1 top-1",
  "top-right": "right-1 top-1",
  "bottom-left": "bottom-1 left-1",
  "bottom-right": "bottom-1 right-1",
};

export function LogoCornerPicker({ logo, corner, onCorner, aspect, poster }: LogoCornerPickerProps) {
  const { overlays } = useAppStores();
  const lines = logoCornerLines(!!logo, corner);
  const logoUrl = usePictureUrl(logo);
  const width = aspect < 1 ? 90 : 150;
  return (
    <div className="flex items-start gap-4">
      <PictureBackground poster={poster} className="shrink-0 rounded" >
        <div style={{ width, height: Math.round(width / (aspect > 0 ? aspect : 1)) }} />
        {LOGO_CORNERS.map((c) => (
          <button
            key={c.value}
            type="button"
            aria-label={`Logo, ${c.label.toLowerCase()}`}
            aria-pressed={!!logo && corner === c.value}
            disabled={!logo}
            onClick={() => onCorner(pressCorner(corner, c.value))}
            className={`absolute flex h-7 w-7 items-center justify-center rounded border-2 disabled:opacity-40 ${PLACE[c.value]} ${logo && corner === c.value ? "border-white bg-white/30" : "border-dashed border-white/60"}`}
          >
            {logo && corner === c.value && logoUrl && <img src={logoUrl} alt="" className="max-h-5 max-w-5 object-contain" />}
          </button>
        ))}
      </PictureBackground>
      <div className="min-w-0 text-sm">
        <div className="font-medium">Your logo</div>
        <p className="text-xs opacity-70">{lines.note}</p>
        <button type="button" onClick={() => overlays.openSettings("brand")} className="mt-1 text-xs text-accent underline">
          {lines.link}
        </button>
      </div>
    </div>
  );
}
