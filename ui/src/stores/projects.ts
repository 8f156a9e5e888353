import { create } from "zustand";

import { invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { ProjectConfig, ProjectSummary, WorkspaceInfo } from "../bridge/types";

export type ProjectFilter = "all" | "recent" | "favorites";

interface ProjectsState {
  projects: ProjectSummary[];
  recentProjects: ProjectSummary[];
  activeProject: ProjectConfig | null;
  workspace: WorkspaceInfo | null;
  searchQuery: string;
  filter: ProjectFilter;
  isLoading: boolean;
  error: string | null;

  /**
   * Loads workspace, projects and recent projects together, from one listing of the workspace
   * (posters included, so no screen asks again per project). A failure keeps the lists already
   * held and stores the failure's message in `error`.
   */
  loadAll: () => Promise<void>;
  setActiveProject: (project: ProjectConfig | null) => void;
  setSearchQuery: (query: string) => void;
  setFilter: (filter: ProjectFilter) => void;
  clearError: () => void;
}

export const useProjectsStore = create<ProjectsState>()((set) => ({
  projects: [],
  recentProjects: [],
  activeProject: null,
  workspace: null,
  searchQuery: "",
  filter: "all",
  isLoading: false,
  error: null,

  loadAll: async () => {
    set({ isLoading: true, error: null });
    try {
      const { workspace, projects, recentProjects } = await invoke("projects_overview");
      set({ workspace, projects, recentProjects, isLoading: false });
    } catch (reason) {
      set({ isLoading: false, error: errorMessage(reason) });
    }
  },
  setActiveProject: (activeProject) => set({ activeProject }),
  setSearchQuery: (searchQuery) => set({ searchQuery }),
  setFilter: (filter) => set({ filter }),
  clearError: () => set({ error: null }),
}));
