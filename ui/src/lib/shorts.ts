// Choices, texts and small rules of the Shorts Studio. No I/O: everything here is a value or a
// pure function, so the screen and its tests share one definition.
import type {
  AspectRatio,
  BackgroundMode,
  CaptionLanguageId,
  CaptionLine,
  CaptionStyleId,
  GeneratedShort,
  ShortsConfig,
  VideoFit,
} from "../bridge/shortsTypes";
import { captionBounds, type CaptionBounds } from "./framing";

/** The settings a Studio starts with. `maxClips` 0 asks for every window of the video. */
export const DEFAULT_SHORTS_CONFIG: ShortsConfig = {
  aspectRatio: "9:16",
  backgroundMode: "blur",
  backgroundColor: "#0f0f14",
  backgroundImagePath: null,
  clipDurationSec: 30,
  captionStyle: "bold-center",
  maxClips: 0,
  autoCaptions: true,
  videoFit: "fill",
  captionLanguage: "english",
  captionPosX: null,
  captionPosY: null,
};

export const ASPECT_RATIOS: readonly AspectRatio[] = ["9:16", "1:1", "16:9"];

export const BACKGROUND_MODES: readonly { id: BackgroundMode; label: string }[] = [
  { id: "blur", label: "Blur" },
  { id: "color", label: "Solid color" },
  { id: "image", label: "Import image" },
];

export const CLIP_LENGTHS: readonly number[] = [30, 45, 60];

export const VIDEO_FITS: readonly { id: VideoFit; label: string; description: string }[] = [
  { id: "fill", label: "Blur fill", description: "Video keeps proportions, blur fills the gaps" },
  { id: "cover", label: "Full screen", description: "Fills the whole phone screen, no bars, no stretch" },
  { id: "track", label: "Follow speaker", description: "Keeps the speaker's face in frame, like a camera operator" },
];

export interface CaptionTemplate {
  id: CaptionStyleId;
  label: string;
  /** What the tile shows, already in the case the burned caption uses. */
  sample: string;
  /** "bottom" templates sit near the lower edge; the others in the middle of the frame. */
  placement: "centre" | "bottom";
  /** Drawn on a dark box behind the words. */
  bar: boolean;
}

export const CAPTION_TEMPLATES: readonly CaptionTemplate[] = [
  { id: "bold-center", label: "Bold Center", sample: "SPOKEN WORDS", placement: "centre", bar: false },
  { id: "tiktok-yellow", label: "TikTok Yellow", sample: "SPOKEN WORDS", placement: "centre", bar: false },
  { id: "outline-pop", label: "Outline Pop", sample: "SPOKEN WORDS", placement: "centre", bar: false },
  { id: "neon-glow", label: "Neon Glow", sample: "Spoken words", placement: "centre", bar: false },
  { id: "word-pop", label: "Word Pop", sample: "WORD", placement: "centre", bar: false },
  { id: "karaoke", label: "Karaoke", sample: "Spoken words", placement: "bottom", bar: false },
  { id: "capcut-box", label: "CapCut Box", sample: "SPOKEN WORDS", placement: "centre", bar: true },
  { id: "minimal-bottom", label: "Minimal", sample: "spoken words here", placement: "bottom", bar: false },
  { id: "subtitle-bar", label: "Subtitle Bar", sample: "Spoken words", placement: "bottom", bar: true },
];

export function captionTemplate(style: string): CaptionTemplate {
  // An unknown identifier renders like "bold-center", as the subtitle writer does.
  return CAPTION_TEMPLATES.find((t) => t.id === style) ?? (CAPTION_TEMPLATES[0] as CaptionTemplate);
}

export interface CaptionLanguage {
  id: CaptionLanguageId;
  chip: string;
  label: string;
  hint: string | null;
}

export const CAPTION_LANGUAGES: readonly CaptionLanguage[] = [
  { id: "english", chip: "EN", label: "English", hint: null },
  { id: "urdu", chip: "UR", label: "Urdu", hint: "Urdu script · needs internet if speech is English" },
  { id: "hindi", chip: "HI", label: "Hindi", hint: "Devanagari script · needs internet if speech is English" },
  { id: "roman-urdu", chip: "UR-R", label: "Roman Urdu", hint: "Roman Urdu · needs internet to translate" },
  { id: "roman-hindi", chip: "HI-R", label: "Roman Hindi", hint: "Roman Hindi · needs internet to translate" },
];

export function captionLanguage(id: string): CaptionLanguage {
  return CAPTION_LANGUAGES.find((l) => l.id === id) ?? (CAPTION_LANGUAGES[0] as CaptionLanguage);
}

/** A language chip's tooltip: "{label} — {hint}", or the label alone. */
export function languageTooltip(language: CaptionLanguage): string {
  return language.hint ? `${language.label} — ${language.hint}` : language.label;
}

/** Templates whose captions keep the spoken case and sit at the bottom by default. */
const CASE_KEEPING_TEMPLATES = new Set<string>(["minimal-bottom", "subtitle-bar", "karaoke"]);

export function keepsCase(style: string): boolean {
  return CASE_KEEPING_TEMPLATES.has(style);
}

/** A caption as the burned short shows it: upper case except in the case-keeping templates. */
export function captionDisplayText(text: string, style: string): string {
  return keepsCase(style) ? text : text.toUpperCase();
}

/**
 * The font the subtitle writer names for a style and language, so previews use the same
 * family: Hindi "Nirmala UI", Urdu "Urdu Typesetting", otherwise "Arial" for the box, bar and
 * minimal styles and "Impact" for the rest.
 */
export function captionFont(style: string, language: string): string {
  if (language === "hindi") return "Nirmala UI";
  if (language === "urdu") return "Urdu Typesetting";
  if (style === "capcut-box" || style === "subtitle-bar" || style === "minimal-bottom") return "Arial";
  return "Impact";
}

/** The font of the text a user puts on top of a short. */
export const OVERLAY_TEXT_FONT = "Arial";

/**
 * A short's score badge: "🔥 Hot" from 85, "Good" from 70, else "OK", then the rounded score.
 * The label follows the score itself, so 69.6 is "OK · 70".
 */
export function scoreBadge(hotScore: number): string {
  const label = hotScore >= 85 ? "🔥 Hot" : hotScore >= 70 ? "Good" : "OK";
  return `${label} · ${Math.round(hotScore)}`;
}

export type ScoreTier = "hot" | "good" | "ok";

export function scoreTier(hotScore: number): ScoreTier {
  return hotScore >= 85 ? "hot" : hotScore >= 70 ? "good" : "ok";
}

/** "{rounded length}s · {start}s–{end}s", times without decimals: 29.6, 30.2–59.8 → "30s · 30s–60s". */
export function shortSpanText(short: Pick<GeneratedShort, "durationSec" | "startSec" | "endSec">): string {
  return `${Math.round(short.durationSec)}s · ${short.startSec.toFixed(0)}s–${short.endSec.toFixed(0)}s`;
}

/** Seconds as minutes and two-digit seconds, cut to whole seconds: 65.9 → "1:05", 3 → "0:03". */
export function formatClock(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/**
 * The caption shown `offset` seconds into a short: the first line whose span holds it (start
 * inclusive, end exclusive) and whose text is not blank; null between lines.
 */
export function captionLineAt(lines: readonly CaptionLine[], offset: number): CaptionLine | null {
  return lines.find((l) => l.startSec <= offset && offset < l.endSec && l.text.trim() !== "") ?? null;
}

/** The lines worth sending back: those whose text is not blank, unchanged otherwise. */
export function nonBlankLines(lines: readonly CaptionLine[]): CaptionLine[] {
  return lines.filter((l) => l.text.trim() !== "");
}

export interface CaptionPosition {
  /** Centre of the caption in percent of the frame's width and height. */
  x: number;
  y: number;
}

/**
 * Where a dragged caption may go: 8–92 % across, 6–94 % down, or the narrower `bounds` within which
 * a caption of its size stays whole inside the frame (see captionBounds).
 */
export function clampCaptionPosition(position: CaptionPosition, bounds: CaptionBounds = captionBounds()): CaptionPosition {
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : (lo + hi) / 2));
  return { x: clamp(position.x, bounds.xMin, bounds.xMax), y: clamp(position.y, bounds.yMin, bounds.yMax) };
}

/** Where a template puts captions when no position was chosen: (50, 88) for the bottom ones, else the centre. */
export function defaultCaptionPosition(style: string): CaptionPosition {
  return captionTemplate(style).placement === "bottom" ? { x: 50, y: 88 } : { x: 50, y: 50 };
}

/** A short's caption spot: the one it was rendered with when both coordinates exist, else its template's default. */
export function initialCaptionPosition(short: Pick<GeneratedShort, "renderConfig">, style: string): CaptionPosition {
  const config = short.renderConfig;
  if (config && config.captionPosX !== null && config.captionPosY !== null) {
    return { x: config.captionPosX, y: config.captionPosY };
  }
  return defaultCaptionPosition(style);
}

/**
 * A media URL with a version counter, so the page loads an edited file again instead of its
 * cached copy. The asset endpoint's URLs already carry a query (the path), so the counter then
 * joins it with "&" — a second "?v=" would become part of the path.
 */
export function versionedUrl(url: string, version: number): string {
  if (url === "") return url;
  return `${url}${url.includes("?") ? "&" : "?"}v=${version}`;
}

/** Shorts in generation order. */
export function sortByClipIndex(shorts: readonly GeneratedShort[]): GeneratedShort[] {
  return [...shorts].sort((a, b) => a.clipIndex - b.clipIndex);
}

/** `list` with `incoming` merged in: a short with the same id is replaced, new ones are added, sorted by clip index. */
export function mergeShorts(list: readonly GeneratedShort[], incoming: readonly GeneratedShort[]): GeneratedShort[] {
  const byId = new Map(list.map((s) => [s.id, s]));
  for (const s of incoming) byId.set(s.id, s);
  return sortByClipIndex([...byId.values()]);
}

/**
 * The shorts the Studio lists for a video: while a generation of it runs, that run's shorts as
 * they arrive (the catalog still holds the run before until the new shorts replace them);
 * otherwise the catalog.
 */
export function shortsOnScreen(
  catalog: readonly GeneratedShort[],
  job: { phase: string; shorts: readonly GeneratedShort[] } | null,
): GeneratedShort[] {
  return sortByClipIndex(job?.phase === "generating" ? job.shorts : catalog);
}

/** `list` with the short of the same id replaced by `short` (unchanged when it is not there). */
export function replaceShort(list: readonly GeneratedShort[], short: GeneratedShort): GeneratedShort[] {
  return list.map((s) => (s.id === short.id ? short : s));
}

export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export interface TimedWord {
  word: string;
  /** Seconds after the caption's start at which the word takes its spoken colour. */
  at: number;
}

/**
 * When each word of a caption changes colour in the burned short, following the subtitle
 * writer's karaoke timing: the caption gets round(max(length, 0.12 s) · 100) centiseconds.
 * "karaoke" gives every word the same share (at least 8 cs); the other k-timed templates share
 * by character count (each at least 8 cs, the last takes the rest). A word changes colour at
 * the start of its share: "hi there" over 1 s → hi at 0, there at 0.28.
 */
export function timedWords(line: CaptionLine, style: string): TimedWord[] {
  const words = line.text.split(/\s+/).filter((w) => w !== "");
  if (words.length <= 1) return words.map((word) => ({ word, at: 0 }));
  const span = Math.max(line.endSec - line.startSec, 0.12);
  const budget = Math.round(span * 100);
  let shares: number[];
  if (style === "karaoke") {
    const each = Math.max(Math.floor(budget / words.length), 8);
    shares = words.map(() => each);
  } else {
    const weights = words.map((w) => Math.max([...w].length, 1));
    const total = Math.max(
      weights.reduce((a, b) => a + b, 0),
      1,
    );
    let given = 0;
    shares = weights.map((weight, i) => {
      const share = i === words.length - 1 ? budget - given : Math.floor((weight * budget) / total);
      given += share;
      return Math.max(share, 8);
    });
  }
  let at = 0;
  return words.map((word, i) => {
    const timed = { word, at: at / 100 };
    at += shares[i] ?? 0;
    return timed;
  });
}
