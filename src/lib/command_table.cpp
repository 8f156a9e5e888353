#include "lib/command_table.hpp"

#include "commands/clip_detection.hpp"
#include "commands/clip_export.hpp"
#include "commands/dialogs.hpp"
#include "commands/folder_chooser.hpp"
#include "commands/ffmpeg_status.hpp"
#include "commands/processing.hpp"
#include "commands/projects.hpp"
#include "commands/shorts.hpp"
#include "commands/shorts_generate.hpp"
#include "commands/video_import.hpp"
#include "commands/youtube.hpp"

namespace vantora {

void register_commands(CommandRouter& router) {
    const Command table[] = {
        // FFmpeg status
        without_input("ffmpeg_get_status", commands::ffmpeg_get_status),
        without_input("ffmpeg_verify", commands::ffmpeg_verify),
        without_input("ffmpeg_refresh_status", commands::ffmpeg_refresh_status),
        without_input("app_get_shell", commands::app_get_shell),
        // Native dialogs (each waits for the user on its bridge thread)
        without_input("projects_pick_folder", commands::projects_pick_folder),
        without_input("video_import_pick_files", commands::video_import_pick_files),
        without_input("shorts_pick_background", commands::shorts_pick_background),
        // The page's own chooser where there is no native dialog (home folder and workspace only)
        with_input<commands::ListFoldersInput>("folders_list", commands::folders_list),
        with_input<commands::ChooseImageInput>("folders_choose_image", commands::folders_choose_image),
        // Workspace and projects
        without_input("projects_list", commands::projects_list),
        without_input("projects_get_workspace", commands::projects_get_workspace),
        without_input("projects_get_recent", commands::projects_get_recent),
        without_input("projects_overview", commands::projects_overview),
        with_input<commands::CreateProjectInput>("projects_create", commands::projects_create),
        with_input<commands::ProjectIdInput>("projects_get", commands::projects_get),
        with_input<commands::ProjectIdInput>("projects_open", commands::projects_open),
        with_input<commands::OpenProjectPathInput>("projects_open_path", commands::projects_open_path),
        with_input<commands::RenameProjectInput>("projects_rename", commands::projects_rename),
        with_input<commands::ProjectIdInput>("projects_delete", commands::projects_delete),
        with_input<commands::ProjectIdInput>("projects_toggle_favorite", commands::projects_toggle_favorite),
        with_input<commands::UpdateProjectSettingsInput>("projects_update_settings", commands::projects_update_settings),
        // Video import (video_import_file copies on its bridge thread; cancel is served meanwhile)
        with_input<commands::ValidateVideoInput>("video_import_validate", commands::video_import_validate),
        with_input<commands::ValidateUploadInput>("video_import_validate_upload", commands::video_import_validate_upload),
        with_input<commands::ImportVideoInput>("video_import_file", commands::video_import_file),
        // (video_import_upload is the bridge's upload route: its file is the request body)
        with_input<commands::ListVideosInput>("video_import_list", commands::video_import_list),
        with_input<commands::CancelImportInput>("video_import_cancel", commands::video_import_cancel),
        // YouTube (the download blocks its caller until the file is in the project's Temp folder)
        with_input<commands::YoutubeValidateUrlInput>("youtube_validate_url", commands::youtube_validate_url),
        with_input<commands::YoutubeDownloadInput>("youtube_download", commands::youtube_download),
        // Video processing (the process commands return the jobId at once; the job runs on its own thread)
        with_input<commands::GetVideoMetadataInput>("get_video_metadata", commands::get_video_metadata),
        with_input<commands::ProcessImportedVideoInput>("video_processor_process", commands::video_processor_process),
        with_input<commands::CancelProcessorInput>("video_processor_cancel", commands::video_processor_cancel),
        with_input<commands::ProcessVideoInput>("ffmpeg_process_video", commands::ffmpeg_process_video),
        with_input<commands::CancelProcessInput>("ffmpeg_cancel_process", commands::ffmpeg_cancel_process),
        with_input<commands::ExtractFramesInput>("extract_frames", commands::extract_frames),
        with_input<commands::GenerateWaveformInput>("generate_waveform", commands::generate_waveform),
        with_input<commands::CreateProxyVideoInput>("create_proxy_video", commands::create_proxy_video),
        // Clip detection (analyze answers null at once; the run reports through events)
        with_input<commands::AnalyzeClipsInput>("clip_detection_analyze", commands::clip_detection_analyze),
        with_input<commands::CancelClipAnalysisInput>("clip_detection_cancel", commands::clip_detection_cancel),
        with_input<commands::GetClipAnalysisInput>("clip_detection_get", commands::clip_detection_get),
        with_input<commands::GetClipAnalysisInput>("clip_detection_get_video", commands::clip_detection_get_video),
        // Clip export (renders on its bridge thread and answers when done)
        with_input<commands::ExportSuggestedClipsInput>("clip_export_suggested", commands::clip_export_suggested),
        with_input<commands::ListClipExportsInput>("clip_export_list", commands::clip_export_list),
        // Shorts generation (answers null at once; the job runs on its own thread)
        with_input<commands::GenerateShortsInput>("shorts_generate", commands::shorts_generate),
        // Shorts editing (re-renders and the save dialog answer when done; shorts_pick_background is with the dialogs)
        with_input<commands::ListShortsInput>("shorts_list", commands::shorts_list),
        with_input<commands::UpdateShortTextInput>("shorts_update_text", commands::shorts_update_text),
        with_input<commands::UpdateShortCaptionsInput>("shorts_update_captions", commands::shorts_update_captions),
        with_input<commands::UpdateCaptionPositionInput>("shorts_update_caption_position",
                                                         commands::shorts_update_caption_position),
        with_input<commands::DownloadShortInput>("shorts_download", commands::shorts_download),
    };
    for (const auto& command : table) router.add(command);
}

}  // namespace vantora
