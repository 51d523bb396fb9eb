// The music picker of a clip or a highlight: the track (Tovu's or the user's own), where in
// the clip it plays, how loud voice and music are, and whether the music ducks under speech.
import { useEffect, useRef, useState } from "react";
import type { MusicTrack } from "../../commands/music";
import { pickMusic } from "../../core/files";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { editorPrefs } from "../../stores/editorPrefs";
import { musicTracksStore } from "../../stores/musicTracks";
import { openSettingsPage } from "../../stores/overlays";
import { SettingsRow, SwitchRow, ToggleButton } from "../style/rows";
import { useListening, listening } from "./listen";
import {
  hiddenNote, missingTrackNote, MUSIC_PARTS, pressPart, readSound, savedSound, shownTracks, SOUND_DEFAULTS, trackLine, trackNote,
  trackTooltip, VOLUME_SAVE_MS, wholeClip, ALL_MUSIC_PARTS, type SoundSettings,
} from "./music";

export interface MusicPickerProps {
  /** The sound settings as stored with the clip or highlight (its `music` field), or none. */
  music: unknown;
  /** Saves new settings; none means the original sound only. */
  onMusic: (music: SoundSettings | null) => unknown;
  /** The panel is a highlight's: no parts, and cutting to the beat. */
  highlight?: boolean;
  /** Offered by the clip editor: the same sound on every clip. */
  onSoundAll?: (music: SoundSettings | null) => unknown;
}

/** The page's track list, loaded on first use; null until it answers. */
export function useMusicTracks(): MusicTrack[] | null {
  const { tracks } = useStore(musicTracksStore);
  useEffect(() => {
    void musicTracksStore.load();
  }, []);
  return tracks;
}

type Volumes = Partial<Pick<SoundSettings, "voice" | "music">>;

export function MusicPicker({ music, onMusic, highlight = false, onSoundAll }: MusicPickerProps) {
  const tracks = useMusicTracks();
  const prefs = useStore(editorPrefs());
  const playing = useListening();
  const stored = readSound(music);
  const storedKey = JSON.stringify(stored);
  const [volumes, setVolumes] = useState<Volumes>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [allDone, setAllDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef({ stored, volumes, onMusic });
  latest.current = { stored, volumes, onMusic };

  // A new stored value replaces what was shown.
  useEffect(() => setVolumes({}), [storedKey]);

  const save = (change: Partial<SoundSettings>) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setAllDone(false);
    const { stored: now, volumes: pending, onMusic: send } = latest.current;
    void send(savedSound(now, { ...pending, ...change }));
  };

  // A volume change not yet saved when the panel closes is saved then.
  useEffect(
    () => () => {
      if (timer.current === null) return;
      clearTimeout(timer.current);
      timer.current = null;
      const { stored: now, volumes: pending, onMusic: send } = latest.current;
      void send(savedSound(now, pending));
    },
    [],
  );

  const setVolume = (key: keyof Volumes, value: number) => {
    setVolumes((v) => ({ ...v, [key]: value }));
    latest.current = { ...latest.current, volumes: { ...latest.current.volumes, [key]: value } };
    setAllDone(false);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => save({}), VOLUME_SAVE_MS);
  };

  const shown: SoundSettings = { ...SOUND_DEFAULTS, ...(stored ?? {}), ...volumes };
  if (highlight && shown.beat === undefined) shown.beat = true;
  const list = tracks ?? [];
  const chosen = shown.track ? list.find((t) => t.id === shown.track) ?? null : null;
  const missing = tracks !== null && shown.track !== null && !chosen;
  const cards = shownTracks(list, prefs.musicFavourites, prefs.musicHidden, shown.track);
  const hiddenCount = list.filter((t) => prefs.musicHidden.includes(t.id)).length;

  const addOwn = async () => {
    setError(null);
    const path = await pickMusic();
    if (!path) return;
    setBusy(true);
    try {
      const track = await musicTracksStore.add(path);
      save({ track: track.id });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const remove = async (track: MusicTrack) => {
    setError(null);
    if (playing === track.id) listening.stop();
    try {
      await musicTracksStore.remove(track.id);
      if (shown.track === track.id) save({ track: null });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <div className="space-y-3">
      <div>
        <div className="mb-1 text-[11px] font-semibold uppercase tracking-wide opacity-60">Music</div>
        <div role="group" aria-label="Music" className="grid grid-cols-[repeat(auto-fill,minmax(9rem,1fr))] gap-2">
          <button
            type="button"
            aria-pressed={shown.track === null}
            onClick={() => save({ track: null })}
            className={`rounded-lg border-2 p-2 text-left ${shown.track === null ? "border-accent" : "border-line"}`}
          >
            <span className="block text-sm font-semibold">None</span>
            <span className="block text-xs opacity-70">Original sound only</span>
          </button>
          {cards.map((t) => (
            <div key={t.id} title={trackTooltip(t)} className={`relative flex items-start gap-1 rounded-lg border-2 p-2 ${shown.track === t.id ? "border-accent" : "border-line"}`}>
              <button type="button" aria-pressed={shown.track === t.id} onClick={() => save({ track: t.id })} className="min-w-0 flex-1 text-left">
                <span className="block truncate text-sm font-semibold">{t.title}</span>
                <span className="block truncate text-xs opacity-70">{trackLine(t, prefs.musicFavourites.includes(t.id))}</span>
              </button>
              <button
                type="button"
                aria-label={(playing === t.id ? "Stop " : "Listen to ") + t.title}
                onClick={() => listening.toggle(t.id, t.path)}
                className="h-6 w-6 shrink-0 rounded-full border border-line text-[10px]"
              >
                {playing === t.id ? "❚❚" : "▶"}
              </button>
              {t.mine && (
                <button type="button" aria-label="Remove Tovu's copy of this track" title="Remove Tovu's copy of this track" onClick={() => void remove(t)} className="h-6 w-6 shrink-0 text-sm opacity-60">
                  ×
                </button>
              )}
            </div>
          ))}
          <button type="button" disabled={busy} onClick={() => void addOwn()} className="rounded-lg border-2 border-dashed border-line p-2 text-left disabled:opacity-60">
            <span className="block text-sm font-semibold">{busy ? "Adding…" : "Add your own"}</span>
            <span className="block text-xs opacity-70">MP3, M4A, WAV…</span>
          </button>
          <button type="button" title="Open Style kit in Settings" onClick={() => openSettingsPage("media")} className="rounded-lg border-2 border-dashed border-line p-2 text-left">
            <span className="block text-sm font-semibold">More music</span>
            <span className="block text-xs opacity-70">{hiddenNote(hiddenCount)}</span>
          </button>
        </div>
        {error && (
          <p role="alert" className="mt-2 text-xs text-red-500">
            {error}
          </p>
        )}
        <p className="mt-2 text-xs opacity-70">{missing ? missingTrackNote(highlight) : trackNote(chosen)}</p>
      </div>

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
          onClick={async () => {
            await onSoundAll(savedSound(latest.current.stored, latest.current.volumes));
            setAllDone(true);
          }}
          className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-60"
        >
          {allDone ? "Every clip has this sound" : "Use this sound on every clip"}
        </button>
      )}
    </div>
  );
}
