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
}

export interface WorkspaceInfo {
  root: string;
  projectCount: number;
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
