import { create } from "zustand";

import { invoke, listen, type Unlisten } from "../bridge/client";
import { toAppError } from "../bridge/errors";
import type { ImportedVideo } from "../bridge/types";
import { createCancelRequests } from "../lib/cancelRequests";
import type { PickedVideo } from "../lib/dropZone";
import { friendlyImportMessage } from "../lib/friendlyErrors";
import {
  copyOverlayPercent,
  failureText,
  type HomeImportPhase,
  youtubeCheckOutcome,
  youtubeCopyPercent,
  youtubeOverlayPercent,
  youtubeProjectBaseName,
} from "../lib/homeImportRules";
import { newJobId } from "../lib/ids";
import { MAX_IMPORT_FILE_BYTES } from "../lib/importLimits";
import { cancelPickedImport, importPickedVideo } from "../lib/videoSources";
import { projectNameFromFileName, uniqueProjectName } from "../lib/projectNaming";
import { useProjectsStore } from "./projects";
import { shortsJobStore } from "./shortsJob";
import { useToastStore } from "./toast";

export interface NavigationTarget {
  projectId: string;
  videoId: string;
}

/** The copy under way: its job (for Cancel) and how far it is. */
export interface HomeCopy {
  jobId: string;
  bytesCopied: number;
  totalBytes: number;
  /** 1-based file number and how many files this import copies. */
  fileNumber: number;
  fileCount: number;
  cancelRequested: boolean;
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
  /** While a file is copied into the project: its progress in bytes, and Cancel. */
  copy: HomeCopy | null;
  /** Set when an import has finished: the screen goes to the Studio for it and clears this. */
  navigationTarget: NavigationTarget | null;

  /** Creates a project named after the first video and copies the videos in, one after another. */
  importFromComputer: (videos: readonly PickedVideo[]) => Promise<void>;
  /** Creates a project for the address, downloads the video into it and imports the download. */
  importFromYoutube: (url: string) => Promise<void>;
  /** Asks the running copy to stop (once); the import then ends without an error and its empty project goes. */
  cancelCopy: () => Promise<void>;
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
  copy: null,
  navigationTarget: null,
};

export const CANCELLED_TOAST = "Import cancelled — nothing was kept.";

async function freeProjectName(base: string): Promise<string> {
  const projects = await invoke("projects_list");
  return uniqueProjectName(base, projects.map((p) => p.name));
}

function refreshProjectLists(): void {
  void useProjectsStore.getState().loadAll();
}

/**
 * The project an import flow made, removed again when the flow fails before any video landed in
 * it, so a failed download or copy leaves no empty project behind. Its own failure is not news.
 */
async function removeIfEmpty(projectId: string | null, landed: number): Promise<void> {
  if (projectId === null || landed > 0) return;
  try {
    await invoke("projects_delete", { id: projectId });
  } catch {
    // The project stays listed; the flow's own failure is what the overlay shows.
  }
}

export const useHomeImportStore = create<HomeImportState>()((set, get) => {
  const cancels = createCancelRequests(cancelPickedImport);
  // Whether the user asked the running flow's copy to stop; read when that copy fails.
  let cancelAsked = false;

  /**
   * Copies one file into the project with a fresh job id, following its byte progress; `percent`
   * places the copy's share of the file on the overlay.
   */
  async function importVideo(projectId: string, source: Pick<PickedVideo, "path" | "file">, file: { number: number; count: number }, percent: (fraction: number) => number): Promise<ImportedVideo> {
    const jobId = newJobId();
    set({ copy: { jobId, bytesCopied: 0, totalBytes: 0, fileNumber: file.number, fileCount: file.count, cancelRequested: false } });
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await listen("video-import-progress", (event) => {
        if (event.jobId !== jobId) return;
        cancels.onActivity(jobId);
        const copy = get().copy;
        if (!copy || copy.jobId !== jobId || event.phase !== "importing" || event.totalBytes <= 0) return;
        set({
          copy: { ...copy, bytesCopied: event.bytesProcessed, totalBytes: event.totalBytes },
          progressPercent: Math.max(get().progressPercent, percent(event.bytesProcessed / event.totalBytes)),
        });
      });
      return await importPickedVideo(source, {
        projectId,
        jobId,
        durationSeconds: null,
        maxFileSizeBytes: MAX_IMPORT_FILE_BYTES,
        autoProcess: false,
        skipHash: true,
      });
    } finally {
      unlisten?.();
      cancels.forget(jobId);
      if (get().copy?.jobId === jobId) set({ copy: null });
    }
  }

  /** The end of a flow that brought `video` in: the screen goes to the Studio for it. */
  function finished(projectId: string, video: ImportedVideo, fileName: string) {
    set({
      phase: "complete",
      progressPercent: 100,
      message: "Ready — choose your settings",
      fileName,
      videoId: video.id,
      isBusy: false,
      copy: null,
      navigationTarget: { projectId, videoId: video.id },
    });
    refreshProjectLists();
  }

  /** The end of a failed flow: its empty project goes; a stop the user asked for is no error. */
  async function failed(reason: unknown, fallback: string, projectId: string | null, landed: number, cancelled: boolean) {
    await removeIfEmpty(projectId, landed);
    refreshProjectLists();
    if (cancelled && toAppError(reason).code === "IMPORT_CANCELLED") {
      set({ ...IDLE });
      useToastStore.getState().showToast(CANCELLED_TOAST);
      return;
    }
    const failure = toAppError(reason);
    const text = failure.code === "IMPORT_CANCELLED" ? friendlyImportMessage(failure) : failureText(reason, fallback);
    set({ phase: "error", error: text, isBusy: false, copy: null });
  }

  return {
    ...IDLE,

    importFromComputer: async (videos) => {
      const first = videos[0];
      if (get().isBusy || !first) return;
      set({ ...IDLE, phase: "creating_project", progressPercent: 10, message: "Creating project…", fileName: first.fileName, isBusy: true });
      // The Studio must not show a shorts job of an earlier video for the new one.
      shortsJobStore.getState().reset();
      let projectId: string | null = null;
      let landed = 0;
      cancelAsked = false;
      try {
        const name = await freeProjectName(projectNameFromFileName(first.fileName));
        const project = await invoke("projects_create", { name });
        projectId = project.id;
        set({ projectId: project.id, phase: "importing", progressPercent: 40, message: "Copying video…" });
        let last: ImportedVideo | null = null;
        for (const [index, video] of videos.entries()) {
          last = await importVideo(project.id, video, { number: index + 1, count: videos.length }, (f) => copyOverlayPercent(index, videos.length, f));
          landed += 1;
          set({ progressPercent: copyOverlayPercent(index + 1, videos.length, 0) });
        }
        if (!last) throw new Error("Import failed.");
        finished(project.id, last, first.fileName);
      } catch (reason) {
        await failed(reason, "Import failed.", projectId, landed, cancelAsked);
      }
    },

    importFromYoutube: async (url) => {
      if (get().isBusy) return;
      set({ ...IDLE, phase: "creating_project", progressPercent: 5, message: "Preparing…", fileName: "YouTube video", isBusy: true });
      shortsJobStore.getState().reset();
      let unlisten: Unlisten | null = null;
      let projectId: string | null = null;
      cancelAsked = false;
      try {
        const check = await invoke("youtube_validate_url", { url });
        const name = await freeProjectName(youtubeProjectBaseName(check));
        const project = await invoke("projects_create", { name });
        projectId = project.id;
        set({ projectId: project.id, phase: "downloading", progressPercent: 15, message: "Downloading from YouTube…" });

        const recheck = youtubeCheckOutcome(await invoke("youtube_validate_url", { url }), url);
        const address = recheck.ok ? recheck.value : url;
        const jobId = newJobId();
        unlisten = await listen("youtube-download-progress", (event) => {
          if (event.jobId !== jobId || get().phase !== "downloading") return;
          // yt-dlp counts each stream (video, then audio) from 0: the bar keeps its highest figure.
          set({ progressPercent: Math.max(get().progressPercent, youtubeOverlayPercent(event.progressPercent)), message: event.message });
        });
        const download = await invoke("youtube_download", { url: address, projectId: project.id, jobId });
        unlisten();
        unlisten = null;

        const video = await importVideo(project.id, { path: download.filePath }, { number: 1, count: 1 }, youtubeCopyPercent);
        finished(project.id, video, video.originalFileName);
      } catch (reason) {
        unlisten?.();
        unlisten = null;
        await failed(reason, "YouTube import failed.", projectId, 0, cancelAsked);
      } finally {
        unlisten?.();
      }
    },

    cancelCopy: async () => {
      const copy = get().copy;
      if (!copy || copy.cancelRequested) return;
      cancelAsked = true;
      set({ copy: { ...copy, cancelRequested: true } });
      await cancels.request(copy.jobId);
    },

    clearNavigationTarget: () => set({ navigationTarget: null }),
    reset: () => set({ ...IDLE }),
  };
});
