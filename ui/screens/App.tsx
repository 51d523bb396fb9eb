// The application root: the health gate, onboarding, then the shell with one place. It
// owns the state every screen shares and the operations that open projects.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { CommandApi } from "../core/commands";
import { errorText, fileName } from "../core/format";
import { useShortcuts, useStore } from "../core/hooks";
import { scrollBehaviour, stepTransition } from "../core/motion";
import { pickVideoFiles } from "../core/files";
import { clipJobs } from "../stores/clipJobs";
import { answersOf } from "../stores/projectAnswers";
import type { RunController } from "../stores/runController";
import { aiOn, type SettingsView } from "../stores/settingsView";
import { cleanName, displayName } from "../stores/projectNames";
import { HealthGate, type HealthAnswer } from "./HealthGate";
import { Placeholder } from "./Placeholder";
import {
  faceFor, hasSelectedRun, madeOpenedBefore, NO_COUNTS, openingErrorText, projectSteps, reelName, stepOfFace,
  countsOf, type Counts, type Face, type StepKey,
} from "./rootRules";
import { Shell, type Place } from "./Shell";
import { WatchLoop } from "./watchLoop";

export const APP_VERSION = "0.3.8";
/** Every AI pass begins with this; a key that shares its first five characters is a pass. */
const AI_PASS_PREFIX = "tovu_ap_";

export interface LibraryEntry {
  fileHash: string;
  name?: string;
  fileName?: string;
  sourceFile?: string;
  [key: string]: unknown;
}

export interface Timeline {
  fileHash: string;
  sourceFile?: string;
  durationS: number;
  runId: number | null;
  segments?: { selected?: unknown }[];
  [key: string]: unknown;
}

export interface VideoInfo {
  fileHash: string;
  path?: string;
  name?: string;
  durationS?: number;
  rotation?: number;
  sizeBytes?: number;
  [key: string]: unknown;
}

export interface ReelClip {
  path: string;
  name: string;
  fileHash: string;
  durationS: number;
  strip: unknown;
  stripPath: string | null;
}

interface ReelAnswer {
  name?: string;
  clips?: { fileHash: string; sourceFile: string; name?: string; durationS: number; strip?: unknown; stripPath?: string | null }[];
}

const FACE_NAMES: Record<Face, string> = {
  setup: "Set up",
  clips: "Keep",
  timeline: "Keep",
  results: "Made",
  publish: "Post",
};

/** What the root offers to the screens it shows. */
export interface RootApi {
  run: RunController;
  settings: SettingsView | null;
  setSettings: (view: SettingsView | null) => void;
  entries: LibraryEntry[] | null;
  entriesLoading: boolean;
  homeError: string | null;
  project: Timeline | null;
  info: VideoInfo | null;
  face: Face;
  counts: Counts;
  reelClips: ReelClip[] | null;
  refused: string[];
  readingClips: boolean;
  selectedRunId: number | null;
  waitingToPrepare: number;
  settingsPage: string | null;
  dismissSignal: number;
  closeSettings: () => void;
  reloadLibrary: () => Promise<void>;
  openProject: (fileHash: string, sourcePath?: string, clips?: ReelClip[]) => Promise<boolean>;
  openVideoFile: (path: string) => Promise<void>;
  openPaths: (paths: string[]) => Promise<void>;
  pickVideos: () => Promise<void>;
  addToArrangement: () => Promise<void>;
  openReel: (clips: ReelClip[]) => Promise<void>;
  separate: (clips: ReelClip[]) => Promise<void>;
  goHome: () => void;
  openCut: (cut: { fileHash: string; sourceFile: string; runId: number }) => Promise<void>;
  openMade: (fileHash: string, path: string) => Promise<void>;
  openPost: (fileHash: string, path: string) => Promise<void>;
  rename: (name: string) => Promise<string | null>;
  onboardingFinish: (preferences: Record<string, unknown>, key: string | null) => Promise<void>;
}

const RootContext = createContext<RootApi | null>(null);

export function useRoot(): RootApi {
  const root = useContext(RootContext);
  if (!root) throw new Error("useRoot outside the application root");
  return root;
}

/** The settings sheet until it is built: it closes whenever it is asked to. */
function SettingsSheetPlaceholder() {
  const { dismissSignal, closeSettings } = useRoot();
  const first = useRef(dismissSignal);
  useShortcuts("Settings", [{ key: "escape", does: "closes settings", run: closeSettings }], true);
  useEffect(() => {
    if (dismissSignal !== first.current) closeSettings();
  }, [dismissSignal, closeSettings]);
  return (
    <div role="dialog" aria-modal="true" aria-label="Settings" className="fixed inset-y-0 right-0 w-[28rem] border-l border-line bg-ground shadow-xl">
      <Placeholder name="Settings" screen="settings" />
    </div>
  );
}

/** `onRoot` hands the root's operations to a caller outside the tree (tests). */
export function App({ run, onRoot }: { run: RunController; onRoot?: (root: RootApi) => void }) {
  const runState = useStore(run);
  const clipJob = useStore(clipJobs);

  const [gateOpen, setGateOpen] = useState(true);
  const [health, setHealth] = useState<HealthAnswer | null>(null);
  const [settings, setSettings] = useState<SettingsView | null>(null);
  const [entries, setEntries] = useState<LibraryEntry[] | null>(null);
  const [entriesLoading, setEntriesLoading] = useState(false);
  const [homeError, setHomeError] = useState<string | null>(null);
  const [project, setProject] = useState<Timeline | null>(null);
  const [info, setInfo] = useState<VideoInfo | null>(null);
  const [face, setFace] = useState<Face>("setup");
  const [lastKeepFace, setLastKeepFace] = useState<"clips" | "timeline">("clips");
  const [counts, setCounts] = useState<Counts>(NO_COUNTS);
  const [reelClips, setReelClips] = useState<ReelClip[] | null>(null);
  const [refused, setRefused] = useState<string[]>([]);
  const [readingClips, setReadingClips] = useState(false);
  const [arranging, setArranging] = useState(false);
  const [inLibrary, setInLibrary] = useState(false);
  const [selectedRunId, setSelectedRunId] = useState<number | null>(null);
  const [nameOverrides, setNameOverrides] = useState<Record<string, string>>({});
  const [reloadKey, setReloadKey] = useState(0);
  const [waitingToPrepare, setWaitingToPrepare] = useState(0);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsPage, setSettingsPage] = useState<string | null>(null);
  const [dismissSignal, setDismissSignal] = useState(0);
  const [, setLanding] = useState(true);

  // Every opening gets a number; an answer for an older opening changes nothing.
  const opening = useRef(0);
  const openHash = project?.fileHash ?? null;
  const latest = useRef({ settings, entries, openHash, runState, clipJob });
  latest.current = { settings, entries, openHash, runState, clipJob };

  const reloadLibrary = useCallback(async () => {
    setEntriesLoading(true);
    try {
      setEntries((await CommandApi.library()) as LibraryEntry[]);
      setHomeError(null);
    } catch (failure) {
      setHomeError(openingErrorText(failure));
    } finally {
      setEntriesLoading(false);
    }
  }, []);

  const checkHealth = useCallback(async () => {
    try {
      setHealth((await CommandApi.health()) as HealthAnswer);
    } catch {
      setHealth(null);
    }
  }, []);

  useEffect(() => {
    void checkHealth();
    CommandApi.settings().then(
      (view) => setSettings(view as SettingsView),
      () => setSettings(null),
    );
    void reloadLibrary();
  }, [checkHealth, reloadLibrary]);

  // Window events from the screens.
  useEffect(() => {
    const openSettings = (e: Event) => {
      setSettingsPage(((e as CustomEvent).detail as { page?: string } | null)?.page ?? null);
      setSettingsOpen(true);
      setLanding(false);
    };
    const clipsChanged = (e: Event) => {
      const detail = (e as CustomEvent).detail as { fileHash?: string; list?: unknown[] } | null;
      if (detail?.fileHash && detail.fileHash === latest.current.openHash) setCounts(countsOf(detail.list as never));
    };
    window.addEventListener("tovu:open-settings", openSettings);
    window.addEventListener("tovu:clips-changed", clipsChanged);
    return () => {
      window.removeEventListener("tovu:open-settings", openSettings);
      window.removeEventListener("tovu:clips-changed", clipsChanged);
    };
  }, []);

  // The watch loop lives as long as the root.
  useEffect(() => {
    const loop = new WatchLoop({
      run,
      settings: () => latest.current.settings,
      library: () => latest.current.entries,
      onMade: () => void reloadLibrary(),
    });
    return loop.start();
  }, [run, reloadLibrary]);

  // After each run this start has not reported yet: the library changes, and Made of
  // the open video shows the new run.
  const reported = useRef(0);
  useEffect(() => {
    const newest = runState.finished[0];
    if (!newest || newest.id <= reported.current) return;
    reported.current = newest.id;
    if (newest.fileHash === latest.current.openHash) setSelectedRunId(null);
    void reloadLibrary();
  }, [runState.finished, reloadLibrary]);

  const recount = useCallback(async (fileHash: string) => {
    const file = (await CommandApi.clips(fileHash).catch(() => null)) as { clips?: unknown[] } | null;
    if (latest.current.openHash === fileHash) setCounts(countsOf(file?.clips as never));
  }, []);

  // Clip counts stay fresh: after the clip job of the open video and on each face change.
  const savedCount = clipJob?.savedStartS.length ?? 0;
  useEffect(() => {
    if (openHash && clipJob?.fileHash === openHash) void recount(openHash);
  }, [clipJob?.running, savedCount, clipJob?.fileHash, openHash, recount]);
  useEffect(() => {
    if (openHash) void recount(openHash);
  }, [face, openHash, recount]);

  const chooseFace = useCallback(async (fileHash: string) => {
    const { face: chosen, counts: c } = await faceFor(fileHash, { clipJob: latest.current.clipJob, run: latest.current.runState });
    return { chosen, c };
  }, []);

  const showFace = (next: Face) => {
    setFace(next);
    if (next === "clips" || next === "timeline") setLastKeepFace(next);
  };

  const clearProject = () => {
    setProject(null);
    setInfo(null);
  };

  const openProject = useCallback(async (fileHash: string, sourcePath?: string, clips?: ReelClip[]) => {
    const token = ++opening.current;
    CommandApi.restoreRecents([fileHash]).catch(() => undefined);
    setInfo(null);
    const { chosen, c } = await chooseFace(fileHash);
    if (token !== opening.current) return false;
    setSelectedRunId(null);
    setArranging(false);
    try {
      const [timeline, reel] = await Promise.all([
        CommandApi.timeline(fileHash) as Promise<Timeline>,
        (CommandApi.reel(fileHash) as Promise<ReelAnswer>).catch(() => null),
      ]);
      if (token !== opening.current) return false;
      let members: ReelClip[] | null = clips ?? null;
      if (reel && Array.isArray(reel.clips)) {
        members = reel.clips.map((m) => ({
          path: m.sourceFile,
          name: m.name ?? fileName(m.sourceFile),
          fileHash: m.fileHash,
          durationS: m.durationS,
          strip: m.strip ?? null,
          stripPath: m.stripPath ?? null,
        }));
      }
      let nextInfo: VideoInfo | null = null;
      let nextProject = timeline;
      if (members && members.length) {
        const sum = members.reduce((s, m) => s + (m.durationS || 0), 0);
        if (!timeline.durationS) nextProject = { ...timeline, durationS: sum };
        const first = (await (CommandApi.probeVideo(members[0].path) as Promise<VideoInfo>).catch(() => null)) as VideoInfo | null;
        nextInfo = first ? { ...first, name: reel?.name || reelName(members), rotation: 0, durationS: sum, sizeBytes: 0 } : null;
      } else {
        const path = sourcePath || timeline.sourceFile;
        try {
          nextInfo = path ? ((await CommandApi.probeVideo(path)) as VideoInfo) : null;
        } catch (failure) {
          if (errorText(failure).includes("not yet stitched")) {
            if (token === opening.current) {
              setHomeError(openingErrorText(failure));
              clearProject();
            }
            return false;
          }
          nextInfo = null;
        }
      }
      if (token !== opening.current) return false;
      setReelClips(members && members.length ? members : null);
      setCounts(c);
      showFace(chosen);
      setProject(nextProject);
      setInfo(nextInfo);
      setInLibrary(false);
      return true;
    } catch (failure) {
      if (token === opening.current) {
        setHomeError(openingErrorText(failure));
        clearProject();
      }
      return false;
    }
  }, [chooseFace]);

  const openVideoFile = useCallback(async (path: string) => {
    const token = ++opening.current;
    setHomeError(null);
    setSelectedRunId(null);
    setInLibrary(false);
    setReelClips(null);
    try {
      const probe = (await CommandApi.probeVideo(path)) as VideoInfo;
      CommandApi.restoreRecents([probe.fileHash]).catch(() => undefined);
      const { chosen, c } = await chooseFace(probe.fileHash);
      const timeline = (await CommandApi.timeline(probe.fileHash)) as Timeline;
      if (token !== opening.current) return;
      setCounts(c);
      showFace(chosen);
      setInfo(probe);
      setProject(timeline);
    } catch (failure) {
      if (token !== opening.current) return;
      setHomeError(openingErrorText(failure));
      clearProject();
    }
  }, [chooseFace]);

  const readVideos = async (paths: string[]): Promise<ReelClip[]> => {
    const read: ReelClip[] = [];
    for (const path of paths) {
      try {
        const probe = (await CommandApi.probeVideo(path)) as VideoInfo;
        const media = (await (CommandApi.media(probe.fileHash) as Promise<{ strip?: unknown; stripPath?: string | null } | null>).catch(() => null));
        read.push({
          path,
          name: probe.name ?? fileName(path),
          fileHash: probe.fileHash,
          durationS: probe.durationS ?? 0,
          strip: media?.strip ?? null,
          stripPath: media?.stripPath ?? null,
        });
      } catch {
        // an unreadable video is left out
      }
    }
    return read;
  };

  const openPaths = useCallback(async (paths: string[]) => {
    if (!paths.length) return;
    if (paths.length === 1) return openVideoFile(paths[0]);
    ++opening.current;
    setHomeError(null);
    setReadingClips(true);
    setRefused([]);
    setArranging(true);
    clearProject();
    const read = await readVideos(paths);
    setReelClips(read);
    if (!read.length) setHomeError("None of those files could be read.");
    setReadingClips(false);
  }, [openVideoFile]);

  const pickVideos = useCallback(async () => {
    const paths = await pickVideoFiles().catch(() => [] as string[]);
    await openPaths(paths);
  }, [openPaths]);

  const goHome = useCallback(() => {
    ++opening.current;
    clearProject();
    setSelectedRunId(null);
    setArranging(false);
    setReelClips(null);
    setInLibrary(false);
    void reloadLibrary();
  }, [reloadLibrary]);

  const addToArrangement = useCallback(async () => {
    const paths = await pickVideoFiles().catch(() => [] as string[]);
    if (!paths.length) return;
    setReadingClips(true);
    const read = await readVideos(paths);
    setReelClips((current) => {
      const list = current ? current.slice() : [];
      const names: string[] = [];
      for (const clip of read) {
        if (list.some((c) => c.fileHash === clip.fileHash)) names.push(clip.name);
        else list.push(clip);
      }
      setRefused(names);
      return list;
    });
    setReadingClips(false);
  }, []);

  const openReel = useCallback(async (clips: ReelClip[]) => {
    if (!clips.length) return;
    try {
      const identity = await CommandApi.reelIdentity(clips.map((c) => c.fileHash));
      await openProject(identity, clips[0].path, clips);
    } catch (failure) {
      setHomeError(openingErrorText(failure));
    }
  }, [openProject]);

  const separate = useCallback(async (clips: ReelClip[]) => {
    for (const clip of clips) {
      CommandApi.noteOpened(clip.fileHash, clip.path, clip.durationS).catch(() => undefined);
    }
    await CommandApi.restoreRecents(clips.map((c) => c.fileHash), true).catch(() => undefined);
    goHome();
    const waiting = clips.filter((c) => !c.strip);
    setWaitingToPrepare(waiting.length);
    for (const clip of waiting) {
      setWaitingToPrepare((n) => Math.max(0, n - 1));
      const outcome = await run.prepare([clip.path], clip.fileHash);
      await reloadLibrary();
      if (outcome.detail === "cancelled") break;
    }
    setWaitingToPrepare(0);
  }, [goHome, reloadLibrary, run]);

  const openCut = useCallback(async (cut: { fileHash: string; sourceFile: string; runId: number }) => {
    if (await openProject(cut.fileHash, cut.sourceFile)) {
      setSelectedRunId(cut.runId);
      showFace("results");
    }
  }, [openProject]);

  const openMade = useCallback(async (fileHash: string, path: string) => {
    if (await openProject(fileHash, path)) showFace("results");
  }, [openProject]);

  const openPost = useCallback(async (fileHash: string, path: string) => {
    setArranging(false);
    if (latest.current.openHash === fileHash || (await openProject(fileHash, path))) showFace("publish");
  }, [openProject]);

  const rename = useCallback(async (name: string): Promise<string | null> => {
    const hash = latest.current.openHash;
    if (!hash) return null;
    const result = (await CommandApi.renameProject(hash, name)) as { name: string; moved: boolean; note: string | null };
    setNameOverrides((m) => ({ ...m, [hash]: result.name }));
    void reloadLibrary();
    if (result.moved) setReloadKey((k) => k + 1);
    return result.note ?? null;
  }, [reloadLibrary]);

  const askSettingsToClose = () => setDismissSignal((n) => n + 1);

  const onHome = () => {
    askSettingsToClose();
    if (!project && !inLibrary && !arranging) {
      window.scrollTo({ top: 0, behavior: scrollBehaviour() });
      return;
    }
    stepTransition(() => flushSync(goHome));
  };

  const onLibrary = () => {
    askSettingsToClose();
    if (inLibrary) return;
    goHome();
    setInLibrary(true);
  };

  const onStep = (key: StepKey) => {
    askSettingsToClose();
    const next: Face = key === "setup" ? "setup" : key === "keep" ? lastKeepFace : key === "made" ? "results" : "publish";
    stepTransition(() =>
      flushSync(() => {
        setArranging(false);
        showFace(next);
      }),
    );
  };

  const onGoToRun = () => {
    askSettingsToClose();
    const s = latest.current.runState;
    const target = s.running && s.job ? s.job : s.preparing ?? s.job;
    if (target) void openProject(target.fileHash, target.sourcePath);
  };

  const onSettings = () => {
    if (settingsOpen) askSettingsToClose();
    else {
      setSettingsOpen(true);
      setLanding(false);
    }
  };

  const onboardingFinish = async (preferences: Record<string, unknown>, key: string | null) => {
    setLanding(false);
    if (key) {
      const store = key.startsWith(AI_PASS_PREFIX.slice(0, 5)) ? CommandApi.setAiPass(key) : CommandApi.setApiKey(key);
      await store.catch(() => undefined);
    }
    try {
      setSettings((await CommandApi.setPreferences({ ...preferences, seenVersion: APP_VERSION })) as SettingsView);
    } catch {
      setSettings((await CommandApi.settings().catch(() => null)) as SettingsView | null);
    }
  };

  // What the bar shows of the open project.
  const shellProject = useMemo(() => {
    if (!project) return null;
    const hash = project.fileHash;
    const file = info?.name ?? fileName(project.sourceFile ?? "");
    const answers = answersOf(hash, settings);
    const jobHere = runState.job?.fileHash === hash;
    const steps = projectSteps({
      answers,
      counts,
      clipJobHere: clipJob?.running === true && clipJob.fileHash === hash,
      madeWork: selectedRunId !== null || (jobHere && (runState.running || runState.error !== null)),
      hasRun: project.runId !== null && project.runId !== undefined,
      highlightSelected: hasSelectedRun(project),
      highlightPosted: false,
      face,
      madeOpened: madeOpenedBefore(hash),
    });
    const entryName = entries?.find((e) => e.fileHash === hash)?.name;
    const custom = nameOverrides[hash] ?? entryName ?? (reelClips && typeof info?.name === "string" ? info.name : null);
    const name = displayName(custom, file);
    return { name: cleanName(name), fileName: file, steps, at: stepOfFace(face), fileHash: hash };
  }, [project, info, settings, counts, clipJob, runState, selectedRunId, face, nameOverrides, reelClips, entries]);

  const root: RootApi = {
    run,
    settings,
    setSettings,
    entries,
    entriesLoading,
    homeError,
    project,
    info,
    face,
    counts,
    reelClips,
    refused,
    readingClips,
    selectedRunId,
    waitingToPrepare,
    settingsPage,
    dismissSignal,
    closeSettings: () => setSettingsOpen(false),
    reloadLibrary,
    openProject,
    openVideoFile,
    openPaths,
    pickVideos,
    addToArrangement,
    openReel,
    separate,
    goHome,
    openCut,
    openMade,
    openPost,
    rename,
    onboardingFinish,
  };

  useEffect(() => {
    onRoot?.(root);
  });

  if (gateOpen) {
    return <HealthGate health={health} onDone={() => setGateOpen(false)} onRecheck={checkHealth} />;
  }
  if (settings && settings.onboarded === false) {
    return (
      <RootContext.Provider value={root}>
        <Placeholder name="Onboarding" screen="onboarding" />
      </RootContext.Provider>
    );
  }

  const place: Place = arranging ? "arrange" : project ? "project" : inLibrary ? "library" : "projects";
  let body;
  if (place === "arrange") body = <Placeholder name="Arrange" screen="arrange" />;
  else if (place === "project") body = <Placeholder key={`${openHash}:${reloadKey}`} name={FACE_NAMES[face]} screen={face} />;
  else if (place === "library") body = <Placeholder name="Library" screen="library" />;
  else
    body = (
      <>
        <Placeholder name="Projects" screen="projects" />
        {homeError && (
          <p role="alert" data-testid="home-error" className="px-10 text-center text-red-700">
            {homeError}
          </p>
        )}
      </>
    );

  return (
    <RootContext.Provider value={root}>
      <Shell
        place={place}
        project={shellProject}
        run={runState}
        settingsOpen={settingsOpen}
        ai={settings ? aiOn(settings) : null}
        hasClips={!project && (reelClips?.length ?? 0) > 1}
        onHome={onHome}
        onLibrary={onLibrary}
        onArrange={() => setArranging(true)}
        onSettings={onSettings}
        onStep={onStep}
        onGoToRun={onGoToRun}
      >
        {body}
      </Shell>
      {settingsOpen && <SettingsSheetPlaceholder />}
    </RootContext.Provider>
  );
}
