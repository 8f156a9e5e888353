import "./home/home.css";

import { FolderPlus } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";

import { errorMessage } from "../bridge/errors";
import type { ProjectSummary } from "../bridge/types";
import { DropZone } from "../components/DropZone";
import { PageHeader } from "../components/PageHeader";
import { EmptyState, ErrorBanner } from "../components/states/StateViews";
import { pickVideos } from "../lib/pickVideos";
import { studioRoute } from "../navigation";
import { useHomeImportStore } from "../stores/homeImport";
import { useProjectsStore } from "../stores/projects";
import { useToastStore } from "../stores/toast";
import { ActionCards } from "./home/ActionCards";
import { ContinueCard } from "./home/ContinueCard";
import { ImportOverlay } from "./home/ImportOverlay";
import { RECENT_TILE_LIMIT, RecentProjects } from "./home/RecentProjects";
import { YoutubeDialog } from "./home/YoutubeDialog";
import { type EmptyProjectTarget, useOpenProject } from "./useOpenProject";

const DESCRIPTION = "Turn long videos into short-form clips — processed on your computer";

export function HomeScreen() {
  const navigate = useNavigate();
  const recentProjects = useProjectsStore((s) => s.recentProjects);
  const loadAll = useProjectsStore((s) => s.loadAll);
  const openAndGo = useOpenProject();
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
    void navigate(studioRoute(target.projectId, target.videoId));
  }, [target, navigate, showToast]);

  /** The chosen videos that passed the check are imported; a refused file says why above the drop zone. */
  const importFromComputer = useCallback(async () => {
    setDropError(null);
    const { files, errors } = await pickVideos();
    if (errors.length > 0) setDropError(errors.join("\n"));
    if (files.length > 0) await useHomeImportStore.getState().importFromComputer(files);
  }, []);

  async function openProject(project: ProjectSummary, whenEmpty: EmptyProjectTarget) {
    setOpenError(null);
    try {
      await openAndGo(project.id, whenEmpty);
    } catch (reason) {
      setOpenError(errorMessage(reason));
    }
  }

  const latest = recentProjects[0];
  return (
    <div className="home">
      <PageHeader title="Home" description={DESCRIPTION} badge="Clip Studio" />
      {openError && <ErrorBanner message={openError} onDismiss={() => setOpenError(null)} />}

      {latest && <ContinueCard project={latest} busy={busy} onContinue={() => void openProject(latest, "studio")} />}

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
            onOpen={(project) => void openProject(project, "import")}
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
