import type { VideoValidationResult } from "../bridge/types";
import { ALLOWED_VIDEO_EXTENSIONS, MAX_IMPORT_FILE_BYTES } from "./importLimits";

export const DROP_ZONE_TITLE = "Drop videos here or click to browse";

/** Shown when a page without the desktop window gets a drop: a browser tab cannot see file paths. */
export const DROP_NEEDS_APP_WINDOW =
  "This page cannot read dropped files. Click to browse, or drop the files onto the Vantora app window.";

export const INVALID_FILE_MESSAGE = "Invalid file.";
export const VALIDATION_FAILED_MESSAGE = "Validation failed.";

/** "Supports MP4, MOV, AVI, MKV, WEBM — up to 5 GB per file" for the 5 GiB limit. */
export function dropZoneLimitText(maxBytes: number = MAX_IMPORT_FILE_BYTES): string {
  const formats = ALLOWED_VIDEO_EXTENSIONS.map((e) => e.toUpperCase()).join(", ");
  return `Supports ${formats} — up to ${Math.round(maxBytes / 1024 ** 3)} GB per file`;
}

/** One chip per accepted extension: ".mp4", ".mov", … */
export function dropZoneChips(): string[] {
  return ALLOWED_VIDEO_EXTENSIONS.map((e) => `.${e}`);
}

/** A file the back end has checked and that may be imported. The duration is not known yet. */
export interface PickedVideo {
  /** The file's path on this machine; "" for a browser's file, which is uploaded instead. */
  path: string;
  /** A file the browser gave the page (file input or drop): its bytes are uploaded. */
  file?: File;
  fileName: string;
  fileSizeBytes: number;
  extension: string;
  mimeType: string;
  durationSeconds: null;
}

export interface CheckedPaths {
  files: PickedVideo[];
  /** One message per refused path, in path order. */
  errors: string[];
}

/**
 * Checks each path in order with `validate` (the back end's validation). A valid one becomes a
 * PickedVideo; an invalid one contributes its own message or "Invalid file."; a check that
 * failed outright contributes "Validation failed.". Never rejects.
 */
export function checkPaths(paths: readonly string[], validate: (path: string) => Promise<VideoValidationResult>): Promise<CheckedPaths> {
  return checkEach(paths, validate, (path) => ({ path }));
}

/** The same for files a browser gave the page; `validate` judges each by its name and size. */
export function checkFiles(files: readonly File[], validate: (file: File) => Promise<VideoValidationResult>): Promise<CheckedPaths> {
  return checkEach(files, validate, (file) => ({ path: "", file }));
}

async function checkEach<T>(
  items: readonly T[],
  validate: (item: T) => Promise<VideoValidationResult>,
  source: (item: T) => Pick<PickedVideo, "path" | "file">,
): Promise<CheckedPaths> {
  const files: PickedVideo[] = [];
  const errors: string[] = [];
  for (const item of items) {
    let result: VideoValidationResult;
    try {
      result = await validate(item);
    } catch {
      errors.push(VALIDATION_FAILED_MESSAGE);
      continue;
    }
    if (!result.valid) {
      errors.push(result.errorMessage?.trim() ? result.errorMessage : INVALID_FILE_MESSAGE);
      continue;
    }
    files.push({
      ...source(item),
      fileName: result.fileName,
      fileSizeBytes: result.fileSizeBytes,
      extension: result.extension,
      mimeType: result.mimeType,
      durationSeconds: null,
    });
  }
  return { files, errors };
}

/** True for a drag that carries files (not text or a link dragged inside the page). */
export function isFileDrag(types: readonly string[] | null | undefined): boolean {
  return types?.includes("Files") ?? false;
}

/**
 * Whether files are over the window. dragenter/dragleave fire for every element the pointer
 * crosses, so entering counts up and leaving counts down; the window is left when the count
 * is back at 0. A drop (or the window's own drop report) ends the drag whatever the count.
 */
export type DragSignal = "enter" | "leave" | "drop";

export function nextDragDepth(depth: number, signal: DragSignal): number {
  switch (signal) {
    case "enter":
      return depth + 1;
    case "leave":
      return Math.max(0, depth - 1);
    case "drop":
      return 0;
  }
}
