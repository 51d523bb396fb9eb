// A mute button and a volume slider for the preview players.
import { useRef } from "react";
import { pressedFraction } from "./player";

export function VolumeIcon({ level }: { level: number }) {
  const waves = level <= 0 ? 0 : level <= 0.5 ? 1 : 2;
  return (
    <svg viewBox="0 0 24 24" className="h-4 w-4" aria-hidden="true" data-waves={waves}>
      <path d="M3 9h4l5-4v14l-5-4H3z" fill="currentColor" />
      {waves === 0 && <path d="M16 9l5 6M21 9l-5 6" stroke="currentColor" strokeWidth="2" />}
      {waves >= 1 && <path d="M15 9.5a3.5 3.5 0 0 1 0 5" stroke="currentColor" strokeWidth="2" fill="none" />}
      {waves >= 2 && <path d="M17.5 7a7 7 0 0 1 0 10" stroke="currentColor" strokeWidth="2" fill="none" />}
    </svg>
  );
}

export interface VolumeControlProps {
  volume: number;
  muted: boolean;
  disabled?: boolean;
  onVolume: (v: number) => void;
  onMute: () => void;
}

export function VolumeControl({ volume, muted, disabled = false, onVolume, onMute }: VolumeControlProps) {
  const track = useRef<HTMLDivElement>(null);
  const level = muted ? 0 : volume;
  const at = (clientX: number) => {
    const box = track.current?.getBoundingClientRect();
    onVolume(pressedFraction(clientX, box?.left ?? 0, box?.width ?? 0));
  };
  return (
    <div className="flex items-center gap-2" data-widget="volume">
      <button type="button" aria-label={muted ? "Unmute" : "Mute"} aria-pressed={muted} disabled={disabled} onClick={onMute} className="rounded-full p-1">
        <VolumeIcon level={level} />
      </button>
      <div
        ref={track}
        role="slider"
        aria-label="Volume"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(level * 100)}
        tabIndex={-1}
        className="relative h-1.5 w-20 cursor-pointer rounded bg-line"
        onPointerDown={(e) => {
          if (disabled) return;
          at(e.clientX);
          const move = (m: PointerEvent) => at(m.clientX);
          const up = () => {
            window.removeEventListener("pointermove", move);
            window.removeEventListener("pointerup", up);
          };
          window.addEventListener("pointermove", move);
          window.addEventListener("pointerup", up);
        }}
      >
        <span className="absolute inset-y-0 left-0 rounded bg-accent" style={{ width: `${level * 100}%` }} />
      </div>
    </div>
  );
}
