// Shorts records and command inputs, with the back end's camelCase keys. Media times are
// seconds; a short's `startSec`/`endSec` are in the source video, a caption line's are relative
// to the start of its short.

export type AspectRatio = "9:16" | "1:1" | "16:9";
export type BackgroundMode = "blur" | "color" | "image";
export type VideoFit = "fill" | "fit" | "cover" | "track";
export type CaptionStyleId =
  | "bold-center"
  | "tiktok-yellow"
  | "outline-pop"
  | "neon-glow"
  | "word-pop"
  | "karaoke"
  | "capcut-box"
  | "minimal-bottom"
  | "subtitle-bar";
export type CaptionLanguageId = "english" | "urdu" | "hindi" | "roman-urdu" | "roman-hindi";

/**
 * Settings of one generation run, also stored in every short as `renderConfig`. Values the
 * back end reads leniently (an unknown ratio renders as "9:16", …) are plain strings here,
 * since stored shorts may carry them.
 */
export interface ShortsConfig {
  aspectRatio: string;
  backgroundMode: string;
  backgroundColor: string;
  backgroundImagePath: string | null;
  clipDurationSec: number;
  captionStyle: string;
  /** 0 asks for every window. */
  maxClips: number;
  autoCaptions: boolean;
  videoFit: string;
  captionLanguage: string;
  /** Caption centre in percent of the frame; a position exists only when both are set. */
  captionPosX: number | null;
  captionPosY: number | null;
}

export interface CaptionLine {
  startSec: number;
  endSec: number;
  text: string;
}

/** One point of a "track" short's crop: `t` seconds into the short the window's top-left corner is at (x, y) in source pixels. */
export interface CropPoint {
  t: number;
  x: number;
  y: number;
}

/**
 * Where the crop window of a "track" short goes: `cropWidth` × `cropHeight` (the short's shape) out
 * of `sourceWidth` × `sourceHeight`, moving in straight lines between points; two points at one
 * time are a cut.
 */
export interface CropPath {
  sourceWidth: number;
  sourceHeight: number;
  cropWidth: number;
  cropHeight: number;
  points: CropPoint[];
}

export interface GeneratedShort {
  id: string;
  videoId: string;
  clipIndex: number;
  fileName: string;
  relativePath: string;
  absolutePath: string;
  thumbnailPath: string | null;
  startSec: number;
  endSec: number;
  durationSec: number;
  hotScore: number;
  overlayText: string;
  captionStyle: string;
  baseAbsolutePath: string;
  captions: CaptionLine[];
  renderConfig: ShortsConfig | null;
  /** Only on "track" shorts whose framing worked; absent otherwise. */
  cropPath?: CropPath | null;
}

export interface ShortsCatalog {
  version: number;
  updatedAt: string;
  entries: GeneratedShort[];
}

export interface GenerateShortsInput {
  projectId: string;
  videoId: string;
  jobId: string;
  config: ShortsConfig;
}

export interface ListShortsInput {
  projectId: string;
  videoId?: string | null;
}

export interface UpdateShortTextInput {
  projectId: string;
  shortId: string;
  overlayText: string;
}

export interface UpdateShortCaptionsInput {
  projectId: string;
  shortId: string;
  captions: CaptionLine[];
}

export interface UpdateCaptionPositionInput {
  projectId: string;
  shortId: string;
  posX: number;
  posY: number;
}

export interface DownloadShortInput {
  sourcePath: string;
  fileName: string;
}

/** The ids every generation event carries. */
export interface ShortsJobIds {
  jobId: string;
  projectId: string;
  videoId: string;
}

export interface ShortsProgressPayload extends ShortsJobIds {
  phase: string;
  progressPercent: number;
  message: string;
  currentClip: number;
  totalClips: number;
}

export interface ShortReadyPayload extends ShortsJobIds {
  short: GeneratedShort;
  completed: number;
  totalClips: number;
}

export interface ShortsCompletePayload extends ShortsJobIds {
  shorts: GeneratedShort[];
}

export interface ShortsErrorPayload extends ShortsJobIds {
  message: string;
}
