// Records for tests, filled with plausible values; override what a case is about.
import type { GeneratedShort } from "../bridge/shortsTypes";
import type { ImportedVideo } from "../bridge/types";

/** A freshly imported, unprocessed video of project "P". */
export function video(overrides: Partial<ImportedVideo> = {}): ImportedVideo {
  return {
    id: "v1",
    originalFileName: "talk.mp4",
    storedFileName: "talk.mp4",
    relativePath: "Original/talk.mp4",
    absolutePath: "/w/P/Original/talk.mp4",
    fileHash: "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
    fileSizeBytes: 1000,
    mimeType: "video/mp4",
    extension: "mp4",
    durationSeconds: null,
    importedAt: "2025-06-01T12:00:00+00:00",
    technicalMetadata: null,
    thumbnailPath: null,
    thumbnailPaths: [],
    previewPaths: [],
    proxyPath: null,
    waveformPath: null,
    processingStatus: "pending",
    processedAt: null,
    processingError: null,
    retryCount: 0,
    ...overrides,
  };
}

/** Short `clipIndex` (0-based) of video "v1" of project "p1" as a generation made it: 30 s, no text, no captions. */
export function generatedShort(id: string, clipIndex: number, overrides: Partial<GeneratedShort> = {}): GeneratedShort {
  const fileName = overrides.fileName ?? `short_00${clipIndex + 1}_30s.mp4`;
  return {
    id,
    videoId: "v1",
    clipIndex,
    fileName,
    relativePath: `Export/${fileName}`,
    absolutePath: `/w/p1/Export/${fileName}`,
    thumbnailPath: null,
    startSec: clipIndex * 30,
    endSec: clipIndex * 30 + 30,
    durationSec: 30,
    hotScore: 80,
    overlayText: "",
    captionStyle: "bold-center",
    baseAbsolutePath: "",
    captions: [],
    renderConfig: null,
    ...overrides,
  };
}
