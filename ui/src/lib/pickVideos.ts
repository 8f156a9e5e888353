// Choosing videos to import: the native dialog (the browser's own chooser in a browser), then the
// back end's check of each chosen file against the import limits.
import { getShellKind, invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { CheckedPaths } from "./dropZone";
import { MAX_IMPORT_FILE_BYTES } from "./importLimits";
import { checkPicked, chooseBrowserFiles, VIDEO_FILE_ACCEPT } from "./videoSources";

export interface PickVideosOptions {
  maxFileSizeBytes?: number;
  /** Told when the check of the chosen files starts (true) and ends (false); the open dialog is no check. */
  onChecking?: (checking: boolean) => void;
}

/**
 * The chosen videos that passed the check, and one message per refused file. A dialog that
 * failed gives its message alone; one closed without a choice gives nothing. Never rejects.
 */
export async function pickVideos({ maxFileSizeBytes = MAX_IMPORT_FILE_BYTES, onChecking }: PickVideosOptions = {}): Promise<CheckedPaths> {
  let sources: readonly string[] | readonly File[] | null;
  try {
    sources = (await getShellKind()) === "browser" ? await chooseBrowserFiles(VIDEO_FILE_ACCEPT, true) : await invoke("video_import_pick_files");
  } catch (reason) {
    return { files: [], errors: [errorMessage(reason)] };
  }
  if (!sources || sources.length === 0) return { files: [], errors: [] };
  onChecking?.(true);
  try {
    return await checkPicked(sources, maxFileSizeBytes);
  } finally {
    onChecking?.(false);
  }
}
