import type {
  AnalyzeClipsInput,
  CancelClipAnalysisInput,
  ClipDetectionCatalog,
  ClipDetectionResult,
  ClipExportCatalog,
  CancelImportInput,
  CancelProcessorInput,
  CreateProjectInput,
  ExportedClip,
  ExportSuggestedClipsInput,
  FfmpegStatus,
  GetClipAnalysisInput,
  ListClipExportsInput,
  ImportedVideo,
  ImportVideoInput,
  ShellInfo,
  FolderListing,
  ListFoldersInput,
  ValidateUploadInput,
  ListVideosInput,
  OpenProjectPathInput,
  ProjectConfig,
  ProjectIdInput,
  ProjectSummary,
  ProjectsOverview,
  RenameProjectInput,
  UpdateProjectSettingsInput,
  ValidateVideoInput,
  VideoValidationResult,
  WorkspaceInfo,
  YoutubeDownloadInput,
  YoutubeDownloadResult,
  YoutubeUrlCheck,
  YoutubeValidateUrlInput,
} from "./types";
import type {
  DownloadShortInput,
  GeneratedShort,
  GenerateShortsInput,
  ListShortsInput,
  ShortsCatalog,
  UpdateCaptionPositionInput,
  UpdateShortCaptionsInput,
  UpdateShortTextInput,
} from "./shortsTypes";

/** Marks a command that is called without arguments. */
export type NoInput = undefined;

/**
 * Every command the interface may call: its `input` record (sent as `{input: …}`) and its
 * result. `invoke` accepts only these names, with exactly these types. Add a row when a
 * command is added to the back end's command table.
 */
export interface CommandMap {
  // FFmpeg status
  ffmpeg_get_status: { input: NoInput; result: FfmpegStatus };
  ffmpeg_verify: { input: NoInput; result: FfmpegStatus };
  ffmpeg_refresh_status: { input: NoInput; result: FfmpegStatus };

  // Workspace and projects
  projects_get_workspace: { input: NoInput; result: WorkspaceInfo };
  projects_get_recent: { input: NoInput; result: ProjectSummary[] };
  projects_list: { input: NoInput; result: ProjectSummary[] };
  projects_overview: { input: NoInput; result: ProjectsOverview };
  projects_create: { input: CreateProjectInput; result: ProjectConfig };
  projects_get: { input: ProjectIdInput; result: ProjectConfig };
  projects_open: { input: ProjectIdInput; result: ProjectConfig };
  projects_open_path: { input: OpenProjectPathInput; result: ProjectConfig };
  projects_rename: { input: RenameProjectInput; result: ProjectConfig };
  projects_delete: { input: ProjectIdInput; result: null };
  projects_toggle_favorite: { input: ProjectIdInput; result: ProjectConfig };
  projects_update_settings: { input: UpdateProjectSettingsInput; result: ProjectConfig };

  // Clip detection: analyze answers null at once and reports through "clip-detection-*" events.
  clip_detection_analyze: { input: AnalyzeClipsInput; result: null };
  clip_detection_cancel: { input: CancelClipAnalysisInput; result: boolean };
  clip_detection_get: { input: GetClipAnalysisInput; result: ClipDetectionCatalog };
  clip_detection_get_video: { input: GetClipAnalysisInput; result: ClipDetectionResult | null };
  // Clip export: renders every suggested clip of an analysed video, answering when done.
  clip_export_suggested: { input: ExportSuggestedClipsInput; result: ExportedClip[] };
  clip_export_list: { input: ListClipExportsInput; result: ClipExportCatalog };
  // Video import
  video_import_validate: { input: ValidateVideoInput; result: VideoValidationResult };
  video_import_validate_upload: { input: ValidateUploadInput; result: VideoValidationResult };
  video_import_file: { input: ImportVideoInput; result: ImportedVideo };
  video_import_list: { input: ListVideosInput; result: ImportedVideo[] };
  video_import_cancel: { input: CancelImportInput; result: boolean };
  // Processing: true when the job was running and has been told to stop.
  video_processor_cancel: { input: CancelProcessorInput; result: boolean };

  // YouTube (the download answers when the file is in the project's Temp folder)
  youtube_validate_url: { input: YoutubeValidateUrlInput; result: YoutubeUrlCheck };
  youtube_download: { input: YoutubeDownloadInput; result: YoutubeDownloadResult };
  // Shorts: generation answers at once (progress arrives as events); `shorts_download` gives
  // the saved path, or null when the save dialog is cancelled.
  shorts_generate: { input: GenerateShortsInput; result: null };
  shorts_list: { input: ListShortsInput; result: ShortsCatalog };
  shorts_update_text: { input: UpdateShortTextInput; result: GeneratedShort };
  shorts_update_captions: { input: UpdateShortCaptionsInput; result: GeneratedShort };
  shorts_update_caption_position: { input: UpdateCaptionPositionInput; result: GeneratedShort };
  shorts_download: { input: DownloadShortInput; result: string | null };

  app_get_shell: { input: NoInput; result: ShellInfo };
  // The in-page chooser of a browser (no native dialogs): a folder's sub-folders and images.
  folders_list: { input: ListFoldersInput; result: FolderListing };
  folders_choose_image: { input: { path: string }; result: string };
  // Native dialogs: the chosen path(s), or null when the user cancels.
  projects_pick_folder: { input: NoInput; result: string | null };
  video_import_pick_files: { input: NoInput; result: string[] | null };
  shorts_pick_background: { input: NoInput; result: string | null };
}

export type CommandName = keyof CommandMap;
export type CommandInput<K extends CommandName> = CommandMap[K]["input"];
export type CommandResult<K extends CommandName> = CommandMap[K]["result"];
/** `invoke`'s arguments after the name: none, or the input record. */
export type CommandArgs<K extends CommandName> = CommandInput<K> extends NoInput ? [] : [input: CommandInput<K>];

/**
 * One well-typed input per command (undefined for commands without input). The compiler checks
 * that every command has one and that each has exactly its input's keys and types; the contract
 * test sends them to the real back end, so the map and the back end's command table cannot drift
 * apart. The ids name nothing that exists: no command here changes anything.
 */
export const commandExamples: { [K in CommandName]: CommandInput<K> } = {
  ffmpeg_get_status: undefined,
  ffmpeg_verify: undefined,
  ffmpeg_refresh_status: undefined,
  projects_get_workspace: undefined,
  projects_get_recent: undefined,
  projects_list: undefined,
  projects_overview: undefined,
  projects_create: { name: "" },
  projects_get: { id: "00000000-0000-4000-8000-000000000000" },
  projects_open: { id: "00000000-0000-4000-8000-000000000000" },
  projects_open_path: { path: "/nonexistent/vantora-contract" },
  projects_rename: { id: "00000000-0000-4000-8000-000000000000", newName: "Renamed" },
  projects_delete: { id: "00000000-0000-4000-8000-000000000000" },
  projects_toggle_favorite: { id: "00000000-0000-4000-8000-000000000000" },
  projects_update_settings: {
    id: "00000000-0000-4000-8000-000000000000",
    settings: { autoSave: true, defaultExportFormat: "mp4", notes: "" },
  },
  clip_detection_analyze: {
    projectId: "00000000-0000-4000-8000-000000000000",
    videoId: "00000000-0000-4000-8000-000000000001",
    jobId: "00000000-0000-4000-8000-000000000002",
  },
  clip_detection_cancel: { jobId: "00000000-0000-4000-8000-000000000002" },
  clip_detection_get: { projectId: "00000000-0000-4000-8000-000000000000" },
  clip_detection_get_video: {
    projectId: "00000000-0000-4000-8000-000000000000",
    videoId: "00000000-0000-4000-8000-000000000001",
  },
  clip_export_suggested: {
    projectId: "00000000-0000-4000-8000-000000000000",
    videoId: "00000000-0000-4000-8000-000000000000",
    jobId: "00000000-0000-4000-8000-000000000000",
  },
  clip_export_list: { projectId: "00000000-0000-4000-8000-000000000000" },
  video_import_validate: { sourcePath: "/nonexistent/vantora-contract.mp4", maxFileSizeBytes: 1024 },
  video_import_validate_upload: { fileName: "contract.mp4", fileSizeBytes: 2048, maxFileSizeBytes: 1024 },
  video_import_file: {
    projectId: "00000000-0000-4000-8000-000000000000",
    sourcePath: "/nonexistent/vantora-contract.mp4",
    jobId: "00000000-0000-4000-8000-000000000001",
    durationSeconds: 12.5,
    maxFileSizeBytes: 1024,
    autoProcess: false,
    skipHash: true,
  },
  video_import_list: { projectId: "00000000-0000-4000-8000-000000000000" },
  video_import_cancel: { jobId: "00000000-0000-4000-8000-000000000001" },
  video_processor_cancel: { jobId: "00000000-0000-4000-8000-000000000004" },
  youtube_validate_url: { url: "https://youtu.be/dQw4w9WgXcQ" },
  // Not a video address: refused before any tool runs.
  youtube_download: { url: "vantora contract", projectId: "00000000-0000-4000-8000-000000000000", jobId: "00000000-0000-4000-8000-000000000002" },
  app_get_shell: undefined,
  folders_list: { path: "/nonexistent/vantora-contract", images: true },
  folders_choose_image: { path: "/nonexistent/vantora-contract.png" },
  projects_pick_folder: undefined,
  video_import_pick_files: undefined,
  shorts_pick_background: undefined,
  shorts_generate: {
    projectId: "00000000-0000-4000-8000-000000000000",
    videoId: "00000000-0000-4000-8000-000000000000",
    jobId: "00000000-0000-4000-8000-000000000003",
    config: {
      aspectRatio: "9:16",
      backgroundMode: "blur",
      backgroundColor: "#0f0f14",
      backgroundImagePath: null,
      clipDurationSec: 30,
      captionStyle: "bold-center",
      maxClips: 1,
      autoCaptions: false,
      videoFit: "fill",
      captionLanguage: "english",
      captionPosX: null,
      captionPosY: null,
    },
  },
  shorts_list: { projectId: "00000000-0000-4000-8000-000000000000", videoId: null },
  shorts_update_text: { projectId: "00000000-0000-4000-8000-000000000000", shortId: "s", overlayText: "Hi" },
  shorts_update_captions: {
    projectId: "00000000-0000-4000-8000-000000000000",
    shortId: "s",
    captions: [{ startSec: 0, endSec: 1, text: "Hi" }],
  },
  shorts_update_caption_position: { projectId: "00000000-0000-4000-8000-000000000000", shortId: "s", posX: 50, posY: 80 },
  shorts_download: { sourcePath: "/nonexistent/vantora-contract.mp4", fileName: "short.mp4" },
};
