// The suggested b-roll shots of a clip: asking the AI for them, each shot as a toggle with
// its stock picture, and the note when no stock footage can be fetched.
import { useEffect, useState } from "react";
import * as clipCommands from "../../commands/clips";
import { assetUrl } from "../../core/files";
import { useAppStores } from "../../stores/appStores";
import type { AskState } from "../../stores/clips";
import { useAsk } from "./useAsk";
import { flipShot, looksAsk, readLook, shotLine, shotName, type Look, type Shot } from "./clipEditor";
import { aiCostLabel } from "../account/credits";
import type { ClipChange } from "./editorProps";

export interface SuggestedShotsProps {
  fileHash: string;
  shots: Shot[] | null;
  /** The clip's start: each shot shows its time from it. */
  startS: number;
  shape: string;
  aiOn: boolean;
  ownKey: boolean;
  hasStockKey: boolean;
  editable: boolean;
  onEdit: (change: ClipChange) => Promise<void>;
  onSuggest: () => Promise<void>;
  /** The ask as the clip's owner keeps it. */
  asking?: AskState;
}


export function SuggestedShots(p: SuggestedShotsProps) {
  const { overlays } = useAppStores();
  const { busy: asking, failure, run: suggest } = useAsk(p.onSuggest, p.asking);
  const [looks, setLooks] = useState<Look[]>([]);
  const shots = p.shots ?? [];
  const ask = JSON.stringify(looksAsk(shots));

  useEffect(() => {
    setLooks([]);
    if (!p.hasStockKey || !shots.length) return;
    let live = true;
    clipCommands
      .brollLooks(p.fileHash, JSON.parse(ask), p.shape)
      .then((answer) => live && setLooks(answer.looks.map(readLook)))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [ask, p.fileHash, p.shape, p.hasStockKey]); // eslint-disable-line react-hooks/exhaustive-deps


  return (
    <div data-testid="suggested-shots" className="flex flex-col gap-2 pl-4 text-sm">
      <div className="flex items-center gap-3">
        <span className="font-semibold">Suggested shots</span>
        <button
          type="button"
          disabled={asking || !p.aiOn || !p.editable}
          onClick={() => void suggest()}
          className="rounded-full border border-line px-3 py-0.5 disabled:opacity-40"
        >
          {p.shots === null ? (asking ? "Asking the AI…" : "Suggest shots") : asking ? "Asking…" : "Suggest again"}
        </button>
      </div>
      {p.shots === null && (
        <p className="text-xs opacity-70">
          {p.aiOn ? `The footage is free. Tovu AI choosing what to show costs ${aiCostLabel(p.ownKey)}.` : "The footage is free. Choosing what to show needs Tovu AI."}
        </p>
      )}
      {failure && (
        <p role="alert" className="text-red-500">
          {failure}
        </p>
      )}
      {p.shots !== null && !shots.length && <p className="opacity-70">No shots for this clip.</p>}
      {shots.map((shot, i) => {
        const look = looks[i];
        const picture = assetUrl(look?.image ?? null);
        return (
          <button
            key={i}
            type="button"
            aria-pressed={shot.use === true}
            aria-label={shotName(shot)}
            title={look?.error ?? look?.credit ?? undefined}
            disabled={!p.editable}
            onClick={() => void p.onEdit((now) => ({ brollUse: flipShot(now.broll ?? [], i) }))}
            className={`flex items-center gap-3 rounded-lg border px-2 py-1.5 text-left ${shot.use ? "border-accent" : "border-line opacity-70"}`}
          >
            <span className="h-9 w-14 shrink-0 overflow-hidden rounded bg-line">{picture && <img src={picture} alt="" className="h-full w-full object-cover" />}</span>
            <span className="min-w-0 flex-1 truncate">{shotLine(shot, p.startS)}</span>
            <span className="font-mono">{shot.use ? "✓" : "+"}</span>
          </button>
        );
      })}
      {shots.length > 0 && !p.hasStockKey && (
        <p className="flex items-center gap-2 text-xs">
          Needs Tovu AI or a stock footage key.
          <button type="button" onClick={() => overlays.openSettings("ai")} className="underline">
            Set it up in Settings
          </button>
        </p>
      )}
    </div>
  );
}
