export interface NavEntry {
  id: "home" | "studio" | "projects";
  path: string;
  label: string;
  description: string;
}

/** Sidebar entries, in order. */
export const NAV_ENTRIES: readonly NavEntry[] = [
  { id: "home", path: "/", label: "Home", description: "Import videos and start clipping" },
  { id: "studio", path: "/studio", label: "Shorts Studio", description: "Configure and generate shorts" },
  { id: "projects", path: "/projects", label: "Projects", description: "Manage your clip projects" },
];

/**
 * The Studio of a project's video. Without a project it is the bare Studio, which asks for a
 * video; a video id alone means nothing, so it is left out too.
 */
export function studioRoute(projectId?: string | null, videoId?: string | null): string {
  if (!projectId) return "/studio";
  const query = new URLSearchParams({ projectId });
  if (videoId) query.set("videoId", videoId);
  return `/studio?${query.toString()}`;
}

/** The import screen of a project. */
export function projectImportRoute(projectId: string): string {
  return `/projects/${encodeURIComponent(projectId)}/import`;
}

/** What the header shows when no entry is active. */
export const FALLBACK_HEADER = { label: "Vantora", description: "Desktop application" } as const;

/** The version badge in the header. */
export const VERSION_BADGE = "v1.0.0";

/**
 * The entry active at `pathname`. Home is active only on "/", the others on their prefix; a path
 * below one counts too ("/projects/abc/import" → Projects). null when none matches.
 */
export function activeEntry(pathname: string): NavEntry | null {
  for (const entry of NAV_ENTRIES) {
    if (entry.path === "/") {
      if (pathname === "/") return entry;
    } else if (pathname === entry.path || pathname.startsWith(`${entry.path}/`)) {
      return entry;
    }
  }
  return null;
}
