// The building blocks of settings pages and style panels: rows, expandable sections,
// switches, toggle buttons, small and action buttons, and a clip's picture as a background.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { assetUrl, cssUrl } from "../../core/files";
import { errorText } from "../../core/format";
import { useSpring } from "../../core/hooks";
import { SPRINGS } from "../../core/spring";
import { useAppStores } from "../../stores/appStores";
import { SETTINGS_FAILURES, useSayHereOr } from "../../stores/unsaid";

export const CHANGED_TITLE = "Changed from Tovu's own";

/** What a setting whose save was refused says: that it was not saved, and why. */
export const notSaved = (failure: unknown): string => `That didn't save. ${errorText(failure)}`;

/**
 * A page's saves of settings, each of which springs back in its store when refused: `watch`
 * hands one over, and `failure` says the last refused one until the next save. One refused
 * after the page went is kept for `place` (the settings sheet, or the project of an editor
 * of its look), whose screen says it.
 */
export function useRefusedSave(place: string = SETTINGS_FAILURES): { failure: string | null; watch: (save: Promise<unknown>) => Promise<void> } {
  const [failure, setFailure] = useState<string | null>(null);
  const say = useSayHereOr(useAppStores().unsaid, place);
  const watch = useCallback(
    (save: Promise<unknown>) => {
      setFailure(null);
      return save.then(
        () => undefined,
        (refused) => {
          const text = notSaved(refused);
          say(text, () => setFailure(text));
        },
      );
    },
    [say],
  );
  return { failure, watch };
}

/** The line under a row whose save was refused. */
export function SaveFailure({ text }: { text: string | null }) {
  // Said where the user sees it, however far the page was scrolled from it.
  const line = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (text) line.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  return text ? (
    <p ref={line} role="alert" className="text-sm text-red-500">
      {text}
    </p>
  ) : null;
}
const KNOB_TRAVEL_PX = 16;

/** Content that slides open and shut. */
export function Slide({ open, children }: { open: boolean; children: ReactNode }) {
  return (
    <div className={`grid transition-[grid-template-rows,opacity] duration-200 ${open ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0"}`} aria-hidden={!open}>
      <div className="min-h-0 overflow-hidden">{children}</div>
    </div>
  );
}

export interface SettingsRowProps {
  icon?: ReactNode;
  title: ReactNode;
  note?: ReactNode;
  heading?: ReactNode;
  control?: ReactNode;
  children?: ReactNode;
}

export function SettingsRow({ icon, title, note, heading, control, children }: SettingsRowProps) {
  return (
    <div className="py-2">
      {heading && <div className="mb-1 text-[11px] font-semibold uppercase tracking-wide opacity-60">{heading}</div>}
      <div className="flex items-center gap-3">
        {icon && <span className="w-5 shrink-0 text-center opacity-70">{icon}</span>}
        <div className="min-w-0 flex-1">
          <div className="text-sm font-medium">{title}</div>
          <Slide open={!!note}>
            <div className="text-xs opacity-70">{note}</div>
          </Slide>
        </div>
        {control && <div className="shrink-0">{control}</div>}
      </div>
      <Slide open={!!children}>
        <div className="pt-2">{children}</div>
      </Slide>
    </div>
  );
}

export interface ExpandableSectionProps {
  icon?: ReactNode;
  title: ReactNode;
  summary?: ReactNode;
  open: boolean;
  onToggle: () => void;
  /** How many of its values differ from Tovu's own. */
  changed?: number;
  onReset?: () => void;
  children?: ReactNode;
}

export function ExpandableSection({ icon, title, summary, open, onToggle, changed = 0, onReset, children }: ExpandableSectionProps) {
  return (
    <section className="border-b border-line py-2">
      <div className="flex items-center gap-2">
        <button type="button" aria-expanded={open} onClick={onToggle} className="flex min-w-0 flex-1 items-center gap-3 text-left">
          {icon && <span className="w-5 shrink-0 text-center opacity-70">{icon}</span>}
          <span className="min-w-0 flex-1">
            <span className="flex items-center gap-2 text-sm font-semibold">
              {title}
              {changed > 0 && (
                <span title={CHANGED_TITLE} className="inline-flex items-center gap-1 text-xs font-normal text-accent">
                  <span aria-hidden="true" className="inline-block h-1.5 w-1.5 rounded-full bg-accent" />
                  {changed}
                </span>
              )}
            </span>
            {summary && <span className="block truncate text-xs opacity-70">{summary}</span>}
          </span>
          <span aria-hidden="true" className={`transition-transform ${open ? "rotate-90" : ""}`}>
            ›
          </span>
        </button>
        {changed > 0 && onReset && (
          <SmallButton onClick={onReset}>Reset</SmallButton>
        )}
      </div>
      <Slide open={open}>
        <div className="pt-2">{children}</div>
      </Slide>
    </section>
  );
}

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
  title?: string;
}

export function Switch({ checked, onChange, label, disabled, title }: SwitchProps) {
  const knob = useRef<HTMLSpanElement>(null);
  useSpring(checked ? KNOB_TRAVEL_PX : 0, (v) => knob.current?.style.setProperty("transform", `translateX(${v}px)`), SPRINGS.knob);
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      title={title}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={`relative inline-flex h-5 w-9 shrink-0 items-center rounded-full p-0.5 transition-colors disabled:opacity-40 ${checked ? "bg-accent" : "bg-line"}`}
    >
      <span ref={knob} className="block h-4 w-4 rounded-full bg-ground shadow" />
    </button>
  );
}

export interface SwitchRowProps extends SwitchProps {
  icon?: ReactNode;
  note?: ReactNode;
  children?: ReactNode;
}

/** A settings row whose control is a switch named by the row's title. */
export function SwitchRow({ icon, note, children, ...toggle }: SwitchRowProps) {
  return (
    <SettingsRow icon={icon} title={toggle.label} note={note} control={<Switch {...toggle} />}>
      {children}
    </SettingsRow>
  );
}

interface ButtonProps {
  onClick: () => void;
  children: ReactNode;
  disabled?: boolean;
  title?: string;
  label?: string;
}

export function ToggleButton({ pressed, onClick, children, disabled, title, label }: ButtonProps & { pressed: boolean }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      aria-label={label}
      title={title}
      disabled={disabled}
      onClick={onClick}
      className={`rounded-full border px-3 py-1 text-sm disabled:opacity-40 ${pressed ? "border-accent bg-accent text-ground" : "border-line"}`}
    >
      {children}
    </button>
  );
}

export function SmallButton({ onClick, children, disabled, title, label }: ButtonProps) {
  return (
    <button type="button" aria-label={label} title={title} disabled={disabled} onClick={onClick} className="rounded-full border border-line px-2.5 py-0.5 text-xs disabled:opacity-40">
      {children}
    </button>
  );
}

/** A link-like action; its arrow turns into a tick once it is done. */
export function ActionButton({ onClick, children, disabled, title, label, done = false }: ButtonProps & { done?: boolean }) {
  return (
    <button type="button" aria-label={label} title={title} disabled={disabled} onClick={onClick} className="inline-flex items-center gap-1 text-sm text-accent underline-offset-2 hover:underline disabled:opacity-40">
      {children}
      <span aria-hidden="true">{done ? "✓" : "→"}</span>
    </button>
  );
}

export const DEFAULT_VEIL = 0.35;

export interface PictureBackgroundProps {
  /** The clip's poster file, or none for the plain frame colour. */
  poster?: string | null;
  colour?: string;
  veil?: number;
  className?: string;
  /** Laid on the box that holds the children (over the veil). */
  contentClassName?: string;
  children?: ReactNode;
}

/** A clip's poster, centred and covering, under a dark veil; the frame colour without one. */
export function PictureBackground({ poster, colour = "#111111", veil = DEFAULT_VEIL, className = "", contentClassName = "", children }: PictureBackgroundProps) {
  const url = assetUrl(poster);
  return (
    <div
      className={`relative overflow-hidden ${className}`}
      style={{ backgroundColor: colour, backgroundImage: cssUrl(url), backgroundSize: "cover", backgroundPosition: "center" }}
    >
      {url && <div aria-hidden="true" className="absolute inset-0" style={{ backgroundColor: `rgba(0,0,0,${veil})` }} />}
      <div className={`relative h-full w-full ${contentClassName}`}>{children}</div>
    </div>
  );
}
