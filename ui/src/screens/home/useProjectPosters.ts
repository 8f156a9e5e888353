import { useEffect, useState } from "react";

import { assetUrl, invoke } from "../../bridge/client";
import type { ProjectSummary } from "../../bridge/types";
import { projectPosterPath } from "./importRules";

/**
 * Poster URLs of `projects` by id: the first thumbnail of each project's first video, looked up
 * with `projects_get` (the list form carries no videos). Projects without one are left out; a
 * project that cannot be read simply gets no poster.
 */
export function useProjectPosters(projects: readonly ProjectSummary[]): Record<string, string> {
  const [posters, setPosters] = useState<Record<string, string>>({});
  // Looked up again when a listed project changes (a finished processing job updates it).
  const key = projects.map((p) => `${p.id}@${p.updatedAt}`).join("|");

  useEffect(() => {
    let active = true;
    void Promise.all(
      projects.map(async (summary) => {
        try {
          const path = projectPosterPath(await invoke("projects_get", { id: summary.id }));
          return path ? ([summary.id, assetUrl(path)] as const) : null;
        } catch {
          return null;
        }
      }),
    ).then((found) => {
      if (active) setPosters(Object.fromEntries(found.filter((f) => f !== null)));
    });
    return () => {
      active = false;
    };
    // `key` stands for `projects`' content; the array itself is new on every store update.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  return posters;
}
