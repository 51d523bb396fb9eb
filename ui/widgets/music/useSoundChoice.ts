// The music picker's sound as the user changes it: the stored settings with the volumes
// slid over them (saved a moment after the last move, or when the panel closes), tracks
// added and removed.
import { useEffect, useRef, useState } from "react";
import type { MusicTrack } from "../../commands/music";
import { pickMusic } from "../../core/files";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { useListening } from "./listen";
import { readSound, savedSound, shownTracks, SOUND_DEFAULTS, VOLUME_SAVE_MS, type SoundSettings } from "./music";

/** The page's track list, loaded on first use; null until it answers. */
export function useMusicTracks(): MusicTrack[] | null {
  const { musicTracks: musicTracksStore } = useAppStores();
  const { tracks } = useStore(musicTracksStore);
  useEffect(() => {
    void musicTracksStore.load();
  }, []);
  return tracks;
}

type Volumes = Partial<Pick<SoundSettings, "voice" | "music">>;

/** Saves sound settings: `music` is the change over the settings shown, `over` the same change over any stored settings. */
export type OnMusic = (music: SoundSettings | null, over: (stored: unknown) => SoundSettings | null) => unknown;

/** Holds a change begun but not yet saved on its owner's line; `ask` saves it now. Gives the function that lets go. */
export type HoldChange = (ask: () => void) => () => void;

export function useSoundChoice({ music, onMusic, highlight, hold }: { music: unknown; onMusic: OnMusic; highlight: boolean; hold?: HoldChange }) {
  const tracks = useMusicTracks();
  const { editorPrefs, musicTracks: musicTracksStore } = useAppStores();
  const prefs = useStore(editorPrefs);
  const { playing, listening } = useListening();
  const stored = readSound(music);
  const storedKey = JSON.stringify(stored);
  const [volumes, setVolumes] = useState<Volumes>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [allDone, setAllDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A volume waiting on its timer is held on the owner's line: a make asks it first.
  const held = useRef<(() => void) | null>(null);
  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    held.current?.();
    held.current = null;
  };
  // Saves sent whose answers have not come back yet.
  const sending = useRef(0);
  const latest = useRef({ stored, volumes, onMusic });
  latest.current = { stored, volumes, onMusic };

  // A new stored value replaces the volumes shown only when nothing is being slid or saved:
  // the answer of an earlier save, or a change from elsewhere landing mid-slide, is older
  // than what the user slid last, which stays shown and is what the next save sends.
  useEffect(() => {
    if (timer.current === null && sending.current === 0) setVolumes({});
  }, [storedKey]);

  // A change goes to the owner twice over: over the stored settings this panel last saw, and
  // as the same change over any stored settings, for an owner that holds them as they are when
  // it saves (an add or a removal answered after the panel was closed and opened again).
  const send = (change: Partial<SoundSettings> | ((now: SoundSettings | null) => Partial<SoundSettings>)) => {
    const over = (stored: unknown) => savedSound(readSound(stored), typeof change === "function" ? change(readSound(stored)) : change);
    const answer = latest.current.onMusic(over(latest.current.stored), over);
    // An owner that keeps the sound in the page answers at once: there is nothing to wait for.
    if (typeof (answer as PromiseLike<unknown> | null)?.then !== "function") return;
    sending.current += 1;
    const done = () => {
      sending.current -= 1;
    };
    Promise.resolve(answer).then(done, done);
  };

  // Each change of the panel, counted: "every clip has this sound" holds until the next one.
  const changes = useRef(0);
  const changed = () => {
    changes.current += 1;
    setAllDone(false);
  };

  const save = (change: Partial<SoundSettings>) => {
    stopTimer();
    changed();
    send({ ...latest.current.volumes, ...change });
  };

  /**
   * The sound shown, given to every clip by the owner: a volume waiting to be saved goes with
   * it instead of on its own a moment later, and the panel then says every clip has it until
   * it changes again. A failure is the owner's to show.
   */
  const giveEveryClip = async (onSoundAll: (music: SoundSettings | null) => unknown) => {
    stopTimer();
    const asked = changes.current;
    const { stored: now, volumes: pending } = latest.current;
    const given = savedSound(now, pending);
    try {
      await onSoundAll(given);
    } catch {
      return;
    }
    if (changes.current !== asked) return;
    everyClip.current = JSON.stringify(readSound(given));
    setAllDone(true);
  };
  // The sound every clip was given: once the clip's own sound is another (a track added from an
  // earlier panel landing), the panel no longer says every clip has it.
  const everyClip = useRef<string | null>(null);

  // A volume change not yet saved when the panel closes is saved then.
  useEffect(
    () => () => {
      if (timer.current === null) return;
      stopTimer();
      send(latest.current.volumes);
    },
    [],
  );

  const setVolume = (key: keyof Volumes, value: number) => {
    setVolumes((v) => ({ ...v, [key]: value }));
    latest.current = { ...latest.current, volumes: { ...latest.current.volumes, [key]: value } };
    changed();
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => save({}), VOLUME_SAVE_MS);
    held.current ??= hold?.(() => save({})) ?? null;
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
      // Only a sound that still has the removed track loses it: one chosen meanwhile stays.
      if (readSound(latest.current.stored)?.track !== track.id) return;
      stopTimer();
      changed();
      const volumes = latest.current.volumes;
      send((now) => (now?.track === track.id ? { ...volumes, track: null } : {}));
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const everyClipNow = allDone && everyClip.current === storedKey;
  return { tracks, prefs, playing, listen: listening.toggle, shown, chosen, missing, cards, hiddenCount, busy, error, allDone: everyClipNow, giveEveryClip, save, setVolume, addOwn, remove };
}
