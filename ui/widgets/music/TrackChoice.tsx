// The music picker's tracks: none, each track with listening and removing, adding one's own,
// and the way to more music in Settings.
import { useAppStores } from "../../stores/appStores";
import { hiddenNote, missingTrackNote, trackLine, trackNote, trackTooltip } from "./music";
import type { useSoundChoice } from "./useSoundChoice";

export function TrackChoice({ s, highlight }: { s: ReturnType<typeof useSoundChoice>; highlight: boolean }) {
  const { overlays } = useAppStores();
  const { shown, save, cards, prefs, playing, remove, busy, addOwn, hiddenCount, error, missing, chosen } = s;
  return (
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
              onClick={() => s.listen(t.id, t.path)}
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
        <button type="button" title="Open Style kit in Settings" onClick={() => overlays.openSettings("media")} className="rounded-lg border-2 border-dashed border-line p-2 text-left">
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
  );
}
