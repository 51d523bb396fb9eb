// The shape and framing picker: a card per shape with the part of the picture it keeps,
// what the frame follows when the shape crops, and a note on what is shown.
import { FRAMINGS, SHAPES } from "../../stores/clipStyle";
import { SegmentedControl } from "../ChoiceRows";
import { PictureBackground, SettingsRow } from "./rows";
import { narrower, reframeNote, shapeBox, shapeLabel, type StyleItem } from "./style";

const DEFAULT_SOURCE_ASPECT = 16 / 9;

export interface ShapePickerProps {
  shape: string;
  frame: string;
  onShape: (shape: string) => void;
  onFrame: (frame: string) => void;
  /** The shapes offered; the clip shapes unless the owner has its own list ("source" reads "As shot"). */
  shapes?: readonly string[];
  /** The video's width over its height, when known. */
  sourceAspect?: number | null;
  poster?: { path?: string | null; cx?: number | null } | null;
  item?: StyleItem;
  /** The shape applies to every clip (or highlight), not just this one. */
  everyItem?: boolean;
}

function ShapeCard({ shape, box, poster, chosen, onPress, sourceAspect }: { shape: string; box: ReturnType<typeof shapeBox>; poster: ShapePickerProps["poster"]; chosen: boolean; onPress: () => void; sourceAspect: number }) {
  return (
    <button type="button" aria-pressed={chosen} onClick={onPress} className={`w-28 rounded-lg border-2 p-1 text-left ${chosen ? "border-accent" : "border-transparent"}`}>
      <PictureBackground poster={poster?.path} veil={0.5} className="w-full rounded" >
        <div style={{ paddingTop: `${100 / sourceAspect}%` }} />
        <div
          data-box
          aria-hidden="true"
          className="absolute inset-y-0 border-2 border-white"
          style={{ left: `${box.left * 100}%`, width: `${box.width * 100}%`, background: "rgba(255,255,255,0.18)" }}
        />
      </PictureBackground>
      <span className="mt-1 block text-center font-mono text-xs">{shapeLabel(shape)}</span>
    </button>
  );
}

export function ShapePicker({ shape, frame, onShape, onFrame, shapes = SHAPES, sourceAspect, poster, item = "clip", everyItem = false }: ShapePickerProps) {
  const source = sourceAspect && sourceAspect > 0 ? sourceAspect : DEFAULT_SOURCE_ASPECT;
  return (
    <div>
      <div role="group" aria-label="Shape" className="flex flex-wrap gap-2">
        {shapes.map((s) => (
          <ShapeCard key={s} shape={s} box={shapeBox(s, source, frame, poster?.cx)} poster={poster} chosen={s === shape} onPress={() => onShape(s)} sourceAspect={source} />
        ))}
      </div>
      {narrower(shape, source) && (
        <SettingsRow title="What the frame follows">
          <SegmentedControl label="What the frame follows" options={FRAMINGS} value={frame} onChange={onFrame} />
        </SettingsRow>
      )}
      <p className="mt-2 text-xs opacity-70">{reframeNote(shape, source, frame, item, everyItem)}</p>
    </div>
  );
}
