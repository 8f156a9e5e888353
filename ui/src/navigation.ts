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
