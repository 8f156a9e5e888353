import { create } from "zustand";

import { invoke } from "../bridge/client";
import { errorMessage, toAppError } from "../bridge/errors";
import type {
  ImportedVideo,
  VideoImportCompleteEvent,
  VideoImportErrorEvent,
  VideoImportProgressEvent,
  VideoProcessorCompleteEvent,
  VideoProcessorErrorEvent,
  VideoProcessorProgressEvent,
} from "../bridge/types";
import type { PickedVideo } from "../lib/dropZone";
import { createCancelRequests } from "../lib/cancelRequests";
import { friendlyImportMessage, friendlyProcessingMessage } from "../lib/friendlyErrors";
import { newJobId } from "../lib/ids";
import {
  applyImportProgress,
  checkFileLocally,
  clearFinishedJobs,
  completeJob,
  failJob,
  isJobRunning,
  isTrackActive,
  newImportJob,
  queuedTrack,
  trackFromError,
  trackFromProgress,
  updateJob,
  type ImportJob,
  type ProcessingTrack,
} from "../lib/importJobs";
import { MAX_IMPORT_FILE_BYTES } from "../lib/importLimits";
import { cancelPickedImport, importPickedVideo } from "../lib/videoSources";

interface ProjectImportState {
  /** Newest first. Jobs of every project of this run; screens show their project's. */
  jobs: ImportJob[];
  importedVideos: ImportedVideo[];
  /** By video id, for the open project only. */
  processingTracks: Record<string, ProcessingTrack>;
  isLoadingVideos: boolean;
  error: string | null;
  activeProjectId: string | null;

  /** The screen of `projectId` is shown: its events count from now on. */
  enter: (projectId: string) => void;
  /** The screen is left: processing tracks are dropped, events of no project count. */
  leave: () => void;
  loadVideos: (projectId: string) => Promise<void>;
  /**
   * Imports the files one after another (also across calls: a second drop waits for the
   * first). Resolves when these files are done.
   */
  importFiles: (projectId: string, files: readonly PickedVideo[]) => Promise<void>;
  cancelJob: (jobId: string) => Promise<void>;
  /** Stops the processing of a video of the open project (one request per click). */
  cancelProcessing: (videoId: string) => Promise<void>;
  clearFinished: () => void;
  dismissError: () => void;

  onImportProgress: (event: VideoImportProgressEvent) => void;
  onImportComplete: (event: VideoImportCompleteEvent) => void;
  onImportError: (event: VideoImportErrorEvent) => void;
  onProcessorProgress: (event: VideoProcessorProgressEvent) => void;
  onProcessorComplete: (event: VideoProcessorCompleteEvent) => void;
  onProcessorError: (event: VideoProcessorErrorEvent) => void;
}

const FINAL_STATUSES: ReadonlySet<string> = new Set(["completed", "failed", "cancelled"]);

function withVideo(videos: readonly ImportedVideo[], video: ImportedVideo): ImportedVideo[] {
  return videos.some((v) => v.id === video.id) ? videos.map((v) => (v.id === video.id ? video : v)) : [...videos, video];
}

export const useProjectImportStore = create<ProjectImportState>()((set, get) => {
  // Imports run strictly one after another; each new batch waits for the one before.
  let queue: Promise<void> = Promise.resolve();

  const patchJob = (jobId: string, update: (job: ImportJob) => ImportJob) => set((s) => ({ jobs: updateJob(s.jobs, jobId, update) }));
  const jobOf = (jobId: string) => get().jobs.find((j) => j.jobId === jobId);
  const isActive = (projectId: string) => get().activeProjectId === projectId;

  // One stop request per click: asked again only when the back end had not registered the job yet.
  const cancels = createCancelRequests(
    cancelPickedImport,
    (jobId) => patchJob(jobId, (job) => (isJobRunning(job) ? failJob(job, "IMPORT_CANCELLED", friendlyImportMessage({ code: "IMPORT_CANCELLED" })) : job)),
  );

  const importOne = async (jobId: string) => {
    const start = jobOf(jobId);
    if (!start || !isJobRunning(start)) return; // cancelled while it waited
    patchJob(jobId, (job) => ({ ...job, phase: "validating" }));
    const local = checkFileLocally(start);
    if (local) {
      patchJob(jobId, (job) => failJob(job, local.code, local.message));
      return;
    }
    if (!jobOf(jobId) || !isJobRunning(jobOf(jobId)!)) return;
    patchJob(jobId, (job) => ({ ...job, phase: "importing" }));
    try {
      const video = await importPickedVideo({ path: start.filePath, file: start.file }, {
        projectId: start.projectId,
        jobId,
        durationSeconds: start.durationSeconds,
        maxFileSizeBytes: MAX_IMPORT_FILE_BYTES,
        autoProcess: true,
        skipHash: false,
      });
      patchJob(jobId, (job) => completeJob(job, video));
      if (isActive(start.projectId)) {
        set((s) => ({
          importedVideos: withVideo(s.importedVideos, video),
          // Processing may already have reported; its track is newer than "queued".
          processingTracks: s.processingTracks[video.id] ? s.processingTracks : { ...s.processingTracks, [video.id]: queuedTrack(video) },
        }));
      }
    } catch (reason) {
      const failure = toAppError(reason);
      patchJob(jobId, (job) => failJob(job, failure.code, friendlyImportMessage(failure)));
    } finally {
      cancels.forget(jobId);
    }
    if (isActive(start.projectId)) await get().loadVideos(start.projectId);
  };

  const processingCancels = createCancelRequests((jobId) => invoke("video_processor_cancel", { jobId }));

  return {
    jobs: [],
    importedVideos: [],
    processingTracks: {},
    isLoadingVideos: false,
    error: null,
    activeProjectId: null,

    enter: (projectId) =>
      set((s) => ({
        activeProjectId: projectId,
        error: null,
        processingTracks: {},
        // Until the first list arrives the screen shows placeholders, not "no videos".
        isLoadingVideos: true,
        importedVideos: s.activeProjectId === projectId ? s.importedVideos : [],
      })),
    leave: () => set({ activeProjectId: null, processingTracks: {} }),

    loadVideos: async (projectId) => {
      set({ isLoadingVideos: true });
      try {
        const videos = await invoke("video_import_list", { projectId });
        if (!isActive(projectId)) return;
        set((s) => {
          // A "queued" track whose video has meanwhile finished would never hear of it again.
          const tracks = Object.fromEntries(
            Object.entries(s.processingTracks).filter(([id, track]) => {
              const stored = videos.find((v) => v.id === id);
              return !(track.phase === "queued" && stored && FINAL_STATUSES.has(stored.processingStatus));
            }),
          );
          return { importedVideos: videos, processingTracks: tracks };
        });
      } catch (reason) {
        if (isActive(projectId)) set({ error: errorMessage(reason) });
      } finally {
        if (isActive(projectId)) set({ isLoadingVideos: false });
      }
    },

    importFiles: (projectId, files) => {
      const added = files.map((file) => newImportJob(newJobId(), projectId, file));
      if (added.length === 0) return queue;
      set((s) => ({ jobs: [...[...added].reverse(), ...s.jobs] }));
      const run = queue.then(async () => {
        for (const job of added) await importOne(job.jobId);
      });
      queue = run.catch(() => {});
      return queue;
    },

    cancelJob: async (jobId) => {
      const job = jobOf(jobId);
      if (!job || !isJobRunning(job)) return;
      if (job.phase === "queued" || job.phase === "validating") {
        // Nothing has been sent yet: the job just never starts.
        patchJob(jobId, (j) => failJob(j, "IMPORT_CANCELLED", friendlyImportMessage({ code: "IMPORT_CANCELLED" })));
        return;
      }
      await cancels.request(jobId);
    },

    cancelProcessing: async (videoId) => {
      const track = get().processingTracks[videoId];
      if (!track?.jobId || track.cancelRequested || !isTrackActive(track)) return;
      set((s) => ({ processingTracks: { ...s.processingTracks, [videoId]: { ...track, cancelRequested: true } } }));
      // The job's error event (PROCESS_CANCELLED) ends the track.
      await processingCancels.request(track.jobId);
    },

    clearFinished: () => set((s) => ({ jobs: clearFinishedJobs(s.jobs) })),
    dismissError: () => set({ error: null }),

    onImportProgress: (event) => {
      if (!jobOf(event.jobId)) return;
      patchJob(event.jobId, (job) => applyImportProgress(job, event));
      cancels.onActivity(event.jobId);
    },
    onImportComplete: (event) => {
      if (!jobOf(event.jobId)) return;
      patchJob(event.jobId, (job) => (isJobRunning(job) || job.phase === "complete" ? completeJob(job, event.video) : job));
      if (isActive(event.projectId)) void get().loadVideos(event.projectId);
    },
    onImportError: (event) => {
      if (!jobOf(event.jobId)) return;
      patchJob(event.jobId, (job) => (isJobRunning(job) ? failJob(job, event.code, friendlyImportMessage(event)) : job));
    },

    onProcessorProgress: (event) => {
      if (!isActive(event.projectId)) return;
      processingCancels.onActivity(event.jobId);
      set((s) => ({ processingTracks: { ...s.processingTracks, [event.videoId]: trackFromProgress(event, s.processingTracks[event.videoId]) } }));
    },
    onProcessorComplete: (event) => {
      processingCancels.forget(event.jobId);
      if (!isActive(event.projectId)) return;
      set((s) => {
        const { [event.result.videoId]: _done, ...rest } = s.processingTracks;
        return { processingTracks: rest };
      });
      void get().loadVideos(event.projectId);
    },
    onProcessorError: (event) => {
      processingCancels.forget(event.jobId);
      if (!isActive(event.projectId)) return;
      set((s) => ({
        processingTracks: {
          ...s.processingTracks,
          [event.videoId]: trackFromError(s.processingTracks[event.videoId], event, friendlyProcessingMessage(event)),
        },
      }));
      void get().loadVideos(event.projectId);
    },
  };
});
