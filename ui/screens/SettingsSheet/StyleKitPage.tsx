// The settings sheet's Style kit page: the caption styles the editors offer, and the music
// list: favourites first, tracks hidden from the Sound tab, the user's own tracks.
import { useEffect, useState, type ReactNode } from "react";
import { pickMusic } from "../../core/files";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { useAppStores } from "../../stores/appStores";
import { RIGHTS_NOTE, useListening, useMusicTracks } from "../../widgets/music";
import { ActionButton, CaptionStylePicker, SmallButton } from "../../widgets/style";
import type { SettingsPageProps } from "./newProjects";
import {
  FIRST_STYLES, hiddenCount, isFirstStyles, offeredText, REMOVE_TITLE, SAMPLE_LINE, stylesCountText, toggleStyle, trackLabels,
  tracksInOrder, trackSubline,
} from "./styleKit";

const SAMPLE = SAMPLE_LINE.split(" ");

function IconButton({ label, title, pressed, onClick, children }: { label: string; title?: string; pressed?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title ?? label}
      aria-pressed={pressed}
      onClick={onClick}
      className="flex h-7 w-7 items-center justify-center rounded-full text-sm hover:bg-line"
    >
      {children}
    </button>
  );
}

function Head({ children }: { children: ReactNode }) {
  return <h3 className="pt-2 text-sm font-semibold">{children}</h3>;
}

export function StyleKitPage({ settings }: SettingsPageProps) {
  const { editorPrefs: prefsStore, musicTracks: musicTracksStore, clipStyle: clipStyleStore } = useAppStores();
  const prefs = useStore(prefsStore);
  const styleState = useStore(clipStyleStore);
  const tracks = useMusicTracks();
  const { playing, listening } = useListening();
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    void clipStyleStore.loadStyles();
  }, []);
  const highlight = styleState.clipStyle?.highlight ?? String(settings.clipStyle?.highlight ?? STYLE_DEFAULTS.highlight);

  const listed = tracksInOrder(tracks ?? [], prefs.musicFavourites);
  const hidden = hiddenCount(tracks ?? [], prefs.musicHidden);

  const remove = async (id: string) => {
    setError(null);
    try {
      await musicTracksStore.remove(id);
      const now = prefsStore.get();
      prefsStore.change({ musicFavourites: now.musicFavourites.filter((x) => x !== id), musicHidden: now.musicHidden.filter((x) => x !== id) });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const add = async () => {
    setError(null);
    setAdding(true);
    try {
      const path = await pickMusic();
      if (path) await musicTracksStore.add(path);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setAdding(false);
    }
  };

  return (
    <div className="space-y-3" data-testid="style-kit-page">
      <Head>Caption styles</Head>
      <p className="text-xs opacity-70">Press a style to show or hide it in the Captions tab of a clip or a highlight. The ones lit are the ones you choose between there.</p>
      <CaptionStylePicker all value="" words={SAMPLE} highlight={highlight} onChange={(style) => prefsStore.change({ captionStyles: toggleStyle(prefs.captionStyles, style) })} />
      <div className="flex flex-wrap items-center gap-3 text-xs">
        <span className="opacity-70">{stylesCountText(prefs.captionStyles)}</span>
        {!isFirstStyles(prefs.captionStyles) && (
          <ActionButton onClick={() => prefsStore.change({ captionStyles: FIRST_STYLES.slice() })}>Back to the first three</ActionButton>
        )}
      </div>

      <Head>Music</Head>
      <p className="text-xs opacity-70">
        Star the tracks you use most and they come first in the Sound tab. Hide the ones you never want offered. Tracks you added can be removed; Tovu's own can only be hidden.
      </p>
      <ul aria-label="Music" className="divide-y divide-line">
        {listed.map((track) => {
          const favourite = prefs.musicFavourites.includes(track.id);
          const isHidden = prefs.musicHidden.includes(track.id);
          const labels = trackLabels(track.title, playing === track.id, favourite, isHidden);
          return (
            <li key={track.id} className={`flex items-center gap-2 py-1.5 ${isHidden ? "opacity-60" : ""}`}>
              <IconButton label={labels.listen} onClick={() => listening.toggle(track.id, track.path)}>
                {playing === track.id ? "■" : "▶"}
              </IconButton>
              <div className="min-w-0 flex-1">
                <div className="truncate text-sm font-medium">{track.title}</div>
                <div className="truncate text-xs opacity-70">{trackSubline(track, isHidden)}</div>
              </div>
              <IconButton label={labels.star} title={labels.starTitle} pressed={favourite} onClick={() => prefsStore.setId("musicFavourites", track.id, !favourite)}>
                <span className={favourite ? "text-accent" : ""}>{favourite ? "★" : "☆"}</span>
              </IconButton>
              <IconButton label={labels.eye} title={labels.eyeTitle} pressed={isHidden} onClick={() => prefsStore.setId("musicHidden", track.id, !isHidden)}>
                <EyeIcon shut={isHidden} />
              </IconButton>
              {track.mine && (
                <IconButton label={`Remove ${track.title}`} title={REMOVE_TITLE} onClick={() => void remove(track.id)}>
                  <BinIcon />
                </IconButton>
              )}
            </li>
          );
        })}
      </ul>
      <div className="flex flex-wrap items-center gap-3">
        <SmallButton disabled={adding} onClick={() => void add()}>
          {adding ? "Adding…" : "Add your own track"}
        </SmallButton>
        <span className="text-xs opacity-70">MP3, M4A, WAV, FLAC or OGG. Tovu keeps its own copy.</span>
      </div>
      {tracks && (
        <div className="flex flex-wrap items-center gap-3 text-xs">
          <span className="opacity-70" data-testid="offered">
            {offeredText(tracks, prefs.musicHidden)}
          </span>
          {hidden > 0 && <ActionButton onClick={() => prefsStore.change({ musicHidden: [] })}>Show them all</ActionButton>}
        </div>
      )}
      <p className="text-xs opacity-70">{RIGHTS_NOTE}</p>
      {error && (
        <p role="alert" className="text-sm text-red-500">
          {error}
        </p>
      )}
    </div>
  );
}

function EyeIcon({ shut }: { shut: boolean }) {
  return (
    <svg aria-hidden="true" viewBox="0 0 24 24" className="h-4 w-4" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {shut && <path d="M3 3l18 18" />}
    </svg>
  );
}

function BinIcon() {
  return (
    <svg aria-hidden="true" viewBox="0 0 24 24" className="h-4 w-4" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" />
    </svg>
  );
}
