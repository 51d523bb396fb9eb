// The frame around every screen after the health gate: the top bar with the brand, the
// open project's name and steps, work going on elsewhere, and the places.
import { useState, type ReactNode } from "react";
import { useFleeting, useWindowSize } from "../../core/hooks";
import type { SettingsView } from "../../commands/settings";
import type { Place } from "../../stores/places";
import type { RunControllerState } from "../../stores/runController";
import { useAppStores } from "../../stores/appStores";
import { renameFailure, renamePlace } from "../../stores/projectNames";
import { useSayFailure } from "../../stores/unsaid";
import { AccountMenu, CreditsButton } from "../../widgets/account/TopBarAccount";
import { ProjectNameField } from "../../widgets/names/ProjectNameField";
import type { PostingState } from "../../stores/postingQueue";
import { postingIndicator, preparationIndicator, runIndicator } from "./indicators";
import type { Navigation } from "./navigation";
import type { ShellProject, StepKey } from "./steps";

interface Props extends Navigation {
  place: Place;
  project: ShellProject | null;
  run: RunControllerState;
  settingsOpen: boolean;
  ai: boolean | null;
  settings: SettingsView | null;
  hasClips: boolean;
  posting: PostingState;
  /** Clears the posting queue's closing notice. */
  onClearPostingNotice: () => void;
  children: ReactNode;
}

function Indicator({ text, percent, onPress, kind }: { text: string; percent: number; onPress: () => void; kind: string }) {
  return (
    <button type="button" data-indicator={kind} onClick={onPress} title={text} className="relative min-w-0 rounded-full px-3 py-1 font-mono text-xs">
      <span className="block truncate">{text}</span>
      <span className="absolute bottom-0 left-3 right-3 h-0.5 bg-line">
        <span className="block h-full bg-accent" style={{ width: `${percent}%` }} />
      </span>
    </button>
  );
}

function Steps({ project, onStep }: { project: ShellProject; onStep: (key: StepKey) => void }) {
  return (
    <nav aria-label="Steps" className="flex shrink-0 items-center gap-1">
      {project.steps.map((step, i) => {
        const current = step.key === project.at;
        return (
          <button
            key={step.key}
            type="button"
            data-step={step.key}
            aria-current={current ? "step" : undefined}
            disabled={!step.enabled}
            onClick={() => {
              if (!current && step.enabled) onStep(step.key);
            }}
            className={`relative flex items-center gap-2 whitespace-nowrap rounded-full px-3 py-1 text-sm disabled:opacity-40 ${current ? "font-semibold" : ""}`}
          >
            <span
              className={`flex h-5 w-5 items-center justify-center rounded-full font-mono text-xs ${
                step.done && step.enabled ? "bg-accent text-white" : "border border-line"
              }`}
            >
              {i + 1}
            </span>
            {step.label}
            {current && <span className="absolute -bottom-1 left-3 right-3 h-0.5 rounded bg-accent" />}
          </button>
        );
      })}
    </nav>
  );
}

function PostingStatus({ posting, onGoToPost, onClearNotice }: { posting: PostingState; onGoToPost: Props["onGoToPost"]; onClearNotice: () => void }) {
  const shown = postingIndicator(posting);
  const { notice } = posting;
  const ring = 2 * Math.PI * 7;
  return (
    <>
      {shown && (
        <button
          type="button"
          data-indicator="posting"
          title={shown.text}
          onClick={() => onGoToPost(shown.fileHash, shown.sourcePath)}
          className="relative flex items-center gap-2 rounded-full px-3 py-1 font-mono text-xs"
        >
          <svg viewBox="0 0 18 18" className={`h-4 w-4 -rotate-90 ${shown.percent === null ? "animate-pulse" : ""}`} aria-hidden="true">
            <circle cx="9" cy="9" r="7" fill="none" strokeWidth="2" className="stroke-line" />
            <circle
              cx="9"
              cy="9"
              r="7"
              fill="none"
              strokeWidth="2"
              strokeLinecap="round"
              className="stroke-accent"
              strokeDasharray={ring}
              strokeDashoffset={ring * (1 - (shown.percent ?? 15) / 100)}
            />
          </svg>
          <span>{shown.text}</span>
          {shown.count > 1 && (
            <span data-testid="posting-count" className="rounded-full bg-accent px-1.5 text-[10px] text-white">
              {shown.count}
            </span>
          )}
        </button>
      )}
      {!shown && notice && (
        <button
          type="button"
          data-indicator="posted"
          data-failed={notice.failed}
          title={`${notice.text} Open Post.`}
          aria-label={`${notice.text} Open Post.`}
          onClick={() => {
            onClearNotice();
            onGoToPost(notice.fileHash, notice.sourcePath);
          }}
          className={`flex h-6 w-6 items-center justify-center rounded-full text-xs font-bold text-white ${notice.failed ? "bg-red-600" : "bg-accent"}`}
        >
          <span aria-hidden="true">{notice.failed ? "!" : "✓"}</span>
        </button>
      )}
      <span role="status" aria-live="polite" data-testid="posting-live" className="sr-only">
        {notice?.text ?? ""}
      </span>
    </>
  );
}

const NOTE_MS = 8000;

function ProjectName({ project, onRename }: { project: ShellProject; onRename: Props["onRename"] }) {
  const [editing, setEditing] = useState(false);
  const [note, setNote] = useFleeting<string>(NOTE_MS);
  // A rename that fails after the user left the project is said on the home, or here when it is next shown.
  const failed = useSayFailure(useAppStores().unsaid, renamePlace(project.fileHash), setNote);
  const save = async (name: string) => {
    try {
      setNote(await onRename(name));
    } catch (failure) {
      failed(renameFailure(failure));
    }
  };
  return (
    <div className="relative min-w-0 max-w-[18rem] font-semibold">
      {/* The name takes the room left to it and no more, whatever its script: a name with no
          spaces (Japanese, Thai, a German compound) is cut with an ellipsis like any other. */}
      <span data-testid="project-name" className="flex min-w-0">
        <ProjectNameField name={project.name} fileName={project.fileName} editing={editing} onEditing={setEditing} onSave={save} />
      </span>
      {note && (
        <p role="status" data-testid="rename-note" className="absolute left-0 top-full z-20 mt-1 w-80 rounded-lg bg-ink px-3 py-1.5 text-xs font-normal text-ground shadow-lg">
          {note}
        </p>
      )}
    </div>
  );
}

export function Shell(props: Props) {
  const { width } = useWindowSize();
  const wide = width >= 1100;
  const openHash = props.project?.fileHash ?? null;
  const running = runIndicator(props.run, openHash);
  const preparing = running ? null : preparationIndicator(props.run, openHash);
  const nav: { key: string; label: string; active: boolean; onPress: () => void; show: boolean }[] = [
    { key: "projects", label: "Projects", active: props.place === "projects", onPress: props.onHome, show: true },
    { key: "library", label: "Library", active: props.place === "library", onPress: props.onLibrary, show: true },
    { key: "arrange", label: "Arrange", active: props.place === "arrange", onPress: props.onArrange, show: props.hasClips },
    { key: "settings", label: "Settings", active: props.settingsOpen, onPress: props.onSettings, show: true },
  ];
  return (
    <div data-shell className="flex min-h-screen flex-col font-body text-ink transition-opacity duration-700">
      {/* The top bar stays in view while the page scrolls under it: the posting and run
          indicators with it. */}
      <header data-testid="top-bar" className="sticky top-0 z-30 flex h-14 shrink-0 items-center gap-4 border-b border-line bg-ground px-4">
        <button type="button" onClick={props.onHome} className="flex items-center gap-2" aria-label="Tovu">
          <span className="h-6 w-6 rounded-md bg-accent" aria-hidden="true" />
          <span className="font-display text-xl uppercase tracking-wide">Tovu</span>
        </button>
        {props.project && (
          <>
            <ProjectName key={props.project.fileHash} project={props.project} onRename={props.onRename} />
            <Steps project={props.project} onStep={props.onStep} />
          </>
        )}
        <div className="flex-1" />
        {running && <Indicator kind="run" text={running.text} percent={running.percent} onPress={props.onGoToRun} />}
        {preparing && <Indicator kind="prepare" text={preparing.text} percent={preparing.percent} onPress={props.onGoToRun} />}
        <PostingStatus posting={props.posting} onGoToPost={props.onGoToPost} onClearNotice={props.onClearPostingNotice} />
        {props.settings && <CreditsButton settings={props.settings} />}
        <nav aria-label="Places" className="flex items-center gap-1">
          {nav
            .filter((n) => n.show)
            .map((n) => (
              <button
                key={n.key}
                type="button"
                data-place={n.key}
                aria-pressed={n.active}
                title={n.label}
                onClick={n.onPress}
                className={`flex items-center gap-2 rounded-full px-3 py-1 text-sm ${n.active ? "font-semibold text-accent" : ""}`}
              >
                <span className="h-2 w-2 rounded-full bg-current" aria-hidden="true" />
                {wide && <span>{n.label}</span>}
              </button>
            ))}
        </nav>
        {props.settings && <AccountMenu settings={props.settings} />}
      </header>
      <main id="tovu-page" className="flex-1" style={{ viewTransitionName: "tovu-page" } as React.CSSProperties}>
        {props.children}
      </main>
    </div>
  );
}
