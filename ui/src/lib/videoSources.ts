// Where an import's video comes from: a path the back end copies (desktop window), or a file the
// browser gave the page, uploaded in one streaming request (browser tab or window).
import { cancelUpload, invoke, uploadVideo } from "../bridge/client";
import type { ImportedVideo, ImportVideoInput } from "../bridge/types";
import { checkFiles, checkPaths, type CheckedPaths, type PickedVideo } from "./dropZone";
import { ALLOWED_VIDEO_EXTENSIONS, MAX_IMPORT_FILE_BYTES } from "./importLimits";

/** What a file input offers: the accepted video types. */
export const VIDEO_FILE_ACCEPT = ALLOWED_VIDEO_EXTENSIONS.map((e) => `.${e}`).join(",");

/** Imports one picked video with the copy's arguments; the source decides copy or upload. */
export function importPickedVideo(video: Pick<PickedVideo, "path" | "file">, input: Omit<ImportVideoInput, "sourcePath">): Promise<ImportedVideo> {
  if (video.file) {
    const { projectId, jobId, durationSeconds, maxFileSizeBytes, autoProcess, skipHash } = input;
    return uploadVideo({ projectId, fileName: video.file.name, jobId, durationSeconds, maxFileSizeBytes, autoProcess, skipHash }, video.file);
  }
  return invoke("video_import_file", { ...input, sourcePath: video.path });
}

/** Stops the import `jobId` however it runs: an upload from this page ends its request too. */
export function cancelPickedImport(jobId: string): Promise<boolean> {
  const uploading = cancelUpload(jobId);
  return invoke("video_import_cancel", { jobId }).then(
    (stopped) => stopped || uploading,
    (reason: unknown) => {
      if (uploading) return true;
      throw reason;
    },
  );
}

/** The back end's checks of paths or browser files, with the same rules and messages for both. */
export function checkPicked(sources: readonly string[] | readonly File[], maxFileSizeBytes = MAX_IMPORT_FILE_BYTES): Promise<CheckedPaths> {
  if (sources.length > 0 && typeof sources[0] !== "string") {
    return checkFiles(sources as readonly File[], (file) =>
      invoke("video_import_validate_upload", { fileName: file.name, fileSizeBytes: file.size, maxFileSizeBytes }),
    );
  }
  return checkPaths(sources as readonly string[], (sourcePath) => invoke("video_import_validate", { sourcePath, maxFileSizeBytes }));
}

/**
 * Opens the browser's own file chooser; resolves with the chosen files, or none when the user
 * closes it without choosing.
 */
export function chooseBrowserFiles(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.multiple = multiple;
    input.hidden = true;
    const done = (files: File[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener("change", () => done(Array.from(input.files ?? [])), { once: true });
    input.addEventListener("cancel", () => done([]), { once: true });
    document.body.append(input);
    input.click();
  });
}
