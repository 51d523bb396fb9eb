// The music picker of a clip or a highlight: the track (Tovu's or the user's own), where in
// the clip it plays, how loud voice and music are, and whether the music ducks under speech.
import { SettingsRow, SwitchRow, ToggleButton } from "../style/rows";
import { ALL_MUSIC_PARTS, MUSIC_PARTS, pressPart, wholeClip, type SoundSettings } from "./music";
import { TrackChoice } from "./TrackChoice";
import { useSoundChoice, type HoldChange, type OnMusic } from "./useSoundChoice";

export interface MusicPickerProps {
  /** The sound settings as stored with the clip or highlight (its `music` field), or none. */
  music: unknown;
  /**
   * Saves new settings (none means the original sound only), and gives the same change over
   * any stored settings: an owner builds on its settings as they are when it saves.
   */
  onMusic: OnMusic;
  /** The panel is a highlight's: no parts, and cutting to the beat. */
  highlight?: boolean;
  /** Offered by the clip editor: the same sound on every clip. */
  onSoundAll?: (music: SoundSettings | null) => unknown;
  /** Holds a volume not yet saved on the owner's line, so that what depends on it sends it first. */
  hold?: HoldChange;
}

export function MusicPicker({ music, onMusic, highlight = false, onSoundAll, hold }: MusicPickerProps) {
  const s = useSoundChoice({ music, onMusic, highlight, hold });
  const { shown, save, setVolume, allDone, giveEveryClip } = s;
  return (
    <div className="space-y-3">
      <TrackChoice s={s} highlight={highlight} />

      {shown.track !== null && !highlight && (
        <SettingsRow title="Where the music plays" note="The yellow bar under the timeline shows where it plays.">
          <div role="group" aria-label="Where the music plays" className="flex flex-wrap gap-1.5">
            <ToggleButton pressed={wholeClip(shown.parts)} onClick={() => save({ parts: ALL_MUSIC_PARTS })}>
              Whole clip
            </ToggleButton>
            {MUSIC_PARTS.map((p) => (
              <ToggleButton key={p.value} pressed={!wholeClip(shown.parts) && shown.parts.includes(p.value)} onClick={() => save({ parts: pressPart(shown.parts, p.value) })}>
                {p.label}
              </ToggleButton>
            ))}
          </div>
        </SettingsRow>
      )}

      <SettingsRow title="Volume">
        {(["voice", "music"] as const).map((key) => (
          <label key={key} className="flex items-center gap-3 py-1 text-sm">
            <span className="w-12">{key === "voice" ? "Voice" : "Music"}</span>
            <input
              type="range"
              min={0}
              max={100}
              value={shown[key]}
              aria-label={key === "voice" ? "Voice" : "Music"}
              onChange={(e) => setVolume(key, Number(e.target.value))}
              className="flex-1 accent-[var(--accent)]"
            />
            <span className="w-10 text-right font-mono text-xs">{shown[key]}%</span>
          </label>
        ))}
      </SettingsRow>

      {shown.track !== null && (
        <SwitchRow label="Lower the music when someone speaks" note="It comes back up in the gaps" checked={shown.duck} onChange={(duck) => save({ duck })} />
      )}
      {highlight && shown.track !== null && (
        <SwitchRow label="Cut to the beat" note="Each moment ends on a beat of the music" checked={shown.beat !== false} onChange={(beat) => save({ beat })} />
      )}

      {onSoundAll && (
        <button
          type="button"
          disabled={allDone}
          onClick={() => void giveEveryClip(onSoundAll)}
          className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-60"
        >
          {allDone ? "Every clip has this sound" : "Use this sound on every clip"}
        </button>
      )}
    </div>
  );
}
