import type {
  VideoImportCompleteEvent,
  VideoImportErrorEvent,
  VideoImportProgressEvent,
  VideoProcessorCompleteEvent,
  VideoProcessorErrorEvent,
  VideoProcessorProgressEvent,
  YoutubeDownloadProgressEvent,
} from "./types";
import type {
  GeneratedShort,
  ShortReadyPayload,
  ShortsCompletePayload,
  ShortsErrorPayload,
  ShortsProgressPayload,
} from "./shortsTypes";

/**
 * Events the back end sends, with their payloads. `listen` accepts only these names. Add a
 * row when a back-end area starts emitting an event the interface handles.
 */
export interface EventMap {
  /**
   * Files dropped onto the desktop window, as absolute paths in drop order. Sent by the
   * window only (never in a browser); the page still receives the usual drag-over events, so a
   * drop zone highlights through DOM events and takes the paths from here.
   */
  "window-file-drop": { paths: string[] };

  /** A running `video_import_file`, named by its job id. Only a duplicate emits the error event. */
  "video-import-progress": VideoImportProgressEvent;
  "video-import-complete": VideoImportCompleteEvent;
  "video-import-error": VideoImportErrorEvent;

  /** The processing job an import with `autoProcess` starts, per project and video. */
  "video-processor-progress": VideoProcessorProgressEvent;
  "video-processor-complete": VideoProcessorCompleteEvent;
  "video-processor-error": VideoProcessorErrorEvent;

  /** A running `youtube_download`, named by the job id its caller chose. */
  "youtube-download-progress": YoutubeDownloadProgressEvent;
  // A shorts generation job, from start to its complete or error event.
  "shorts-generation-progress": ShortsProgressPayload;
  "shorts-generation-short-ready": ShortReadyPayload;
  "shorts-generation-complete": ShortsCompletePayload;
  "shorts-generation-error": ShortsErrorPayload;
  /** A caption re-render of one short finished: the updated short. */
  "shorts-short-updated": GeneratedShort;
}

export type EventName = keyof EventMap;
export type EventPayload<E extends EventName> = EventMap[E];
