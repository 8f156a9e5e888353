// A "track" short's crop path as the phone preview plays it: the same window, at the same moment,
// as FFmpeg's crop in the file. No I/O.
import type { CropPath } from "../bridge/shortsTypes";

/** The back end draws at most this many points; a longer stored path is not drawn there either. */
export const MAX_CROP_PATH_POINTS = 600;

/**
 * The path when the renderer would draw it (sizes positive, the window inside the source, 1 to
 * MAX_CROP_PATH_POINTS finite points with times from 0 up never going back); null otherwise, and
 * the short then shows a centre crop, as its file does.
 */
export function usableCropPath(path: CropPath | null | undefined): CropPath | null {
  if (!path || !Array.isArray(path.points)) return null;
  const { sourceWidth, sourceHeight, cropWidth, cropHeight, points } = path;
  const positive = [sourceWidth, sourceHeight, cropWidth, cropHeight].every((v) => Number.isInteger(v) && v > 0);
  if (!positive || cropWidth > sourceWidth || cropHeight > sourceHeight) return null;
  if (points.length === 0 || points.length > MAX_CROP_PATH_POINTS) return null;
  let last = 0;
  for (const p of points) {
    if (![p.t, p.x, p.y].every(Number.isFinite) || p.t < last) return null;
    last = p.t;
  }
  return path;
}

/**
 * The window's top-left corner `t` seconds into the short: the first point before it, the last
 * after it, straight lines between, and at a cut (two points at one time) the later point from
 * that time on — the sum of per-segment ramps FFmpeg's crop expression evaluates.
 */
export function cropPositionAt(path: CropPath, t: number): { x: number; y: number } {
  const first = path.points[0];
  if (!first) return { x: 0, y: 0 };
  let x = first.x;
  let y = first.y;
  for (let i = 1; i < path.points.length; i++) {
    const a = path.points[i - 1]!;
    const b = path.points[i]!;
    const length = b.t - a.t;
    const f = length > 0 ? Math.min(Math.max((t - a.t) / length, 0), 1) : t >= a.t ? 1 : 0;
    x += (b.x - a.x) * f;
    y += (b.y - a.y) * f;
  }
  // As FFmpeg's crop places it: rounded to a whole pixel, kept inside the frame, then down to an
  // even pixel (4:2:0 chroma).
  const place = (v: number, range: number) => {
    const inside = Math.min(Math.max(Math.round(v), 0), range);
    return inside - (inside % 2);
  };
  return { x: place(x, path.sourceWidth - path.cropWidth), y: place(y, path.sourceHeight - path.cropHeight) };
}

export interface VideoBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where the whole source frame goes on a screen of `screenWidth` × `screenHeight` so that the
 * crop window at `t` fills the screen exactly, in the screen's pixels.
 */
export function trackedVideoBox(path: CropPath, t: number, screenWidth: number, screenHeight: number): VideoBox {
  const sx = screenWidth / path.cropWidth;
  const sy = screenHeight / path.cropHeight;
  const at = cropPositionAt(path, t);
  return { left: -at.x * sx, top: -at.y * sy, width: path.sourceWidth * sx, height: path.sourceHeight * sy };
}
