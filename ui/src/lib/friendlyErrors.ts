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
