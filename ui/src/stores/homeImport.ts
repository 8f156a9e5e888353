import { create } from "zustand";

import { invoke, listen, type Unlisten } from "../bridge/client";
import type { ImportedVideo } from "../bridge/types";
import type { PickedVideo } from "../lib/dropZone";
import { newJobId } from "../lib/ids";
import { MAX_IMPORT_FILE_BYTES } from "../lib/importLimits";
import { projectNameFromFileName, uniqueProjectName } from "../lib/projectNaming";
import {
  failureText,
  type HomeImportPhase,
  youtubeCheckOutcome,
  youtubeOverlayPercent,
  youtubeProjectBaseName,
} from "../screens/home/importRules";
import { useProjectsStore } from "./projects";
import { shortsJobStore } from "./shortsJob";

export interface NavigationTarget {
  projectId: string;
  videoId: string;
}

interface HomeImportState {
  phase: HomeImportPhase;
  progressPercent: number;
  message: string;
  projectId: string | null;
  videoId: string | null;
  fileName: string;
  error: string | null;
  isBusy: boolean;
  /** Set when an import has finished: the screen goes to the Studio for it and clears this. */
  navigationTarget: NavigationTarget | null;

  /** Creates a project named after the first video and copies the videos in, one after another. */
  importFromComputer: (videos: readonly PickedVideo[]) => Promise<void>;
  /** Creates a project for the address, downloads the video into it and imports the download. */
  importFromYoutube: (url: string) => Promise<void>;
  clearNavigationTarget: () => void;
  reset: () => void;
}

const IDLE = {
  phase: "idle" as HomeImportPhase,
  progressPercent: 0,
  message: "",
  projectId: null,
  videoId: null,
  fileName: "",
  error: null,
  isBusy: false,
  navigationTarget: null,
};

async function freeProjectName(base: string): Promise<string> {
  const projects = await invoke("projects_list");
  return uniqueProjectName(base, projects.map((p) => p.name));
}

function importVideo(projectId: string, sourcePath: string): Promise<ImportedVideo> {
  return invoke("video_import_file", {
    projectId,
    sourcePath,
    jobId: newJobId(),
    durationSeconds: null,
    maxFileSizeBytes: MAX_IMPORT_FILE_BYTES,
    autoProcess: false,
    skipHash: true,
  });
}

function refreshProjectLists(): void {
  void useProjectsStore.getState().loadAll();
}

export const useHomeImportStore = create<HomeImportState>()((set, get) => ({
  ...IDLE,

  importFromComputer: async (videos) => {
    const first = videos[0];
    if (get().isBusy || !first) return;
    set({ ...IDLE, phase: "creating_project", progressPercent: 10, message: "Creating project…", fileName: first.fileName, isBusy: true });
    // The Studio must not show a shorts job of an earlier video for the new one.
    shortsJobStore.getState().reset();
    try {
      const name = await freeProjectName(projectNameFromFileName(first.fileName));
      const project = await invoke("projects_create", { name });
      set({ projectId: project.id, phase: "importing", progressPercent: 40, message: "Copying video…" });
      let last: ImportedVideo | null = null;
      for (const video of videos) last = await importVideo(project.id, video.path);
      if (!last) throw new Error("Import failed.");
      set({
        phase: "complete",
        progressPercent: 100,
        message: "Ready — choose your settings",
        videoId: last.id,
        isBusy: false,
        navigationTarget: { projectId: project.id, videoId: last.id },
      });
      refreshProjectLists();
    } catch (reason) {
      set({ phase: "error", error: failureText(reason, "Import failed."), isBusy: false });
    }
  },

  importFromYoutube: async (url) => {
    if (get().isBusy) return;
    set({ ...IDLE, phase: "creating_project", progressPercent: 5, message: "Preparing…", fileName: "YouTube video", isBusy: true });
    shortsJobStore.getState().reset();
    let unlisten: Unlisten | null = null;
    try {
      const check = await invoke("youtube_validate_url", { url });
      const name = await freeProjectName(youtubeProjectBaseName(check));
      const project = await invoke("projects_create", { name });
      set({ projectId: project.id, phase: "downloading", progressPercent: 15, message: "Downloading from YouTube…" });

      const recheck = youtubeCheckOutcome(await invoke("youtube_validate_url", { url }), url);
      const address = recheck.ok ? recheck.value : url;
      const jobId = newJobId();
      unlisten = await listen("youtube-download-progress", (event) => {
        if (event.jobId !== jobId || get().phase !== "downloading") return;
        set({ progressPercent: youtubeOverlayPercent(event.progressPercent), message: event.message });
      });
      const download = await invoke("youtube_download", { url: address, projectId: project.id, jobId });
      unlisten();
      unlisten = null;

      const video = await importVideo(project.id, download.filePath);
      set({
        phase: "complete",
        progressPercent: 100,
        message: "Ready — choose your settings",
        fileName: video.originalFileName,
        videoId: video.id,
        isBusy: false,
        navigationTarget: { projectId: project.id, videoId: video.id },
      });
      refreshProjectLists();
    } catch (reason) {
      set({ phase: "error", error: failureText(reason, "YouTube import failed."), isBusy: false });
    } finally {
      unlisten?.();
    }
  },

  clearNavigationTarget: () => set({ navigationTarget: null }),
  reset: () => set({ ...IDLE }),
}));
