import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent } from "react";

import { captionLook, templateCaptionCss, wordColor } from "../../lib/captionLook";
import { cropPositionAt, trackedVideoBox, usableCropPath } from "../../lib/cropPath";
import {
  captionBounds,
  captionScale,
  captionWrapWidth,
  coverRect,
  previewScreenSize,
  shortFraming,
  type CaptionBounds,
  type FrameRect,
  type Size,
} from "../../lib/framing";
import {
  captionDisplayText,
  captionLineAt,
  captionTemplate,
  clampCaptionPosition,
  formatClock,
  timedWords,
  type CaptionPosition,
} from "../../lib/shorts";
import type { CaptionLine, GeneratedShort, ShortsConfig } from "../../bridge/shortsTypes";

/** Where playback parks when it reaches the end of the span. */
const END_MARGIN = 0.05;
/** The phone's frame around its screen, both sides together. */
const PHONE_BEZEL = 20;
/** What the list of shorts keeps beside the preview when they share a row (its width and the gap). */
const SHORTS_LIST_MIN_WIDTH = 262;

/** What the preview draws the short with: the look it was made with, or one being tried. */
export type PreviewLook = Pick<ShortsConfig, "aspectRatio" | "backgroundMode" | "backgroundColor" | "backgroundImagePath" | "videoFit">;

function rectStyle(r: FrameRect): CSSProperties {
  return { left: `${r.x * 100}%`, top: `${r.y * 100}%`, width: `${r.width * 100}%`, height: `${r.height * 100}%` };
}

const CAPTION_HINT = "Captions appear here — drag to move";

/** How far the hint moves sideways to stay on screen when the caption's spot is near an edge (it is not burned). */
function hintShift(xPercent: number, width: number, screenWidth: number): number {
  const centre = (xPercent / 100) * screenWidth;
  const half = width / 2;
  if (centre - half < 0) return half - centre;
  if (centre + half > screenWidth) return screenWidth - centre - half;
  return 0;
}

const sameBounds = (a: CaptionBounds, b: CaptionBounds) => a.xMin === b.xMin && a.xMax === b.xMax && a.yMin === b.yMin && a.yMax === b.yMax;

export interface PhonePreviewProps {
  sourceUrl: string;
  short: GeneratedShort;
  look: PreviewLook;
  backgroundImageUrl: string | null;
  /** The caption lines as edited on screen. */
  lines: CaptionLine[];
  captionStyle: string;
  captionLanguage: string;
  /** The caption's centre as chosen; drawn within the bounds that keep the caption whole on screen. */
  position: CaptionPosition;
  onMove: (position: CaptionPosition) => void;
  onMoveEnd: () => void;
  /** Where the caption's centre may go so that every line of the short stays whole inside the frame. */
  onCaptionBounds: (bounds: CaptionBounds) => void;
  /** Increases when the user asks to play the short from its start (e.g. by picking its card). */
  playRequest: number;
  /** A spot to show, in seconds into the short; a new object each time it is asked for. */
  seekRequest: { offset: number } | null;
}

/**
 * The selected short on a phone: the source video played over the short's span, in the short's
 * frame (9:16, 1:1 or 16:9) and framed as the renderer frames it, with the caption of the moment
 * drawn where the captions will be burned, at the burn's size. The caption can be dragged (or moved
 * with the arrow keys) to a new spot; it stays whole inside the frame.
 */
export function PhonePreview(props: PhonePreviewProps) {
  const { sourceUrl, short, look, lines, captionStyle, captionLanguage, position, onMove, onMoveEnd, onCaptionBounds, playRequest, seekRequest } = props;
  const videoRef = useRef<HTMLVideoElement>(null);
  const backRef = useRef<HTMLVideoElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const measureRef = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [sourceSize, setSourceSize] = useState<Size | null>(null);
  const [bounds, setBounds] = useState<CaptionBounds>(() => captionBounds());
  const [hintWidth, setHintWidth] = useState(0);
  const [room, setRoom] = useState(Number.POSITIVE_INFINITY);
  const wrapRef = useRef<HTMLDivElement>(null);

  // The width the preview may take: the card's, less the list beside it when they share a row.
  useLayoutEffect(() => {
    const card = wrapRef.current?.closest<HTMLElement>(".preview-card") ?? wrapRef.current?.parentElement;
    if (!card) return;
    const measure = () => {
      const style = getComputedStyle(card);
      const inner = card.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const beside = style.display === "flex" && style.flexDirection === "row" ? SHORTS_LIST_MIN_WIDTH : 0;
      setRoom(inner - beside - PHONE_BEZEL);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(card);
    return () => observer.disconnect();
  }, []);

  const framing = shortFraming(look, sourceSize);
  const screen = previewScreenSize(framing.frame, room);
  const scale = captionScale(screen, framing.frame);
  const spot = clampCaptionPosition(position, bounds);
  const start = short.startSec;
  const span = Math.max(short.durationSec, 0);
  const end = start + span;

  const seek = useCallback(
    (to: number) => {
      const v = videoRef.current;
      if (!v) return;
      const t = Math.min(Math.max(to, start), Math.max(end - END_MARGIN, start));
      v.currentTime = t;
      if (backRef.current) backRef.current.currentTime = t;
      setOffset(t - start);
    },
    [start, end],
  );

  // Another short: park at its start.
  useEffect(() => {
    const v = videoRef.current;
    if (!v) return;
    v.pause();
    if (v.readyState >= 1) seek(start);
    else setOffset(0);
  }, [short.id, start, seek]);

  const play = useCallback(() => {
    const v = videoRef.current;
    if (!v) return;
    if (v.currentTime >= end - END_MARGIN - 0.01 || v.currentTime < start) seek(start);
    void v.play().catch(() => setPlaying(false));
  }, [start, end, seek]);

  useEffect(() => {
    if (playRequest === 0) return;
    const v = videoRef.current;
    if (!v) return;
    if (v.readyState >= 1) {
      seek(start);
      play();
      return;
    }
    const onReady = () => {
      seek(start);
      play();
    };
    v.addEventListener("loadedmetadata", onReady, { once: true });
    return () => v.removeEventListener("loadedmetadata", onReady);
    // Only a new request plays; a change of short alone parks it (above).
  }, [playRequest]);

  useEffect(() => {
    if (seekRequest) seek(start + seekRequest.offset);
    // Only a new request seeks.
  }, [seekRequest]);

  // While playing, follow the clock every frame (captions change word by word) and stop at the end.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const tick = () => {
      const v = videoRef.current;
      if (!v) return;
      if (v.currentTime >= end - 0.01) {
        v.pause();
        seek(end - END_MARGIN);
        return;
      }
      setOffset(v.currentTime - start);
      const back = backRef.current;
      if (back && Math.abs(back.currentTime - v.currentTime) > 0.25) back.currentTime = v.currentTime;
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [playing, start, end, seek]);

  // Animation frames stop while the window is hidden; the media clock still stops the span.
  const onTimeUpdate = () => {
    const v = videoRef.current;
    if (!v || v.paused || v.currentTime < end - 0.01) return;
    v.pause();
    seek(end - END_MARGIN);
  };

  const onPlay = () => {
    setPlaying(true);
    void backRef.current?.play().catch(() => {});
  };
  const onPause = () => {
    setPlaying(false);
    backRef.current?.pause();
  };

  // Dragging: the caption keeps the spot where it was grabbed under the pointer.
  const grab = useRef<{ dx: number; dy: number } | null>(null);
  const pointerPercent = (e: PointerEvent) => {
    const rect = screenRef.current?.getBoundingClientRect();
    if (!rect || rect.width === 0 || rect.height === 0) return null;
    return { x: ((e.clientX - rect.left) / rect.width) * 100, y: ((e.clientY - rect.top) / rect.height) * 100 };
  };
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const p = pointerPercent(e);
    if (!p) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    grab.current = { dx: p.x - spot.x, dy: p.y - spot.y };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!grab.current) return;
    const p = pointerPercent(e);
    if (!p) return;
    onMove(clampCaptionPosition({ x: p.x - grab.current.dx, y: p.y - grab.current.dy }, bounds));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (!grab.current) return;
    grab.current = null;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    onMoveEnd();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? 5 : 1;
    const moves: Record<string, [number, number]> = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    onMove(clampCaptionPosition({ x: spot.x + move[0], y: spot.y + move[1] }, bounds));
    onMoveEnd();
  };

  // How far the widest and the tallest line reach from the caption's centre, measured as drawn
  // (font, size, case, wrapping), gives where the centre may go; measured again when the fonts load.
  const captionCss = templateCaptionCss(captionStyle, captionLanguage, scale);
  const wrapWidth = captionWrapWidth(framing.frame) * scale;
  const measured = lines.filter((l) => l.text.trim() !== "").map((l) => captionDisplayText(l.text, captionStyle));
  const measureKey = `${measured.join("\n")}|${captionStyle}|${captionLanguage}|${screen.width}x${screen.height}`;
  useLayoutEffect(() => {
    const measure = () => {
      const layer = measureRef.current;
      if (!layer) return;
      let halfWidth = 0;
      let halfHeight = 0;
      for (const child of Array.from(layer.children) as HTMLElement[]) {
        if (child.dataset.hint !== undefined) {
          setHintWidth(child.offsetWidth);
          continue;
        }
        halfWidth = Math.max(halfWidth, (child.offsetWidth / 2 / screen.width) * 100);
        halfHeight = Math.max(halfHeight, (child.offsetHeight / 2 / screen.height) * 100);
      }
      const next = captionBounds({ halfWidth, halfHeight });
      setBounds((held) => (sameBounds(held, next) ? held : next));
    };
    measure();
    let live = true;
    void document.fonts?.ready.then(() => live && measure());
    document.fonts?.addEventListener?.("loadingdone", measure);
    return () => {
      live = false;
      document.fonts?.removeEventListener?.("loadingdone", measure);
    };
  }, [measureKey]);
  useEffect(() => onCaptionBounds(bounds), [bounds, onCaptionBounds]);

  const line = captionLineAt(lines, offset);
  const lookOfCaption = captionLook(captionStyle);
  const template = captionTemplate(captionStyle);
  const popClass = template.placement === "centre" ? (captionStyle === "tiktok-yellow" || captionStyle === "word-pop" ? "caption-pop-big" : "caption-pop") : "";
  const backdropRect = look.videoFit === "fit" ? { x: 0, y: 0, width: 1, height: 1 } : coverRect(sourceSize ?? { width: 1920, height: 1080 }, framing.frame);
  const landscape = framing.frame.width > framing.frame.height;
  // A "track" short: the whole source, enlarged and shifted so this moment's crop window fills the
  // screen, as the file's crop does.
  const tracked = look.videoFit === "track" && framing.backdrop === "none" ? usableCropPath(short.cropPath) : null;
  const trackedBox = tracked ? trackedVideoBox(tracked, offset, 1, 1) : null;
  const videoRect: FrameRect = trackedBox
    ? { x: trackedBox.left, y: trackedBox.top, width: trackedBox.width, height: trackedBox.height }
    : framing.video;

  return (
    <div ref={wrapRef} className="phone-preview">
      <div className={landscape ? "phone phone-landscape" : "phone"} style={{ width: screen.width + PHONE_BEZEL }} data-ratio={look.aspectRatio}>
        <div className="phone-notch" aria-hidden="true" />
        <div
          ref={screenRef}
          className="phone-screen"
          style={{ width: screen.width, height: screen.height, background: framing.backdrop === "color" ? props.look.backgroundColor : "#000" }}
          data-backdrop={framing.backdrop}
        >
          {framing.backdrop === "blur" && (
            <video
              ref={backRef}
              className="phone-backdrop"
              style={rectStyle(backdropRect)}
              src={sourceUrl}
              muted
              playsInline
              preload="auto"
              aria-hidden="true"
              tabIndex={-1}
            />
          )}
          {framing.backdrop === "image" && props.backgroundImageUrl && (
            <img className="phone-backdrop-image" src={props.backgroundImageUrl} alt="" aria-hidden="true" />
          )}
          <video
            ref={videoRef}
            className={tracked ? "phone-video phone-video-tracked" : "phone-video"}
            style={rectStyle(videoRect)}
            data-crop-x={tracked ? cropPositionAt(tracked, offset).x : undefined}
            src={sourceUrl}
            playsInline
            preload="auto"
            onLoadedMetadata={(e) => {
              const v = e.currentTarget;
              if (v.videoWidth > 0 && v.videoHeight > 0) setSourceSize({ width: v.videoWidth, height: v.videoHeight });
              seek(start);
            }}
            onPlay={onPlay}
            onPause={onPause}
            onTimeUpdate={onTimeUpdate}
            aria-label={`Short #${short.clipIndex + 1} preview`}
          />
          <div ref={measureRef} className="caption-measure" aria-hidden="true">
            {measured.map((text, i) => (
              <span key={i} className="caption-text" style={{ ...captionCss, maxWidth: wrapWidth }}>
                {text}
              </span>
            ))}
            <span className="caption-hint" data-hint="">
              {CAPTION_HINT}
            </span>
          </div>
          {lines.length > 0 && (
            <div
              className="caption-overlay"
              style={{ left: `${spot.x}%`, top: `${spot.y}%`, maxWidth: wrapWidth }}
              title="Drag this caption — all lines will move here"
              role="button"
              tabIndex={0}
              aria-roledescription="movable caption"
              aria-label="Drag this caption — all lines will move here"
              onPointerDown={onPointerDown}
              onPointerMove={onPointerMove}
              onPointerUp={onPointerUp}
              onPointerCancel={onPointerUp}
              onKeyDown={onKeyDown}
              data-x={spot.x.toFixed(2)}
              data-y={spot.y.toFixed(2)}
            >
              {line ? (
                <span key={`${line.startSec}`} className={`caption-text ${popClass}`} style={captionCss}>
                  {timedWords(line, captionStyle).map((w, i) => (
                    <span key={i} style={{ color: captionStyle === "word-pop" ? lookOfCaption.fill : wordColor(lookOfCaption, w.at, offset - line.startSec) }}>
                      {i > 0 ? " " : ""}
                      {captionDisplayText(w.word, captionStyle)}
                    </span>
                  ))}
                </span>
              ) : (
                <span className="caption-hint" style={{ transform: `translateX(${hintShift(spot.x, hintWidth, screen.width)}px)` }}>
                  {CAPTION_HINT}
                </span>
              )}
            </div>
          )}
        </div>
      </div>

      <div className="player-controls" style={{ width: Math.max(screen.width + PHONE_BEZEL, 268) }}>
        <button
          type="button"
          className="player-button"
          onClick={() => (playing ? videoRef.current?.pause() : play())}
          aria-label={playing ? "Pause" : "Play"}
        >
          {playing ? "❚❚" : "▶"}
        </button>
        <input
          type="range"
          className="player-slider"
          min={0}
          max={span}
          step={0.05}
          value={Math.min(Math.max(offset, 0), span)}
          onChange={(e) => seek(start + Number(e.target.value))}
          aria-label="Position in the short"
        />
        <span className="player-time mono">
          {formatClock(offset)} / {formatClock(span)}
        </span>
      </div>
    </div>
  );
}
