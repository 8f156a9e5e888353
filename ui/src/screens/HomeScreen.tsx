import "./home/home.css";

import { FolderPlus } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";

import { getShellKind, invoke } from "../bridge/client";
import { errorMessage } from "../bridge/errors";
import type { ProjectSummary } from "../bridge/types";
import { DropZone } from "../components/DropZone";
import { PageHeader } from "../components/PageHeader";
import { EmptyState, ErrorBanner } from "../components/states/StateViews";
import { checkPicked, chooseBrowserFiles, VIDEO_FILE_ACCEPT } from "../lib/videoSources";
import { useHomeImportStore } from "../stores/homeImport";
import { useProjectsStore } from "../stores/projects";
import { useToastStore } from "../stores/toast";
import { ActionCards } from "./home/ActionCards";
import { ContinueCard } from "./home/ContinueCard";
import { ImportOverlay } from "./home/ImportOverlay";
import { studioPath } from "./home/importRules";
import { RECENT_TILE_LIMIT, RecentProjects } from "./home/RecentProjects";
import { YoutubeDialog } from "./home/YoutubeDialog";

const DESCRIPTION = "Turn long videos into short-form clips — processed on your computer";

export function HomeScreen() {
  const navigate = useNavigate();
  const recentProjects = useProjectsStore((s) => s.recentProjects);
  const loadAll = useProjectsStore((s) => s.loadAll);
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);
  const homeImport = useHomeImportStore();
  const showToast = useToastStore((s) => s.showToast);

  const [loaded, setLoaded] = useState(false);
  const [dropError, setDropError] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [youtubeOpen, setYoutubeOpen] = useState(false);
  const busy = homeImport.isBusy;

  useEffect(() => {
    void loadAll().finally(() => setLoaded(true));
  }, [loadAll]);

  const tiles = recentProjects.slice(0, RECENT_TILE_LIMIT);

  // A finished import: say where we are going, forget the import, open the Studio for the video.
  const target = homeImport.navigationTarget;
  useEffect(() => {
    if (!target) return;
    const { clearNavigationTarget, reset } = useHomeImportStore.getState();
    clearNavigationTarget();
    showToast("Opening Shorts Studio…");
    reset();
    void navigate(studioPath(target.projectId, target.videoId));
  }, [target, navigate, showToast]);

  /** Native picker (the browser's own in a browser), then the back end's check of each file; a refused file says why above the drop zone. */
  const importFromComputer = useCallback(async () => {
    setDropError(null);
    let sources: string[] | File[] | null;
    try {
      sources = (await getShellKind()) === "browser" ? await chooseBrowserFiles(VIDEO_FILE_ACCEPT, true) : await invoke("video_import_pick_files");
    } catch (reason) {
      setDropError(errorMessage(reason));
      return;
    }
    if (!sources || sources.length === 0) return;
    const { files, errors } = await checkPicked(sources);
    if (errors.length > 0) setDropError(errors.join("\n"));
    if (files.length > 0) await useHomeImportStore.getState().importFromComputer(files);
  }, []);

  /** Opens a project, then the Studio with its first video; `withoutVideo` says where to go when it has none. */
  async function openProject(project: ProjectSummary, withoutVideo: (id: string) => string) {
    setOpenError(null);
    try {
      const opened = await invoke("projects_open", { id: project.id });
      setActiveProject(opened);
      const first = opened.videos[0];
      void navigate(first ? studioPath(opened.id, first.id) : withoutVideo(opened.id));
    } catch (reason) {
      setOpenError(errorMessage(reason));
    }
  }

  const latest = recentProjects[0];
  return (
    <div className="home">
      <PageHeader title="Home" description={DESCRIPTION} badge="Clip Studio" />
      {openError && <ErrorBanner message={openError} onDismiss={() => setOpenError(null)} />}

      {latest && <ContinueCard project={latest} busy={busy} onContinue={() => void openProject(latest, (id) => studioPath(id))} />}

      <ActionCards disabled={busy} onImportFromComputer={() => void importFromComputer()} onImportFromYoutube={() => setYoutubeOpen(true)} />

      <div className="home-drop">
        {dropError && <ErrorBanner message={dropError} onDismiss={() => setDropError(null)} />}
        <DropZone
          disabled={busy}
          onFiles={(files) => {
            setDropError(null);
            void useHomeImportStore.getState().importFromComputer(files);
          }}
          onError={setDropError}
        />
      </div>

      {loaded && recentProjects.length === 0 ? (
        <EmptyState
          icon={FolderPlus}
          title="No projects yet"
          description="Import a video from your computer or YouTube to create your first clip project. Everything stays on your device."
          action={{ label: "Import from computer", onClick: () => void importFromComputer() }}
        />
      ) : (
        tiles.length > 0 && (
          <RecentProjects
            projects={tiles}
            busy={busy}
            onOpen={(project) => void openProject(project, (id) => `/projects/${encodeURIComponent(id)}/import`)}
          />
        )
      )}

      {youtubeOpen && (
        <YoutubeDialog onClose={() => setYoutubeOpen(false)} onSubmit={(url) => void useHomeImportStore.getState().importFromYoutube(url)} />
      )}
      <ImportOverlay
        phase={homeImport.phase}
        fileName={homeImport.fileName}
        progressPercent={homeImport.progressPercent}
        message={homeImport.message}
        error={homeImport.error}
        copy={homeImport.copy}
        onCancel={() => void homeImport.cancelCopy()}
        onDismiss={homeImport.reset}
      />
    </div>
  );
}
