import type { ProjectSummary } from "../bridge/types";
import { parseTimestamp } from "./format";

export type ProjectFilter = "all" | "recent" | "favorites";

/** How many projects the "Recent" filter keeps. */
export const RECENT_FILTER_LIMIT = 10;

function openedAt(project: ProjectSummary): number {
  return parseTimestamp(project.lastOpenedAt)?.getTime() ?? Number.NEGATIVE_INFINITY;
}

/** Most recently opened first; a time that cannot be read counts as the oldest. */
function byLastOpened(a: ProjectSummary, b: ProjectSummary): number {
  return openedAt(b) - openedAt(a) || 0;
}

/**
 * The projects the Projects screen shows:
 *  - "favorites" keeps favourites, "recent" the 10 most recently opened;
 *  - a query (surrounding spaces ignored) keeps projects whose name or path contains it,
 *    ignoring case;
 *  - the result lists favourites first, then by last opening, newest first.
 * The input is not changed.
 */
export function filterProjects(projects: readonly ProjectSummary[], filter: ProjectFilter, query: string): ProjectSummary[] {
  let kept = [...projects];
  if (filter === "favorites") kept = kept.filter((p) => p.favorite);
  if (filter === "recent") kept = [...kept].sort(byLastOpened).slice(0, RECENT_FILTER_LIMIT);
  const needle = query.trim().toLocaleLowerCase();
  if (needle !== "") {
    kept = kept.filter((p) => p.name.toLocaleLowerCase().includes(needle) || p.path.toLocaleLowerCase().includes(needle));
  }
  return kept.sort((a, b) => Number(b.favorite) - Number(a.favorite) || byLastOpened(a, b));
}

/** "1 project", "0 projects", "2 projects". */
export function projectCountLabel(count: number): string {
  return `${count} project${count === 1 ? "" : "s"}`;
}

/** "1 video", "3 videos": a count with its noun, "s" added unless the count is 1. */
export function countLabel(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}
