#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "services/app_context.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora::youtube {

// The downloaded file, renamed after the title inside the project's Temp folder.
struct DownloadResult {
    std::string filePath;
    std::string fileName;
    std::uint64_t fileSizeBytes = 0;
    std::string title;
};

// Receives overall progress (0–100) and its message. Called on the downloading thread.
using ProgressSink = std::function<void(double percent, std::string_view message)>;

// yt-dlp's path: the first bundled candidate that exists (youtube_rules' bundled_candidates), then
// the first regular file named yt-dlp on the search path; YTDLP_NOT_FOUND otherwise.
Result<std::filesystem::path> locate_ytdlp(const ToolSearchRoots& roots);

// What one download runs with, already located.
struct DownloadSetup {
    std::filesystem::path ytdlp;
    std::filesystem::path ffmpeg_dir;
    std::filesystem::path temp_dir;
    // The id the address names: the downloaded file is "youtube_<id>.mp4" in temp_dir.
    std::string video_id;
    // For the "could not run" message's folder hint.
    const ToolSearchRoots* roots = nullptr;
    // Once set, a running yt-dlp is killed (the application is shutting down).
    const std::atomic<bool>* cancel = nullptr;
};

// The download of `address` into setup.temp_dir, after the address has been checked: progress 5
// and 10, the title query, 15, the download (15–90 from yt-dlp's percentages, 92 while merging),
// the downloaded file ("youtube_<id>.mp4", whatever else the folder holds) renamed (or, failing
// that, copied) to the title's file name, 95.
// Lines of both output streams are read as they come: yt-dlp prints its progress and merge lines
// on standard output and its errors on standard error.
Result<DownloadResult> download_to_folder(const DownloadSetup& setup, std::string_view address, const ProgressSink& progress);

struct DownloadRequest {
    std::string url;
    std::string projectId;
    // Chosen by the caller; it only labels the progress events.
    std::string jobId;
};

// youtube_download: check the address (INVALID_YOUTUBE_URL), locate yt-dlp and FFmpeg, find the
// project, create its Temp folder, then download_to_folder, emitting "youtube-download-progress"
// {jobId, phase "downloading", progressPercent, message}. Runs on the calling thread as a job of
// the application's runner: nobody cancels it by id, but shutdown stops it and waits for it. A job
// that cannot start or that throws fails with YTDLP_FAILED "YouTube download task failed: <why>".
Result<DownloadResult> download_video(AppContext& ctx, const DownloadRequest& request);

}  // namespace vantora::youtube
