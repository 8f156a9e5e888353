// What a person reads when an import or a processing job fails: a sentence for the failures
// they can act on, the back end's own message for anything else.

export const IMPORT_ERROR_MESSAGES: Readonly<Record<string, string>> = {
  FILE_NOT_FOUND: "The selected file could not be found.",
  NOT_A_FILE: "The selected path is not a valid file.",
  EMPTY_FILE: "The file is empty and cannot be imported.",
  FILE_TOO_LARGE: "This file exceeds the maximum allowed size.",
  UNSUPPORTED_FORMAT: "This file format is not supported.",
  DUPLICATE_FILE: "This video has already been imported to this project.",
  IMPORT_CANCELLED: "Import was cancelled.",
  VALIDATION_FAILED: "The file could not be validated.",
  PROJECT_NOT_FOUND: "Project not found.",
  READ_FAILED: "Failed to read the video file.",
  WRITE_FAILED: "Failed to save the video to the project folder.",
};

export const IMPORT_ERROR_FALLBACK = "An unexpected import error occurred.";

export const PROCESSING_ERROR_MESSAGES: Readonly<Record<string, string>> = {
  FFMPEG_NOT_FOUND: "Bundled FFmpeg was not found. Run scripts/setup-ffmpeg.ps1 or add binaries manually.",
  FFPROBE_FAILED: "Could not read video metadata. The file may be corrupt or unsupported.",
  FFMPEG_FAILED: "FFmpeg failed to process the video.",
  PROXY_FAILED: "Failed to create proxy video.",
  WAVEFORM_FAILED: "Failed to generate waveform data.",
  PROCESS_CANCELLED: "Processing was cancelled.",
  PROCESS_FAILED: "Video processing failed.",
  VIDEO_NOT_FOUND: "Video not found in project.",
  PROJECT_NOT_FOUND: "Project not found.",
};

export const PROCESSING_ERROR_FALLBACK = "An unexpected processing error occurred.";

/** A failure as it arrives: an AppError, an error event's {code, message}, or nothing. */
export interface FailureLike {
  code?: string | null;
  message?: string | null;
}

function friendly(table: Readonly<Record<string, string>>, fallback: string, failure: FailureLike | null | undefined): string {
  const code = failure?.code;
  if (code && Object.hasOwn(table, code)) return table[code]!;
  const message = failure?.message?.trim();
  return message ? failure!.message! : fallback;
}

/** The table's text for a known code, else the back end's message, else the generic sentence. */
export function friendlyImportMessage(failure: FailureLike | null | undefined): string {
  return friendly(IMPORT_ERROR_MESSAGES, IMPORT_ERROR_FALLBACK, failure);
}

export function friendlyProcessingMessage(failure: FailureLike | null | undefined): string {
  return friendly(PROCESSING_ERROR_MESSAGES, PROCESSING_ERROR_FALLBACK, failure);
}

/** What the Studio says when FFmpeg's own output would otherwise reach the screen. */
export const SHORT_RENDER_FAILED = "FFmpeg could not render this short. Check that the project's video is still there and plays, then try again.";

/** Failures of shorts work, by code, in sentences a person can act on. */
const SHORTS_ERROR_MESSAGES: Readonly<Record<string, string>> = {
  FFMPEG_FAILED: SHORT_RENDER_FAILED,
  RENDER_FAILED: SHORT_RENDER_FAILED,
  CAPTION_FAILED: "The captions could not be written next to the short. Check that the project folder can be written to.",
  FFPROBE_FAILED: "Could not read the video's length. The file may be damaged or in a format FFmpeg cannot read.",
  FFPROBE_PARSE_FAILED: "Could not read the video's length. The file may be damaged or in a format FFmpeg cannot read.",
  FFMPEG_NOT_FOUND: PROCESSING_ERROR_MESSAGES.FFMPEG_NOT_FOUND!,
};

/** Messages without a code (the generation's error event carries none), by how they begin. */
const SHORTS_MESSAGE_STARTS: readonly [string, string][] = [
  ["Clip render failed", SHORT_RENDER_FAILED],
  ["Caption burn failed", SHORT_RENDER_FAILED],
  ["FFmpeg render failed", SHORT_RENDER_FAILED],
  ["Failed to run ffprobe", SHORTS_ERROR_MESSAGES.FFPROBE_FAILED!],
  ["ffprobe could not read", SHORTS_ERROR_MESSAGES.FFPROBE_FAILED!],
  ["Invalid duration from ffprobe", SHORTS_ERROR_MESSAGES.FFPROBE_FAILED!],
  ["Failed to create Export folder", "Could not create the project's Export folder. Check that the project folder can be written to."],
  ["Shorts generation stopped:", "Shorts generation stopped unexpectedly. Try again."],
];

/** Lines only a tool prints: "[libx264 @ 0x55d…]", "Error while filtering: …", "Conversion failed!". */
const TOOL_OUTPUT = /\[[\w.-]+ @ 0x[0-9a-f]+\]|Error while |Conversion failed|Invalid argument|^\s*ffmpeg /i;

/**
 * A failure of shorts work (generation, text, captions, caption spot, download) as the Studio and
 * the banner show it: a sentence for what the tools report, never their raw output; any other
 * message as it is, else `fallback`.
 */
export function friendlyShortsMessage(failure: FailureLike | null | undefined, fallback = "Something went wrong with this short."): string {
  const code = failure?.code;
  if (code && Object.hasOwn(SHORTS_ERROR_MESSAGES, code)) return SHORTS_ERROR_MESSAGES[code]!;
  const message = failure?.message?.trim() ?? "";
  if (message === "") return fallback;
  for (const [start, text] of SHORTS_MESSAGE_STARTS) if (message.startsWith(start)) return text;
  return TOOL_OUTPUT.test(message) ? SHORT_RENDER_FAILED : message;
}
