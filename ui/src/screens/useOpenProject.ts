import { useNavigate } from "react-router";

import { invoke } from "../bridge/client";
import { projectImportRoute, studioRoute } from "../navigation";
import { useProjectsStore } from "../stores/projects";

/** Where a project without videos opens: its import screen, or the Studio of the project alone. */
export type EmptyProjectTarget = "import" | "studio";

/**
 * Opens a project (the back end marks it opened; it becomes the active project) and goes to the
 * Studio with its first video, or to `whenEmpty` when it has none. A failure rejects and the
 * screen stays where it is, to show it.
 */
export function useOpenProject(): (projectId: string, whenEmpty?: EmptyProjectTarget) => Promise<void> {
  const navigate = useNavigate();
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);
  return async (projectId, whenEmpty = "import") => {
    const project = await invoke("projects_open", { id: projectId });
    setActiveProject(project);
    const first = project.videos[0];
    if (first) void navigate(studioRoute(project.id, first.id));
    else void navigate(whenEmpty === "studio" ? studioRoute(project.id) : projectImportRoute(project.id));
  };
}
