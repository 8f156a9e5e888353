// Records exchanged with the back end, with the back end's camelCase keys. Times are RFC 3339
// strings; sizes are byte counts.

/** The failure shape of every command; `details` is left out when absent. */
export interface AppError {
  code: string;
  message: string;
  details?: Record<string, string>;
}

export interface FfmpegBinaries {
  ffmpegPath: string;
  ffprobePath: string;
  ffmpegVersion: string | null;
  ffprobeVersion: string | null;
}

export interface FfmpegStatus {
  available: boolean;
  verifiedAt: string;
  binaries: FfmpegBinaries | null;
  errorCode: string | null;
  errorMessage: string | null;
}

export interface ProjectSettings {
  autoSave: boolean;
  defaultExportFormat: string;
  notes: string;
}

export interface ProjectStatistics {
  clipCount: number;
  exportCount: number;
  audioCount: number;
  captionCount: number;
  videoCount: number;
  totalSizeBytes: number;
}

export interface VideoTechnicalMetadata {
  durationSeconds: number | null;
  width: number;
  height: number;
  fps: number | null;
  bitrate: number;
  videoCodec: string;
  audioCodec: string | null;
  rotation: number;
}

export interface ImportedVideo {
  id: string;
  originalFileName: string;
  storedFileName: string;
  relativePath: string;
  absolutePath: string;
  fileHash: string;
  fileSizeBytes: number;
  mimeType: string;
  extension: string;
  durationSeconds: number | null;
  importedAt: string;
  technicalMetadata: VideoTechnicalMetadata | null;
  thumbnailPath: string | null;
  thumbnailPaths: string[];
  previewPaths: string[];
  proxyPath: string | null;
  waveformPath: string | null;
  processingStatus: string;
  processedAt: string | null;
  processingError: string | null;
  retryCount: number;
}

export interface ProjectConfig {
  id: string;
  name: string;
  version: string;
  path: string;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt: string;
  favorite: boolean;
  settings: ProjectSettings;
  statistics: ProjectStatistics;
  videos: ImportedVideo[];
}

/** The list form of a project. */
export interface ProjectSummary {
  id: string;
  name: string;
  path: string;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt: string;
  favorite: boolean;
  statistics: ProjectStatistics;
  /** Absolute path of the poster (the first thumbnail of its first processed video), or null. */
  posterPath: string | null;
}

export interface WorkspaceInfo {
  root: string;
  projectCount: number;
}

/** `projects_overview`: what the project screens show, from one listing of the workspace. */
export interface ProjectsOverview {
  workspace: WorkspaceInfo;
  projects: ProjectSummary[];
  recentProjects: ProjectSummary[];
}

export interface CreateProjectInput {
  name: string;
}

export interface ProjectIdInput {
  id: string;
}

export interface RenameProjectInput {
  id: string;
  newName: string;
}

export interface UpdateProjectSettingsInput {
  id: string;
  settings: ProjectSettings;
}

export interface OpenProjectPathInput {
  path: string;
}

// Clip detection (clips.json). Times are seconds from the start of the video.

export interface SceneSegment {
  startSec: number;
  endSec: number;
  changeTimeSec: number;
  score: number;
}

export interface SilenceSegment {
  startSec: number;
  endSec: number;
}

export interface SpeakingSegment {
  startSec: number;
  endSec: number;
}

export interface MotionSegment {
  startSec: number;
  endSec: number;
  intensity: number;
}

export interface FaceSegment {
  startSec: number;
  endSec: number;
  faceCount: number;
  presenceScore: number;
  mainSpeakerScore: number;
}

export interface TimelineMarker {
  timeSec: number;
  markerType: "scene" | "motion" | "face";
  label: string;
  intensity: number;
}

export interface SegmentScores {
  motionScore: number;
  facePresenceScore: number;
  speechActivityScore: number;
  sceneStabilityScore: number;
  overallScore: number;
}

export interface ScoredSegment {
  startSec: number;
  endSec: number;
  scores: SegmentScores;
}

export interface SuggestedClip {
  id: string;
  startSec: number;
  endSec: number;
  durationSec: number;
  targetDurationSec: number;
  aiScore: number;
  reason: string;
  scores: SegmentScores;
}

export interface ClipDetectionResult {
  videoId: string;
  projectId: string;
  analyzedAt: string;
  durationSeconds: number;
  scenes: SceneSegment[];
  silentSegments: SilenceSegment[];
  speakingSegments: SpeakingSegment[];
  motionSegments: MotionSegment[];
  faceSegments: FaceSegment[];
  timelineMarkers: TimelineMarker[];
  segments: ScoredSegment[];
  suggestedClips: SuggestedClip[];
}

export interface ClipDetectionCatalog {
  version: number;
  updatedAt: string;
  entries: ClipDetectionResult[];
}

export interface AnalyzeClipsInput {
  projectId: string;
  videoId: string;
  jobId: string;
}

export interface CancelClipAnalysisInput {
  jobId: string;
}

export interface GetClipAnalysisInput {
  projectId: string;
  videoId?: string | null;
}

export interface ExportSuggestedClipsInput {
  projectId: string;
  videoId: string;
  /** Labels the clip-export events only. */
  jobId: string;
}

export interface ListClipExportsInput {
  projectId: string;
}

/** One suggested clip rendered to a file in the project's Export folder. */
export interface ExportedClip {
  id: string;
  clipId: string;
  videoId: string;
  fileName: string;
  /** "Export/" + fileName */
  relativePath: string;
  absolutePath: string;
  startSec: number;
  endSec: number;
  /** endSec − startSec, at least 0.1 */
  durationSec: number;
  targetDurationSec: number;
  aiScore: number;
  exportedAt: string;
}

/** The project's AI/exports.json: at most one entry per clipId. */
export interface ClipExportCatalog {
  version: number;
  updatedAt: string;
  entries: ExportedClip[];
}

export interface ValidateVideoInput {
  sourcePath: string;
  maxFileSizeBytes?: number;
}

/** A validation failure is a result with `valid` false, never a rejected call. */
export interface VideoValidationResult {
  valid: boolean;
  fileName: string;
  fileSizeBytes: number;
  extension: string;
  mimeType: string;
  errorCode: string | null;
  errorMessage: string | null;
}

export interface ImportVideoInput {
  projectId: string;
  sourcePath: string;
  jobId: string;
  durationSeconds?: number | null;
  maxFileSizeBytes?: number;
  autoProcess?: boolean;
  skipHash?: boolean;
}

/** An upload's arguments: the file itself is the request body, `fileName` the name it has. */
export interface UploadVideoInput {
  projectId: string;
  fileName: string;
  jobId: string;
  durationSeconds?: number | null;
  maxFileSizeBytes?: number;
  autoProcess?: boolean;
  skipHash?: boolean;
}

export interface ValidateUploadInput {
  fileName: string;
  fileSizeBytes: number;
  maxFileSizeBytes?: number;
}

export interface ListFoldersInput {
  path: string | null;
  images?: boolean;
}

/** A folder as the in-page chooser sees it: names only, inside the home folder and the workspace. */
export interface FolderListing {
  path: string;
  parent: string | null;
  roots: { label: string; path: string }[];
  folders: string[];
  images: string[];
}

/** Which shell shows the page: a window with native dialogs, or a browser. */
export interface ShellInfo {
  kind: "window" | "browser";
}

export interface ListVideosInput {
  projectId: string;
}

export interface CancelImportInput {
  jobId: string;
}

export interface CancelProcessorInput {
  jobId: string;
}

export interface VideoImportProgressEvent {
  jobId: string;
  projectId: string;
  fileName: string;
  bytesProcessed: number;
  totalBytes: number;
  phase: string;
  progressPercent: number;
}

export interface VideoImportCompleteEvent {
  jobId: string;
  projectId: string;
  video: ImportedVideo;
}

export interface VideoImportErrorEvent {
  jobId: string;
  projectId: string;
  fileName: string;
  code: string;
  message: string;
}

export interface VideoProcessorProgressEvent {
  jobId: string;
  projectId: string;
  videoId: string;
  fileName: string;
  phase: string;
  progressPercent: number;
  message: string;
  attempt: number;
}

export interface VideoProcessorResult {
  videoId: string;
  projectId: string;
  metadata: VideoTechnicalMetadata;
  proxyPath: string;
  waveformPath: string | null;
  posterPath: string | null;
  thumbnailPaths: string[];
  logPath: string;
}

export interface VideoProcessorCompleteEvent {
  jobId: string;
  projectId: string;
  result: VideoProcessorResult;
}

export interface VideoProcessorErrorEvent {
  jobId: string;
  projectId: string;
  videoId: string;
  code: string;
  message: string;
  attempt: number;
}

export interface YoutubeValidateUrlInput {
  url: string;
}

/** When valid, `videoId` and `normalizedUrl` are set; otherwise only `errorMessage`. */
export interface YoutubeUrlCheck {
  valid: boolean;
  videoId: string | null;
  normalizedUrl: string | null;
  errorMessage: string | null;
}

export interface YoutubeDownloadInput {
  url: string;
  projectId: string;
  jobId: string;
}

/** The downloaded file in the project's Temp folder. */
export interface YoutubeDownloadResult {
  filePath: string;
  fileName: string;
  fileSizeBytes: number;
  title: string;
}

/** A running `youtube_download`; `phase` is always "downloading", `progressPercent` 0–100 overall. */
export interface YoutubeDownloadProgressEvent {
  jobId: string;
  phase: string;
  progressPercent: number;
  message: string;
}
