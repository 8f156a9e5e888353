// What the interface lets into a project before asking the back end: the same limits the back
// end applies, so a user hears about an unsuitable file before anything is copied.

/** 5 GiB: the largest file the interface imports. */
export const MAX_IMPORT_FILE_BYTES = 5 * 1024 ** 3;

export const ALLOWED_VIDEO_EXTENSIONS = ["mp4", "mov", "avi", "mkv", "webm"] as const;

const MIME_TYPES: Record<string, string> = {
  mp4: "video/mp4",
  mov: "video/quicktime",
  avi: "video/x-msvideo",
  mkv: "video/x-matroska",
  webm: "video/webm",
};

/** "video/mp4" for "mp4" or "MP4"; "application/octet-stream" for anything else. */
export function mimeTypeForExtension(extension: string): string {
  return MIME_TYPES[extension.toLowerCase()] ?? "application/octet-stream";
}

/** The last component of a path, with "/" or "\" separators: "/a/b c.mp4" → "b c.mp4". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/** Lower-cased text after the last dot of a file name, "" when there is none: "A.B.MOV" → "mov". */
export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
}

export function isAllowedVideoExtension(extension: string): boolean {
  return (ALLOWED_VIDEO_EXTENSIONS as readonly string[]).includes(extension.toLowerCase());
}
