// The short tour of what changed since the version the user last saw: a cover listing the
// changes, then one page each.
import { useState } from "react";
import { useShortcuts } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import type { Release } from "../../stores/releaseNotes";

const CLOSING_MS = 200;
const two = (n: number) => String(n).padStart(2, "0");

export function WhatsNew({ release, onClose }: { release: Release; onClose: () => void }) {
  const [page, setPage] = useState(0);
  const [forward, setForward] = useState(true);
  const [closing, setClosing] = useState(false);
  const count = release.items.length;
  const last = page === count;
  const close = () => {
    if (closing) return;
    setClosing(true);
    setTimeout(onClose, motionMs(CLOSING_MS));
  };
  const go = (to: number) => {
    setForward(to > page);
    setPage(to);
  };
  const next = () => (last ? close() : go(page + 1));
  const back = () => page > 0 && go(page - 1);
  useShortcuts(
    "What's new",
    [
      { key: "escape", does: "close", run: close },
      { key: "arrowright", does: "next", run: next },
      { key: "arrowleft", does: "back", run: back },
    ],
    true,
  );
  const item = page > 0 ? release.items[page - 1] : null;
  const title = `What's new in ${release.version}`;
  return (
    <div
      className={`fixed inset-0 z-50 flex items-center justify-center bg-black/40 transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onMouseDown={(e) => e.target === e.currentTarget && close()}
    >
      <div role="dialog" aria-modal="true" aria-label={title} className="flex max-h-[92vh] min-h-[34rem] w-[46rem] flex-col overflow-hidden rounded-2xl bg-ground font-body text-ink shadow-xl">
        <header className="flex items-center justify-between px-7 pt-6 text-sm">
          <span data-testid="whats-new-top" className="font-semibold">
            {title}
            {item ? ` · ${page} of ${count}` : ""}
          </span>
          {!last && (
            <button type="button" onClick={close} className="underline">
              Skip
            </button>
          )}
        </header>
        <div
          key={page}
          className="grid flex-1 grid-cols-[1fr_16rem] gap-6 overflow-y-auto px-7 py-5"
          style={{ animation: `${forward ? "tovu-in-right" : "tovu-in-left"} ${motionMs(250)}ms ease-out` }}
        >
          {item ? (
            <div>
              <h2 className="font-display text-4xl uppercase leading-tight">{item.heading}</h2>
              <p className="mt-4 text-base">{item.body}</p>
              {last && <p className="mt-6 text-sm opacity-70">{release.outro}</p>}
            </div>
          ) : (
            <div>
              <h2 className="font-display text-4xl uppercase leading-tight">{release.title}</h2>
              <p className="mt-3">{release.intro}</p>
              <ol className="mt-5 space-y-1">
                {release.items.map((it, i) => (
                  <li key={i}>
                    <button type="button" onClick={() => go(i + 1)} className="flex gap-3 text-left hover:text-accent">
                      <span className="font-mono text-sm text-accent">{two(i + 1)}</span>
                      <span>{it.heading}</span>
                    </button>
                  </li>
                ))}
              </ol>
              {last && <p className="mt-6 text-sm opacity-70">{release.outro}</p>}
            </div>
          )}
          <Picture art={item ? item.art : "cover"} page={page} version={release.version} />
        </div>
        <footer className="flex items-center gap-4 border-t border-line px-7 py-4">
          <span className="flex gap-2">
            {Array.from({ length: count + 1 }, (_, i) => (
              <button
                key={i}
                type="button"
                aria-label={i === 0 ? "The start" : `Change ${i}: ${release.items[i - 1].heading}`}
                aria-current={i === page ? "step" : undefined}
                onClick={() => go(i)}
                className={`h-2.5 w-2.5 rounded-full ${i === page ? "bg-accent" : "bg-line"}`}
              />
            ))}
          </span>
          <span className="ml-auto flex gap-2">
            {page > 0 && (
              <button type="button" onClick={back} className="rounded-full border border-line px-5 py-2">
                Back
              </button>
            )}
            <button type="button" onClick={next} className="rounded-full bg-accent px-5 py-2 font-semibold text-ground">
              {last ? "Got it" : page === 0 ? "Show me" : "Next"}
            </button>
          </span>
        </footer>
      </div>
    </div>
  );
}

/** A small moving sketch of the change, or the page's number when it has none. */
function Picture({ art, page, version }: { art: string | undefined; page: number; version: string }) {
  if (art === "cover") {
    return (
      <div className="relative self-center">
        {[0, 1, 2].map((i) => (
          <span
            key={i}
            className="absolute h-40 w-24 rounded-xl border border-line bg-line shadow"
            style={{ left: i * 56, top: i % 2 ? 16 : 0, transform: `rotate(${(i - 1) * 6}deg)` }}
          />
        ))}
        <p className="relative mt-48 text-center font-display text-xl uppercase">what's new here</p>
        <p className="relative text-center text-sm opacity-70">Tovu {version}</p>
      </div>
    );
  }
  if (!art) {
    return <p className="self-center text-center font-display text-[8rem] leading-none text-accent opacity-30">{two(page)}</p>;
  }
  return (
    <div data-art={art} className="flex h-56 items-end justify-center gap-2 self-center rounded-xl border border-line p-4">
      {Array.from({ length: 6 }, (_, i) => (
        <span
          key={i}
          className="w-6 animate-pulse rounded bg-accent opacity-60"
          style={{ height: `${30 + ((i * 37 + art.length * 11) % 60)}%`, animationDelay: `${i * 120}ms` }}
        />
      ))}
    </div>
  );
}
