/** Largest video the interface offers to import: 5 GiB. */
export const MAX_IMPORT_FILE_SIZE_BYTES = 5 * 1024 ** 3;

/** Video extensions the interface imports, lower case, in the order they are shown. */
export const IMPORT_EXTENSIONS = ["mp4", "mov", "avi", "mkv", "webm"] as const;

const MIME_TYPES: Record<string, string> = {
  mp4: "video/mp4",
  mov: "video/quicktime",
  avi: "video/x-msvideo",
  mkv: "video/x-matroska",
  webm: "video/webm",
};

/** MIME type of a video by its extension (with or without the dot, any case); unknown ones are
 * "application/octet-stream". */
export function mimeTypeForExtension(extension: string): string {
  return MIME_TYPES[extension.replace(/^\./, "").toLowerCase()] ?? "application/octet-stream";
}

/** The size limit as people read it: whole GB, no decimals (5). */
export function maxImportSizeGb(): string {
  return (MAX_IMPORT_FILE_SIZE_BYTES / 1024 ** 3).toFixed(0);
}

/** Final component of a path written with "/" or "\" separators ("C:\v\a.mp4" → "a.mp4"). */
export function fileNameOfPath(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}
