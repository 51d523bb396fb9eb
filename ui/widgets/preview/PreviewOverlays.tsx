// What the preview draws over the picture: captions, the hook title, the logo, the progress
// bar and b-roll notes while it plays, and the end card after it.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { usePictureUrl } from "../../core/files";
import { captionAt, captionGroups, HOOK_S, type captionLayout, type Word } from "../timing";
import { captionLook, captionPlace, endCardText, progressThickness, type ClipPreviewProps, type PreviewStyle } from "./clipPreview";

type Layout = ReturnType<typeof captionLayout>;

const BLACK = "#111111";

type OverlaysProps = Pick<ClipPreviewProps, "width" | "words" | "title" | "startS" | "endS" | "broll"> & {
  style: PreviewStyle;
  height: number;
  tall: boolean;
  layout: Layout;
  position: number;
  highlight: string;
};


export function Overlays(p: OverlaysProps) {
  const { style, width, height, layout, position } = p;
  const hookRef = useRef<HTMLDivElement>(null);
  const [hookBox, setHookBox] = useState<{ bottom: number; height: number } | null>(null);
  const groups = useMemo(() => captionGroups(p.words, style.captions), [p.words, style.captions]);
  const hookShown = style.hook && !!p.title && position < HOOK_S;
  const hookSize = height * layout.plainText;
  const hookMiddle = style.hookPlace === "middle";
  // The hook's box is read when what places it changes, not on every frame of playing, and
  // once the page has been laid out (a resize observer's call) rather than by making it lay
  // itself out at once, which a long Keep list makes dear.
  useEffect(() => {
    const el = hookRef.current;
    const read = () => {
      const next = el ? { bottom: el.offsetTop + el.offsetHeight, height: el.offsetHeight } : null;
      setHookBox((old) => (old?.bottom === next?.bottom && old?.height === next?.height ? old : next));
    };
    if (!el || typeof ResizeObserver !== "function") return read();
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [hookShown, p.title, width, height, hookSize, style.hookPlace]);

  let captions: ReactNode = null;
  const now = style.captions !== "none" ? captionAt(groups, position, p.endS - p.startS) : null;
  if (now) {
    const look = captionLook(style.captions, height, layout.bigText, layout.plainCaptionText, layout.smallText);
    const text = (w: Word) => (look.upper ? w.text.toUpperCase() : w.text);
    const outline = look.outline ? { WebkitTextStroke: `${look.outline}px black`, paintOrder: "stroke fill" } : {};
    if (style.captions === "subtitle") {
      captions = (
        <div data-caption="subtitle" className="absolute inset-x-0 flex justify-center" style={{ bottom: height * layout.subtitleBottom }}>
          <span className="whitespace-nowrap px-2 text-white" style={{ fontSize: look.size, background: "rgb(0 0 0 / 0.62)" }}>
            {now.group.words.map(text).join(" ")}
          </span>
        </div>
      );
    } else {
      const shared = hookShown && hookBox && hookMiddle && style.captionPlace === "middle";
      const place = captionPlace(height, layout.captionY, look.size, shared ? { middle: true, bottom: hookBox.bottom, boxHeight: hookBox.height, tall: p.tall } : null);
      captions = (
        <div
          data-caption={style.captions}
          className="absolute flex flex-wrap justify-center text-center leading-tight"
          style={{ top: place.top, left: width * layout.margin, right: width * layout.margin, transform: place.maxRaisePx === null ? `translateY(-${place.raise * 100}%)` : `translateY(max(-${place.raise * 100}%, -${place.maxRaisePx}px))` }}
        >
          <span
            className={look.display ? "font-display" : "font-body font-bold"}
            style={{
              fontSize: look.size,
              color: look.box ? BLACK : "white",
              background: look.box ? p.highlight : undefined,
              padding: look.box ? "0.1em 0.35em" : undefined,
              ...outline,
            }}
          >
            {now.group.words.map((w, i) => {
              const marked = (look.mark === "upTo" && i <= now.word) || (look.mark === "current" && i === now.word);
              return (
                <span key={i} style={marked ? { color: p.highlight } : undefined}>
                  {i > 0 ? " " : ""}
                  {text(w)}
                </span>
              );
            })}
          </span>
        </div>
      );
    }
  }

  const broll = (p.broll ?? []).find((b) => position >= b.atS && position < b.endS);
  const logo = usePictureUrl(style.logo);
  const logoInset = width * layout.logoMargin;
  const [vertical, horizontal] = style.logoCorner.split("-");
  const clipLength = Math.max(0.001, p.endS - p.startS);

  return (
    <div className="pointer-events-none absolute inset-0">
      {style.progressBar && (
        <div data-overlay="progress" className="absolute left-0 top-0" style={{ height: progressThickness(height), width: `${Math.min(1, Math.max(0, position / clipLength)) * 100}%`, background: p.highlight }} />
      )}
      {broll && (
        <div data-overlay="broll" className="absolute inset-0 flex flex-col items-center justify-center gap-1 p-4 text-center text-white" style={{ background: "rgb(46 16 101 / 0.78)" }}>
          <span className="text-xs font-bold uppercase tracking-wide">B-roll</span>
          <span className="text-sm">{broll.what}</span>
        </div>
      )}
      {captions}
      {hookShown && (
        <div
          ref={hookRef}
          data-overlay="hook"
          className="absolute flex justify-center"
          style={{ left: width * layout.margin, right: width * layout.margin, top: height * (hookMiddle ? layout.hookMiddle : layout.hookTop), transform: hookMiddle ? "translateY(-50%)" : undefined }}
        >
          <span
            className="bg-white text-center font-bold leading-tight"
            style={{ color: BLACK, fontSize: hookSize, padding: `${Math.max(3, hookSize / 3)}px ${Math.max(4, hookSize / 2.5)}px`, textWrap: "balance" } as CSSProperties}
          >
            {p.title}
          </span>
        </div>
      )}
      {logo && style.logoCorner !== "off" && (
        <img
          data-overlay="logo"
          src={logo}
          alt=""
          className="absolute"
          style={{ width: width * layout.logoWidth, opacity: 0.9, [vertical === "top" ? "top" : "bottom"]: logoInset, [horizontal === "left" ? "left" : "right"]: logoInset }}
        />
      )}
    </div>
  );
}

export function EndCard(p: { style: PreviewStyle; width: number; height: number; layout: Layout }) {
  const logo = usePictureUrl(p.style.logo);
  const text = endCardText(p.style);
  return (
    <div data-overlay="end-card" className="pointer-events-none absolute inset-0" style={{ background: "rgb(0 0 0 / 0.62)" }}>
      {logo && (
        <img src={logo} alt="" className="absolute -translate-x-1/2 -translate-y-1/2" style={{ left: "50%", top: p.height * p.layout.endCardLogoY, width: p.width * p.layout.endCardLogoWidth }} />
      )}
      {text && (
        <p
          className="absolute inset-x-0 -translate-y-1/2 px-4 text-center font-bold text-white"
          style={{ top: p.height * (logo ? 0.62 : 0.5), fontSize: p.height * p.layout.plainText }}
        >
          {text}
        </p>
      )}
    </div>
  );
}
