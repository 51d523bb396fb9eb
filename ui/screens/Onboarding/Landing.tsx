// The landing animation: a long recording's waveform is scanned, five moments light up and
// turn into what Tovu makes of them, then fly to where the user goes next (the first word
// of the onboarding sentence, or the drop tile of the projects home).
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { prefersReducedMotion } from "../../core/motion";
import { samplePicture } from "../../core/pictures";
import {
  BARS, LANDING_MS, LENGTH_TEXT, MOMENTS, PHASE_AT, SCAN_EVERY_MS, SCAN_STEP, barHeight, landingLine, landingStart,
  momentLit, scanTime, skipAction, type LandingKind, type LandingState,
} from "./landing";

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Runs the phases; `land` flies to the target found by `target` and ends at phase 5. */
export function useLanding(kind: LandingKind, target: () => Element | null, onGone: () => void) {
  const [state, setState] = useState<LandingState>(() => landingStart(kind, prefersReducedMotion()));
  const [rect, setRect] = useState<Rect | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const scanner = useRef<ReturnType<typeof setInterval> | null>(null);
  const landed = useRef(false);
  const gone = useRef(onGone);
  gone.current = onGone;

  const clear = useCallback(() => {
    timers.current.forEach(clearTimeout);
    timers.current = [];
    if (scanner.current) clearInterval(scanner.current);
    scanner.current = null;
  }, []);

  const land = useCallback(() => {
    if (landed.current) return;
    landed.current = true;
    clear();
    const box = target()?.getBoundingClientRect();
    setRect(box ? { left: box.left, top: box.top, width: box.width, height: box.height } : null);
    setState((s) => ({ ...s, phase: 4 }));
    const end = () => setState((s) => ({ ...s, phase: 5 }));
    if (prefersReducedMotion()) end();
    else timers.current.push(setTimeout(end, LANDING_MS));
  }, [clear, target]);

  const jump = useCallback(() => {
    clear();
    setState((s) => ({ ...s, phase: 3, scan: 1, explained: true }));
  }, [clear]);

  useEffect(() => {
    if (state.phase !== 0) return;
    const at = (ms: number, run: () => void) => timers.current.push(setTimeout(run, ms));
    at(PHASE_AT.waveform, () => setState((s) => ({ ...s, phase: 1 })));
    at(PHASE_AT.scanning, () => {
      setState((s) => ({ ...s, phase: 2 }));
      scanner.current = setInterval(() => {
        setState((s) => {
          const scan = Math.min(1, s.scan + SCAN_STEP);
          if (scan >= 1 && scanner.current) clearInterval(scanner.current);
          return { ...s, scan };
        });
      }, SCAN_EVERY_MS);
    });
    at(PHASE_AT.moments, () => setState((s) => ({ ...s, phase: 3, scan: 1 })));
    if (kind === "return") at(PHASE_AT.land, land);
    else at(PHASE_AT.explain, () => setState((s) => ({ ...s, explained: true })));
    return clear;
    // The timeline starts once, at mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => () => clear(), [clear]);

  useEffect(() => {
    if (state.phase === 5) gone.current();
  }, [state.phase]);

  // A press anywhere skips ahead; the overlay lets the press through to what is under it.
  const latest = useRef(state);
  latest.current = state;
  useEffect(() => {
    const skip = () => {
      const action = skipAction(kind, latest.current);
      if (action === "land") land();
      else if (action === "jump") jump();
    };
    window.addEventListener("pointerdown", skip, true);
    window.addEventListener("keydown", skip, true);
    return () => {
      window.removeEventListener("pointerdown", skip, true);
      window.removeEventListener("keydown", skip, true);
    };
  }, [kind, land, jump]);

  return { state, rect, land };
}

function cardStyle(index: number, state: LandingState, rect: Rect | null, kind: LandingKind): CSSProperties {
  if (state.phase < 4 || !rect) return {};
  // Fly to the target: the return tucks two cards into the tile's corner and shrinks the
  // rest into its centre; the first run turns them all into a bar under the word.
  const x = kind === "return" && index < 2 ? rect.left + rect.width - 40 - index * 24 : rect.left + rect.width / 2;
  const y = kind === "return" ? (index < 2 ? rect.top + 24 : rect.top + rect.height / 2) : rect.top + rect.height + 4;
  return {
    position: "fixed",
    left: x,
    top: y,
    width: kind === "first" ? rect.width / MOMENTS.length : 16,
    height: kind === "first" ? 3 : 20,
    transform: kind === "first" ? `translateX(${(index - 2.5) * (rect.width / MOMENTS.length)}px)` : "translate(-50%, -50%)",
    opacity: kind === "first" ? 1 : 0.4,
  };
}

// The first run covers its screen with the ground until the moments land; the return leaves
// the ground to the document and hides the screen beneath instead (`useScreenCovered`).
function ground(kind: LandingKind, state: LandingState): string {
  if (kind === "return") return "";
  return `${state.phase === 4 ? "bg-transparent" : "bg-ground"} transition-colors duration-700`;
}

/** Keeps the screen under the return landing unseen until the moments fly to it. */
function useScreenCovered(covered: boolean) {
  useEffect(() => {
    const root = document.documentElement;
    root.toggleAttribute("data-landing-cover", covered);
    return () => root.removeAttribute("data-landing-cover");
  }, [covered]);
}

export function LandingView({ kind, state, rect, children }: { kind: LandingKind; state: LandingState; rect: Rect | null; children?: ReactNode }) {
  if (state.phase === 5) return null;
  const line = landingLine(kind, state);
  const moved = state.phase >= 1;
  return (
    <div
      data-landing={kind}
      data-phase={state.phase}
      aria-hidden={state.explained ? undefined : true}
      className={`fixed inset-0 z-40 overflow-hidden font-body text-ink ${ground(kind, state)}`}
      style={{ pointerEvents: state.explained && state.phase === 3 ? "auto" : "none" }}
    >
      <div
        className="absolute font-display text-3xl uppercase text-accent transition-all duration-700 ease-out"
        style={moved ? { left: 24, top: 16 } : { left: "50%", top: "45%", transform: "translate(-50%, -50%) scale(2)" }}
      >
        Tovu
      </div>
      {line && (
        <p className="absolute inset-x-0 top-[22%] text-center font-display text-5xl uppercase">{line}</p>
      )}
      {state.phase >= 1 && state.phase < 3 && (
        <div className="absolute inset-x-[10%] top-[42%]">
          <div className="relative flex h-32 items-center gap-[2px]">
            {Array.from({ length: BARS }, (_, i) => (
              <span
                key={i}
                className={`flex-1 rounded-full ${i / BARS < state.scan ? "bg-accent" : "bg-line"}`}
                style={{ height: `${Math.min(100, barHeight(i))}%` }}
              />
            ))}
            {MOMENTS.map((m, i) => (
              <span
                key={i}
                className={`absolute inset-y-0 rounded border-2 ${momentLit(m, state.scan) ? "border-fern" : "border-transparent"}`}
                style={{ left: `${m.start * 100}%`, width: `${m.width * 100}%` }}
              />
            ))}
            {state.phase === 2 && <span className="absolute inset-y-0 w-0.5 bg-ink" style={{ left: `${state.scan * 100}%` }} />}
          </div>
          <div className="mt-2 flex justify-between font-mono text-xs">
            <span>0:00</span>
            {state.phase === 2 && <span>{scanTime(state.scan)}</span>}
            <span>{LENGTH_TEXT}</span>
          </div>
        </div>
      )}
      {state.phase >= 3 && (
        <div className={`absolute inset-x-0 flex items-end justify-center gap-4 ${state.explained ? "top-[12%] opacity-40" : "top-[38%]"} transition-all duration-500`}>
          {MOMENTS.map((m, i) => (
            <figure
              key={i}
              className={`overflow-hidden rounded-xl border border-line bg-line shadow-lg transition-all ease-in-out ${
                m.card === "clip" ? "h-48 w-28" : m.card === "cut" ? "h-32 w-56" : "h-28 w-28"
              }`}
              style={{ transitionDuration: `${state.phase === 4 ? 800 : 400}ms`, ...cardStyle(i, state, rect, kind) }}
            >
              {state.phase === 3 && (
                <>
                  <img {...samplePicture(m.picture)} alt="" className="h-full w-full object-cover" />
                  <figcaption className="-mt-6 px-2 text-xs font-semibold text-white">{m.label}</figcaption>
                </>
              )}
            </figure>
          ))}
        </div>
      )}
      {state.phase === 3 && state.explained && children}
    </div>
  );
}

/** The shortened landing over the projects home at start; it ends on the drop tile. */
export function ReturnLanding({ onGone }: { onGone: () => void }) {
  const { state, rect } = useLanding(
    "return",
    () => document.querySelector('[data-testid="drop-tile"]'),
    onGone,
  );
  useScreenCovered(state.phase < 4);
  return <LandingView kind="return" state={state} rect={rect} />;
}
