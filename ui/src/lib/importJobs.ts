// Import jobs and processing tracks of the per-project import screen, as plain data with pure
// updates, so the store only wires them to commands and events.
import type {
  ImportedVideo,
  VideoImportProgressEvent,
  VideoProcessorErrorEvent,
  VideoProcessorProgressEvent,
} from "../bridge/types";
import type { PickedVideo } from "./dropZone";
import { IMPORT_ERROR_MESSAGES } from "./friendlyErrors";
import { isAllowedVideoExtension, MAX_IMPORT_FILE_BYTES } from "./importLimits";

export type ImportPhase = "queued" | "validating" | "importing" | "saving" | "complete" | "cancelled" | "error";

export interface ImportJob {
  jobId: string;
  projectId: string;
  fileName: string;
  fileSizeBytes: number;
  filePath: string;
  /** The browser's file, uploaded instead of copied from `filePath`. */
  file?: File;
  durationSeconds: number | null;
  extension: string;
  mimeType: string;
  phase: ImportPhase;
  bytesProcessed: number;
  totalBytes: number;
  progressPercent: number;
  errorCode: string | null;
  errorMessage: string | null;
  video: ImportedVideo | null;
}

export const IMPORT_PHASE_LABELS: Readonly<Record<ImportPhase, string>> = {
  queued: "Queued",
  validating: "Validating…",
  importing: "Importing…",
  saving: "Saving metadata…",
  complete: "Complete",
  cancelled: "Cancelled",
  error: "Failed",
};

const RUNNING: ReadonlySet<ImportPhase> = new Set(["queued", "validating", "importing", "saving"]);

export function isJobRunning(job: ImportJob): boolean {
  return RUNNING.has(job.phase);
}

/** "Recent Activity" shows at most this many finished jobs. */
export const RECENT_ACTIVITY_LIMIT = 5;

export function newImportJob(jobId: string, projectId: string, file: PickedVideo): ImportJob {
  return {
    jobId,
    projectId,
    fileName: file.fileName,
    fileSizeBytes: file.fileSizeBytes,
    filePath: file.path,
    ...(file.file ? { file: file.file } : {}),
    durationSeconds: file.durationSeconds,
    extension: file.extension,
    mimeType: file.mimeType,
    phase: "queued",
    bytesProcessed: 0,
    totalBytes: file.fileSizeBytes,
    progressPercent: 0,
    errorCode: null,
    errorMessage: null,
    video: null,
  };
}

export interface LocalCheckFailure {
  code: string;
  message: string;
}

/**
 * The check made before anything is sent: a name, a size above 0 and at most 5 GiB, and an
 * accepted extension. The first failing rule is reported, with the friendly text.
 */
export function checkFileLocally(file: { fileName: string; fileSizeBytes: number; extension: string }): LocalCheckFailure | null {
  if (file.fileName.trim() === "") return { code: "INVALID_NAME", message: "File name is required." };
  const rule = (code: string): LocalCheckFailure => ({ code, message: IMPORT_ERROR_MESSAGES[code]! });
  if (!(file.fileSizeBytes > 0)) return rule("EMPTY_FILE");
  if (file.fileSizeBytes > MAX_IMPORT_FILE_BYTES) return rule("FILE_TOO_LARGE");
  if (!isAllowedVideoExtension(file.extension)) return rule("UNSUPPORTED_FORMAT");
  return null;
}

const EVENT_PHASES: ReadonlySet<string> = new Set(["validating", "importing", "saving", "complete"]);

/**
 * A job after one "video-import-progress" event of its own. A job that has already ended keeps
 * its end (a late event cannot bring a cancelled job back to life).
 */
export function applyImportProgress(job: ImportJob, event: VideoImportProgressEvent): ImportJob {
  if (!isJobRunning(job)) return job;
  return {
    ...job,
    phase: EVENT_PHASES.has(event.phase) ? (event.phase as ImportPhase) : job.phase,
    bytesProcessed: event.bytesProcessed,
    totalBytes: event.totalBytes > 0 ? event.totalBytes : job.totalBytes,
    progressPercent: Number.isFinite(event.progressPercent) ? Math.min(100, Math.max(0, event.progressPercent)) : job.progressPercent,
  };
}

export function completeJob(job: ImportJob, video: ImportedVideo): ImportJob {
  return { ...job, phase: "complete", progressPercent: 100, bytesProcessed: job.totalBytes, video, errorCode: null, errorMessage: null };
}

export function failJob(job: ImportJob, code: string, message: string): ImportJob {
  const phase: ImportPhase = code === "IMPORT_CANCELLED" ? "cancelled" : "error";
  return { ...job, phase, errorCode: code, errorMessage: message };
}

/** Replaces the job named `jobId` by `update(job)`; other jobs, and a missing one, stay. */
export function updateJob(jobs: readonly ImportJob[], jobId: string, update: (job: ImportJob) => ImportJob): ImportJob[] {
  return jobs.map((job) => (job.jobId === jobId ? update(job) : job));
}

/** "Clear": keeps only the jobs still running. */
export function clearFinishedJobs(jobs: readonly ImportJob[]): ImportJob[] {
  return jobs.filter(isJobRunning);
}

export interface ProcessingTrack {
  videoId: string;
  fileName: string;
  phase: string;
  progressPercent: number;
  message: string;
  /** The processing job, once it has reported: what Cancel stops. */
  jobId?: string;
  /** Cancel was pressed and the job has not ended yet. */
  cancelRequested?: boolean;
}

export type ProcessingTracks = Readonly<Record<string, ProcessingTrack>>;

export function queuedTrack(video: ImportedVideo): ProcessingTrack {
  return { videoId: video.id, fileName: video.originalFileName, phase: "queued", progressPercent: 0, message: "Queued for processing…" };
}

/** The track after a progress event; a Cancel already pressed stays pressed. */
export function trackFromProgress(event: VideoProcessorProgressEvent, previous?: ProcessingTrack): ProcessingTrack {
  const track: ProcessingTrack = {
    videoId: event.videoId,
    fileName: event.fileName,
    phase: event.phase,
    progressPercent: event.progressPercent,
    message: event.message,
    jobId: event.jobId,
  };
  return previous?.cancelRequested && previous.jobId === event.jobId ? { ...track, cancelRequested: true } : track;
}

/** The track a final processing failure leaves: "cancelled" or "failed", with `message`. */
export function trackFromError(previous: ProcessingTrack | undefined, event: VideoProcessorErrorEvent, message: string): ProcessingTrack {
  return {
    videoId: event.videoId,
    fileName: previous?.fileName ?? "",
    phase: event.code === "PROCESS_CANCELLED" ? "cancelled" : "failed",
    progressPercent: previous?.progressPercent ?? 0,
    message,
  };
}

/** Phases in which a video is still being worked on (a failed or cancelled track is not). */
export function isTrackActive(track: ProcessingTrack | undefined): boolean {
  return track !== undefined && track.phase !== "failed" && track.phase !== "cancelled";
}

/** The badge of a video row: the track's phase while one exists, else the stored status, else "pending". */
export function videoStatusBadge(video: ImportedVideo, track: ProcessingTrack | undefined): string {
  if (track) return track.phase;
  return video.processingStatus?.trim() ? video.processingStatus : "pending";
}

export type BadgeTone = "success" | "danger" | "muted" | "progress";

export function badgeTone(status: string): BadgeTone {
  if (status === "completed") return "success";
  if (status === "failed") return "danger";
  if (status === "cancelled" || status === "pending") return "muted";
  return "progress";
}

/** "Proxy · 4 thumbnails · waveform" for a completed video with a proxy; null otherwise. */
export function processedSummary(video: ImportedVideo): string | null {
  if (video.processingStatus !== "completed" || !video.proxyPath) return null;
  const thumbnails = `Proxy · ${video.thumbnailPaths.length} thumbnails`;
  return video.waveformPath ? `${thumbnails} · waveform` : thumbnails;
}

/** The first 12 characters of the hash and an ellipsis: "3f2a…" style. */
export function hashPrefix(fileHash: string): string {
  return `${fileHash.slice(0, 12)}…`;
}

/** Seconds as minutes:seconds, rounded to the second: 35 → "0:35", 3725.4 → "62:05". */
export function formatMinutesSeconds(seconds: number | null | undefined): string | null {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds < 0) return null;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/**
 * A file inside a project folder as an absolute path: the folder joined with a stored relative
 * path ("Thumbnails/x.jpg"), using the folder's own separator.
 */
export function projectFilePath(projectPath: string, relativePath: string): string {
  const separator = projectPath.includes("\\") && !projectPath.includes("/") ? "\\" : "/";
  const folder = projectPath.replace(/[\\/]+$/, "");
  return `${folder}${separator}${relativePath.split("/").join(separator)}`;
}
