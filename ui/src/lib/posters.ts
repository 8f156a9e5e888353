// The picture that stands for a project or one of its videos, by the back end's listing rule:
// the poster the listing names, else the first thumbnail of the first video that has one.
import type { ImportedVideo } from "../bridge/types";
import { projectFilePath } from "./importJobs";

export interface PosterSource {
  /** The poster a project listing names: an absolute path, or null when it found none. */
  posterPath?: string | null;
  /** The project folder the videos' thumbnails are stored in. */
  path: string;
  videos?: readonly Pick<ImportedVideo, "thumbnailPath" | "thumbnailPaths">[];
}

/** Absolute path of the poster of a project (listed, or with its videos), or null before processing made one. */
export function posterPath(source: PosterSource): string | null {
  if (source.posterPath) return source.posterPath;
  for (const video of source.videos ?? []) {
    const stored = video.thumbnailPath ?? video.thumbnailPaths[0] ?? null;
    if (stored) return projectFilePath(source.path, stored);
  }
  return null;
}
