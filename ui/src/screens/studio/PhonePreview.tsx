import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";

import { captionLook, templateCaptionCss, wordColor } from "../../lib/captionLook";
import { cropPositionAt, trackedVideoBox, usableCropPath } from "../../lib/cropPath";
import {
  captionDisplayText,
  captionLineAt,
  captionTemplate,
  clampCaptionPosition,
  formatClock,
  timedWords,
  type CaptionPosition,
  type PreviewLayout,
} from "../../lib/shorts";
import type { CaptionLine, GeneratedShort } from "../../bridge/shortsTypes";

/** Phone screen size in CSS pixels: 248 wide at 9:16. */
const SCREEN_WIDTH = 248;
const SCREEN_HEIGHT = (SCREEN_WIDTH * 16) / 9;
/** CSS pixels per subtitle unit: a 9:16 short's captions are laid out on a 1920-unit-high frame. */
const CAPTION_SCALE = SCREEN_HEIGHT / 1920;
/** Where playback parks when it reaches the end of the span. */
const END_MARGIN = 0.05;

export interface PhonePreviewProps {
  sourceUrl: string;
  short: GeneratedShort;
  layout: PreviewLayout;
  backgroundColor: string;
  backgroundImageUrl: string | null;
  /** The caption lines as edited on screen. */
  lines: CaptionLine[];
  captionStyle: string;
  captionLanguage: string;
  position: CaptionPosition;
  onMove: (position: CaptionPosition) => void;
  onMoveEnd: () => void;
  /** Increases when the user asks to play the short from its start (e.g. by picking its card). */
  playRequest: number;
  /** A spot to show, in seconds into the short; a new object each time it is asked for. */
  seekRequest: { offset: number } | null;
}

/**
 * The selected short on a phone: the source video played over the short's span, framed as the
 * renderer frames it, with the caption of the moment drawn where the captions will be burned.
 * The caption can be dragged (or moved with the arrow keys) to a new spot.
 */
export function PhonePreview(props: PhonePreviewProps) {
  const { sourceUrl, short, layout, lines, captionStyle, captionLanguage, position, onMove, onMoveEnd, playRequest, seekRequest } = props;
  const videoRef = useRef<HTMLVideoElement>(null);
  const backRef = useRef<HTMLVideoElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(0);
  const [playing, setPlaying] = useState(false);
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
    grab.current = { dx: p.x - position.x, dy: p.y - position.y };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!grab.current) return;
    const p = pointerPercent(e);
    if (!p) return;
    onMove(clampCaptionPosition({ x: p.x - grab.current.dx, y: p.y - grab.current.dy }));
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
    onMove(clampCaptionPosition({ x: position.x + move[0], y: position.y + move[1] }));
    onMoveEnd();
  };

  // A "track" short: the whole frame, enlarged and shifted so the crop window of this moment fills
  // the screen, as the file's crop does.
  const tracked = layout.cover ? usableCropPath(short.cropPath) : null;
  const trackedBox = tracked ? trackedVideoBox(tracked, offset, SCREEN_WIDTH, SCREEN_HEIGHT) : null;

  const line = captionLineAt(lines, offset);
  const look = captionLook(captionStyle);
  const template = captionTemplate(captionStyle);
  const popClass = template.placement === "centre" ? (captionStyle === "tiktok-yellow" || captionStyle === "word-pop" ? "caption-pop-big" : "caption-pop") : "";

  return (
    <div className="phone-preview">
      <div className="phone" style={{ width: SCREEN_WIDTH + 20 }}>
        <div className="phone-notch" aria-hidden="true" />
        <div
          ref={screenRef}
          className="phone-screen"
          style={{ width: SCREEN_WIDTH, height: SCREEN_HEIGHT, background: layout.background === "color" ? props.backgroundColor : "#000" }}
        >
          {layout.background === "blur" && (
            <video ref={backRef} className="phone-backdrop" src={sourceUrl} muted playsInline preload="auto" aria-hidden="true" tabIndex={-1} />
          )}
          {layout.background === "image" && props.backgroundImageUrl && (
            <img className="phone-backdrop-image" src={props.backgroundImageUrl} alt="" aria-hidden="true" />
          )}
          <video
            ref={videoRef}
            className={trackedBox ? "phone-video phone-video-tracked" : layout.cover ? "phone-video phone-video-cover" : "phone-video"}
            style={trackedBox ? { left: trackedBox.left, top: trackedBox.top, width: trackedBox.width, height: trackedBox.height } : undefined}
            data-crop-x={tracked ? cropPositionAt(tracked, offset).x : undefined}
            src={sourceUrl}
            playsInline
            preload="auto"
            onLoadedMetadata={() => seek(start)}
            onPlay={onPlay}
            onPause={onPause}
            onTimeUpdate={onTimeUpdate}
            aria-label={`Short #${short.clipIndex + 1} preview`}
          />
          {lines.length > 0 && (
            <div
              className="caption-overlay"
              style={{ left: `${position.x}%`, top: `${position.y}%` }}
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
              data-x={position.x.toFixed(2)}
              data-y={position.y.toFixed(2)}
            >
              {line ? (
                <span key={`${line.startSec}`} className={`caption-text ${popClass}`} style={templateCaptionCss(captionStyle, captionLanguage, CAPTION_SCALE)}>
                  {timedWords(line, captionStyle).map((w, i) => (
                    <span key={i} style={{ color: captionStyle === "word-pop" ? look.fill : wordColor(look, w.at, offset - line.startSec) }}>
                      {i > 0 ? " " : ""}
                      {captionDisplayText(w.word, captionStyle)}
                    </span>
                  ))}
                </span>
              ) : (
                <span className="caption-hint">Captions appear here — drag to move</span>
              )}
            </div>
          )}
        </div>
      </div>

      <div className="player-controls">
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
