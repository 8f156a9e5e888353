#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/project_records.hpp"
#include "platform/file_store.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

// A step's own progress: percent 0–100 of that step and a message. Called on the step's thread.
using StepProgress = std::function<void(double step_percent, std::string_view message)>;

// What every preparation step runs with. The flag is only read; the log gets one section per tool
// run; `progress` may be empty (reports are then dropped).
struct StepRun {
    const ToolSearchRoots& tools;
    const std::atomic<bool>& cancel;
    std::filesystem::path log_path;
    StepProgress progress;

    void report(double step_percent, std::string_view message) const {
        if (progress) progress(step_percent, message);
    }
    bool cancelled() const { return cancel.load(); }
};

// PROCESS_CANCELLED "Processing cancelled."
AppError processing_cancelled();

// Encodes "<project>/Proxy/<id>_proxy.mp4" (H.264 fast/CRF 28, at most 1280 px wide, AAC 128k,
// index at the front), reading FFmpeg's "-progress" lines as they come. The encoder writes a hidden
// partial file (partial_path_beside) that replaces an earlier proxy only once it is whole; a set
// flag (the encoder is killed: PROCESS_CANCELLED) or a failure (PROXY_FAILED: FFmpeg failed or
// could not finish its file, or the file could not be put in place) removes it and keeps the
// earlier proxy. Step progress: "Encoding proxy video…" up to 99 while encoding, 100 "Proxy video created".
// Returns the stored path "Proxy/<id>_proxy.mp4". Errors: WRITE_FAILED, FFMPEG_FAILED, LOG_FAILED,
// PROXY_FAILED, PROCESS_CANCELLED.
Result<std::string> encode_proxy(const StepRun& run, const std::filesystem::path& source,
                                 const std::filesystem::path& project_dir, const std::string& video_id,
                                 double duration);

struct ThumbnailSet {
    std::optional<std::string> posterPath;    // the first entry; none for an empty list
    std::vector<std::string> thumbnailPaths;  // stored paths "Thumbnails/<id>_<ms>.jpg" in time order
};

// One FFmpeg run over the whole file writing a frame every `interval` seconds, renamed to the
// thumbnail names (frames past `duration` are deleted). If that fails in any way its error is
// dropped, the frames it left under batch names are deleted, and frames are extracted one seek at
// a time instead; only that fallback's errors
// (PROCESS_CANCELLED, WRITE_FAILED, FFMPEG_FAILED, LOG_FAILED) are returned.
Result<ThumbnailSet> extract_thumbnails(const StepRun& run, const std::filesystem::path& source,
                                        const std::filesystem::path& thumbnails_dir, const std::string& video_id,
                                        double duration, double interval);

// The frame at `seconds` as a JPEG at `output` (its folder is created). FFMPEG_FAILED
// "Failed to extract frame at <t>s." when FFmpeg fails or writes nothing.
Result<void> extract_single_frame(const StepRun& run, const std::filesystem::path& source, double seconds,
                                  const std::filesystem::path& output);

// A video of a project as stored now.
struct ProjectVideo {
    ProjectConfig project;
    std::filesystem::path folder;  // the project record's `path`
    ImportedVideo video;
};

// find_project, then the video by id: PROJECT_NOT_FOUND / project.json read errors, or
// VIDEO_NOT_FOUND "Video not found in project.".
Result<ProjectVideo> find_project_video(FileLocks& locks, const std::string& project_id, const std::string& video_id);

// The duration steps use for a video that is not probed again: the technical metadata's, else
// the record's `durationSeconds`, else 0.
double recorded_duration(const ImportedVideo& video);

}  // namespace vantora
