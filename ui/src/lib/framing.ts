// How a short's frame is built, as numbers the preview can draw: the output size of each ratio,
// where the renderer puts the video in it, what fills the rest, and how big the captions are. It
// follows the renderer's filter chains (scale, crop, pad, overlay), so the phone shows the file.
// No I/O and no DOM: sizes in, rectangles out.
import type { ShortsConfig } from "../bridge/shortsTypes";

export interface Size {
  width: number;
  height: number;
}

/** A rectangle in fractions of the frame: 0–1 inside it; a cropped video reaches past the edges. */
export interface FrameRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The renderer's output size: "16:9" 1920×1080, "1:1" 1080×1080, anything else 1080×1920. */
export function outputFrame(aspectRatio: string): Size {
  if (aspectRatio === "16:9") return { width: 1920, height: 1080 };
  if (aspectRatio === "1:1") return { width: 1080, height: 1080 };
  return { width: 1080, height: 1920 };
}

/**
 * The preview screen's size in CSS pixels: 248 wide for 9:16 (the phone of the Studio), 330 for
 * a square and 440 for a landscape frame, so the three stay about as large on the page; narrower
 * when only `maxWidth` pixels are free (never below 120).
 */
export function previewScreenSize(frame: Size, maxWidth = Number.POSITIVE_INFINITY): Size {
  const natural = frame.height > frame.width ? 248 : frame.height === frame.width ? 330 : 440;
  const room = Number.isFinite(maxWidth) ? Math.max(120, Math.floor(maxWidth)) : natural;
  const width = Math.min(natural, room);
  return { width, height: (width * frame.height) / frame.width };
}

/** What fills the frame around the video. */
export type Backdrop = "blur" | "color" | "image" | "none";

export interface ShortFraming {
  frame: Size;
  backdrop: Backdrop;
  /** Where the video is drawn. */
  video: FrameRect;
}

/** Where a crop keeps the picture: the centre of the part shown, in fractions of the source (0.5 = middle). */
export interface CropCentre {
  x: number;
  y: number;
}

const MIDDLE: CropCentre = { x: 0.5, y: 0.5 };

function usable(size: Size | null): size is Size {
  return size !== null && size.width > 0 && size.height > 0 && Number.isFinite(size.width) && Number.isFinite(size.height);
}

/** Until the video's own size is known it is taken as 16:9, the usual long video. */
const ASSUMED_SOURCE: Size = { width: 1920, height: 1080 };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The source scaled to cover the frame and cropped to it ("scale=W:H:force_original_aspect_ratio=
 * increase,crop=W:H"): the crop is centred on `centre` of the source, kept inside the picture.
 * A 16:9 source in a 9:16 frame is 3.16 frames wide, shown from x = −1.08 with the centre middle.
 */
export function coverRect(source: Size, frame: Size, centre: CropCentre = MIDDLE): FrameRect {
  const scale = Math.max(frame.width / source.width, frame.height / source.height);
  const width = (source.width * scale) / frame.width;
  const height = (source.height * scale) / frame.height;
  const x = clamp(0.5 - centre.x * width, 1 - width, 0);
  const y = clamp(0.5 - centre.y * height, 1 - height, 0);
  return { x, y, width, height };
}

/** The source scaled to fit inside the frame and centred ("…decrease" then "pad", the colour background). */
export function containRect(source: Size, frame: Size): FrameRect {
  const scale = Math.min(frame.width / source.width, frame.height / source.height);
  const width = (source.width * scale) / frame.width;
  const height = (source.height * scale) / frame.height;
  return { x: (1 - width) / 2, y: (1 - height) / 2, width, height };
}

/**
 * The source scaled to the frame's width and centred ("scale=W:-2", then "overlay=(W-w)/2:(H-h)/2"),
 * as the blur, fit and picture backgrounds place it: a portrait source in a landscape frame is
 * taller than the frame and shows its middle.
 */
export function fullWidthRect(source: Size, frame: Size): FrameRect {
  const height = (frame.width * source.height) / source.width / frame.height;
  return { x: 0, y: (1 - height) / 2, width: 1, height };
}

/**
 * The frame of a short made with `config` from a video of `source` size (null: not known yet),
 * in the renderer's order: a picture background wins (video full width over it), then "cover"
 * and "track" crop to fill (around `centre`), then a colour background pads, else a blurred copy fills the
 * frame behind the full-width video.
 */
export function shortFraming(
  config: Pick<ShortsConfig, "aspectRatio" | "backgroundMode" | "backgroundImagePath" | "videoFit">,
  source: Size | null,
  centre: CropCentre = MIDDLE,
): ShortFraming {
  const frame = outputFrame(config.aspectRatio);
  const picture = usable(source) ? source : ASSUMED_SOURCE;
  if (config.backgroundMode === "image" && config.backgroundImagePath) {
    return { frame, backdrop: "image", video: fullWidthRect(picture, frame) };
  }
  // "track" crops like "cover"; the preview then moves the crop along the short's path.
  if (config.videoFit === "cover" || config.videoFit === "track") {
    return { frame, backdrop: "none", video: coverRect(picture, frame, centre) };
  }
  if (config.backgroundMode === "color") return { frame, backdrop: "color", video: containRect(picture, frame) };
  return { frame, backdrop: "blur", video: fullWidthRect(picture, frame) };
}

/** CSS pixels per subtitle unit: the subtitle file is laid out on the output frame, so a 441 px high 9:16 screen shows 441 / 1920. */
export function captionScale(screen: Size, frame: Size): number {
  return screen.height / frame.height;
}

/** Widest a caption line gets before it wraps, in frame units: the width less the subtitle style's 40-unit margins. */
export function captionWrapWidth(frame: Size): number {
  return frame.width - 80;
}

/** How far a caption reaches from its centre, in percent of the frame: half its width and half its height. */
export interface CaptionReach {
  halfWidth: number;
  halfHeight: number;
}

export interface CaptionBounds {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
}

/**
 * Where a caption's centre may go, in percent of the frame: 8–92 across and 6–94 down, narrowed so
 * that a caption reaching `reach` stays whole inside the frame. A caption wider (or taller) than
 * the frame has the middle only. Reach 20 % across gives 20–80.
 */
export function captionBounds(reach: CaptionReach = { halfWidth: 0, halfHeight: 0 }): CaptionBounds {
  const span = (edge: number, half: number): [number, number] => {
    const lo = Math.max(edge, Number.isFinite(half) ? half : 0);
    return lo > 50 ? [50, 50] : [lo, 100 - lo];
  };
  const [xMin, xMax] = span(8, reach.halfWidth);
  const [yMin, yMax] = span(6, reach.halfHeight);
  return { xMin, xMax, yMin, yMax };
}

/**
 * A short's look in a few words, as the Studio names it: the ratio and what fills the frame.
 * "9:16 · Blur fill", "1:1 · Solid color #0f0f14", "16:9 · Image bg.png", "9:16 · Full screen".
 * Two looks that read the same render the same frame.
 */
export function describeLook(
  look: Pick<ShortsConfig, "aspectRatio" | "backgroundMode" | "backgroundColor" | "backgroundImagePath" | "videoFit">,
): string {
  const ratio = look.aspectRatio === "16:9" || look.aspectRatio === "1:1" ? look.aspectRatio : "9:16";
  const { backdrop } = shortFraming(look, null);
  const fill =
    backdrop === "image"
      ? `Image ${(look.backgroundImagePath ?? "").split(/[\\/]/).pop()}`
      : backdrop === "none"
        ? "Full screen"
        : backdrop === "color"
          ? `Solid color ${look.backgroundColor}`
          : look.videoFit === "fit"
            ? "Blur fit"
            : "Blur fill";
  return `${ratio} · ${fill}`;
}
