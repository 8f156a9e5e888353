import { Clock, FolderKanban, FolderOpen, HardDrive, LoaderCircle, Plus, RefreshCw, Search, SearchX, Star } from "lucide-react";
import { useEffect, useMemo, useState } from "react";

import { invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import { useShellKind } from "../bridge/useShellKind";
import type { ProjectSummary } from "../bridge/types";
import { FolderChooser } from "../components/FolderChooser";
import { PageHeader } from "../components/PageHeader";
import { ProjectCard, ProjectCardPlaceholder } from "../components/ProjectCard";
import { CreateProjectDialog, DeleteProjectDialog, ProjectSettingsDialog, RenameProjectDialog } from "../components/projects/ProjectDialogs";
import { EmptyState, ErrorBanner, ErrorState, LoadingState } from "../components/states/StateViews";
import { countLabel, filterProjects, projectCountLabel, type ProjectFilter } from "../lib/projectFilter";
import { projectLifecycle } from "../stores/projectLifecycle";
import { useProjectsStore } from "../stores/projects";
import { useOpenProject } from "./useOpenProject";

const FILTERS: readonly { id: ProjectFilter; label: string }[] = [
  { id: "all", label: "All" },
  { id: "recent", label: "Recent" },
  { id: "favorites", label: "Favorites" },
];

const RECENT_CHIPS = 5;

type OpenDialog =
  | { kind: "create" }
  | { kind: "rename"; project: ProjectSummary }
  | { kind: "settings"; project: ProjectSummary }
  | { kind: "delete"; project: ProjectSummary }
  | null;

export function ProjectsScreen() {
  const { projects, recentProjects, activeProject, workspace, searchQuery, filter, isLoading, error } = useProjectsStore();
  const { loadAll, setSearchQuery, setFilter, clearError, setActiveProject } = useProjectsStore.getState();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [openingFolder, setOpeningFolder] = useState(false);
  const [choosingFolder, setChoosingFolder] = useState(false);
  const shellKind = useShellKind();
  const openProject = useOpenProject();

  // Until the first load has answered, an empty list means "not known yet", not "no projects".
  const [loadedOnce, setLoadedOnce] = useState(false);
  useEffect(() => {
    void useProjectsStore
      .getState()
      .loadAll()
      .finally(() => setLoadedOnce(true));
  }, []);

  const shown = useMemo(() => filterProjects(projects, filter, searchQuery), [projects, filter, searchQuery]);
  const favorites = projects.filter((p) => p.favorite).length;
  const narrowed = filter !== "all" || searchQuery.trim() !== "";

  // Failures of actions outside a dialog show in the banner, like a failed reload.
  const attempt = async (action: () => Promise<unknown>) => {
    setActionError(null);
    try {
      await action();
    } catch (reason) {
      setActionError(errorMessage(reason));
    }
  };

  const openFolderAt = (chosen: Promise<string | null>) =>
    attempt(async () => {
      setOpeningFolder(true);
      try {
        const path = await chosen;
        if (path === null) return;
        setActiveProject(await invoke("projects_open_path", { path }));
        await loadAll();
      } finally {
        setOpeningFolder(false);
      }
    });
  // A browser has no folder dialog: the page's own chooser stands in.
  const openFolder = () => (shellKind === "browser" ? setChoosingFolder(true) : openFolderAt(invoke("projects_pick_folder")));

  const toggleFavorite = (project: ProjectSummary) =>
    attempt(async () => {
      await invoke("projects_toggle_favorite", { id: project.id });
      await loadAll();
    });

  const afterChange = () => {
    setDialog(null);
    void loadAll();
  };

  const afterDelete = (project: ProjectSummary) => {
    projectLifecycle.onProjectDeleted(project.id);
    if (useProjectsStore.getState().activeProject?.id === project.id) setActiveProject(null);
    afterChange();
  };

  const afterRename = () => {
    // The open project's name and path changed with it.
    const active = useProjectsStore.getState().activeProject;
    if (active && dialog?.kind === "rename" && dialog.project.id === active.id) {
      invoke("projects_get", { id: active.id }).then(setActiveProject, () => {});
    }
    afterChange();
  };

  const bannerMessage = actionError ?? (projects.length > 0 ? error : null);

  let content;
  if ((isLoading || !loadedOnce) && projects.length === 0) {
    content = (
      <>
        <LoadingState title="Loading projects" description="Scanning your local project directory…" />
        <div className="project-grid">
          {Array.from({ length: 6 }, (_, i) => (
            <ProjectCardPlaceholder key={i} />
          ))}
        </div>
      </>
    );
  } else if (error && projects.length === 0) {
    content = <ErrorState title="Failed to load projects" description={error || "Your local project index could not be read."} onRetry={() => void loadAll()} />;
  } else if (shown.length === 0 && !narrowed) {
    content = (
      <EmptyState
        icon={FolderKanban}
        title="No projects yet"
        description="Create your first project to set up local folders and project.json configuration."
        action={{ label: "Create Project", onClick: () => setDialog({ kind: "create" }) }}
      />
    );
  } else if (shown.length === 0) {
    content = <EmptyState icon={SearchX} title="No matching projects" description="Try a different search term or filter." />;
  } else {
    content = (
      <div className="project-grid">
        {shown.map((project) => (
          <ProjectCard
            key={project.id}
            project={project}
            isActive={activeProject?.id === project.id}
            onOpen={(p) => void attempt(() => openProject(p.id))}
            onToggleFavorite={(p) => void toggleFavorite(p)}
            onRename={(p) => setDialog({ kind: "rename", project: p })}
            onSettings={(p) => setDialog({ kind: "settings", project: p })}
            onDelete={(p) => setDialog({ kind: "delete", project: p })}
          />
        ))}
      </div>
    );
  }

  return (
    <>
      <PageHeader
        title="Projects"
        description="Manage your local video clip projects"
        actions={
          <>
            <button type="button" className="button" onClick={() => void loadAll()} disabled={isLoading}>
              <RefreshCw size={15} className={isLoading ? "spin" : undefined} aria-hidden="true" />
              Refresh
            </button>
            <button type="button" className="button" onClick={() => void openFolder()} disabled={openingFolder}>
              {openingFolder ? <LoaderCircle size={15} className="spin" aria-hidden="true" /> : <FolderOpen size={15} aria-hidden="true" />}
              Open Folder
            </button>
            <button type="button" className="button button-primary" onClick={() => setDialog({ kind: "create" })}>
              <Plus size={15} aria-hidden="true" />
              New Project
            </button>
          </>
        }
      />

      {workspace && (
        <div className="info-bar" aria-label="Workspace">
          <HardDrive size={16} aria-hidden="true" className="info-bar-icon" />
          <span className="info-bar-label">Workspace</span>
          <span className="info-bar-path" title={workspace.root}>
            {workspace.root}
          </span>
          <span className="info-bar-facts">
            <span>{countLabel(projects.length, "project")}</span>
            <span>{countLabel(favorites, "favorite")}</span>
            {activeProject && <span className="info-bar-active">Active: {activeProject.name}</span>}
          </span>
        </div>
      )}

      {bannerMessage && (
        <ErrorBanner
          message={bannerMessage}
          onDismiss={() => {
            setActionError(null);
            clearError();
          }}
        />
      )}

      {(projects.length > 0 || narrowed) && (
        <div className="toolbar">
          <label className="search-field">
            <Search size={16} aria-hidden="true" />
            <input
              type="search"
              className="search-input"
              placeholder="Search projects by name or path…"
              aria-label="Search projects"
              value={searchQuery}
              onChange={(e) => setSearchQuery(e.target.value)}
            />
          </label>
          <div className="segmented" role="group" aria-label="Filter projects">
            {FILTERS.map((f) => (
              <button key={f.id} type="button" className={filter === f.id ? "segment segment-active" : "segment"} aria-pressed={filter === f.id} onClick={() => setFilter(f.id)}>
                {f.id === "recent" && <Clock size={13} aria-hidden="true" />}
                {f.id === "favorites" && <Star size={13} aria-hidden="true" />}
                {f.label}
              </button>
            ))}
          </div>
          <span className="toolbar-count" aria-live="polite">
            {projectCountLabel(shown.length)}
          </span>
        </div>
      )}

      {filter === "all" && searchQuery.trim() === "" && recentProjects.length > 0 && (
        <div className="recent-strip">
          <span className="recent-strip-label">Recent Projects</span>
          {recentProjects.slice(0, RECENT_CHIPS).map((p) => (
            <button key={p.id} type="button" className="chip chip-button" onClick={() => void attempt(() => openProject(p.id))} title={p.path}>
              {p.favorite && <Star size={12} fill="currentColor" aria-hidden="true" className="project-favorite-star" />}
              {p.name}
            </button>
          ))}
        </div>
      )}

      {content}

      {dialog?.kind === "create" && <CreateProjectDialog onClose={() => setDialog(null)} onDone={afterChange} />}
      {dialog?.kind === "rename" && <RenameProjectDialog project={dialog.project} onClose={() => setDialog(null)} onDone={afterRename} />}
      {dialog?.kind === "settings" && <ProjectSettingsDialog project={dialog.project} onClose={() => setDialog(null)} onDone={afterChange} />}
      {dialog?.kind === "delete" && <DeleteProjectDialog project={dialog.project} onClose={() => setDialog(null)} onDone={() => afterDelete(dialog.project)} />}
      {choosingFolder && (
        <FolderChooser
          title="Open Project Folder"
          mode="folder"
          onClose={() => setChoosingFolder(false)}
          onChoose={(path) => {
            setChoosingFolder(false);
            void openFolderAt(Promise.resolve(path));
          }}
        />
      )}
    </>
  );
}
