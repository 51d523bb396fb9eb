// The Set up screen's own look at the video: the preview button, its volume, and the player.
import { assetUrl } from "../../core/files";
import { timecode } from "../../core/format";
import { VolumeControl } from "../../widgets/player/VolumeControl";
import type { useSetUpVideo } from "./useSetUpVideo";

export function VideoPreview({ video: v, durationS, fileMissing }: { video: ReturnType<typeof useSetUpVideo>; durationS: number; fileMissing: boolean }) {
  const { media, failure, playing, setPlaying, timeS, reached, startWhereLeft, readyS, video, setVideoEl, volume, growing, canPreview } = v;
  return (
    <>
      <div className="flex items-center gap-3">
        <button
          type="button"
          data-testid="preview-video"
          disabled={fileMissing && !media?.proxyPath}
          onClick={() => setPlaying((p) => !p)}
          className="rounded-full border border-line px-4 py-2 text-sm disabled:opacity-40"
        >
          {playing ? `Hide the video · ${timecode(timeS)} / ${timecode(durationS)}` : "Preview the video"}
        </button>
        {playing && <VolumeControl volume={volume.volume} muted={volume.muted} onVolume={volume.setVolume} onMute={() => volume.setMuted(!volume.muted)} />}
      </div>
      {playing && (
        <div className="relative">
          <video
            ref={(el) => {
              video.current = el;
              setVideoEl(el);
            }}
            data-testid="setup-video"
            data-growing={growing ? "true" : "false"}
            src={media?.proxyPath ? assetUrl(media.proxyPath) : undefined}
            playsInline
            onLoadedMetadata={startWhereLeft}
            onTimeUpdate={(e) => reached(e.currentTarget)}
            onEnded={() => setPlaying(false)}
            className="w-full rounded-lg bg-black"
          />
          {!canPreview || (growing && readyS <= 0) ? (
            <p data-testid="preview-wait" className="absolute bottom-2 left-3 text-sm text-white">
              {failure ? `The preview could not be made. ${failure}` : "Getting the video ready…"}
            </p>
          ) : null}
        </div>
      )}
    </>
  );
}
