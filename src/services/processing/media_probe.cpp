/*
 * Reads a video's technical metadata by running FFprobe once and turning its JSON report into the
 * stored record. get_video_metadata checks the tools and the file, then chooses where the log
 * goes. It then hands over to probe_media, which runs the tool, logs its output and parses the
 * report.
 */
#include "services/processing/media_probe.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "platform/file_checks.hpp"
#include "platform/process.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/processing/media_probe_rules.hpp"
#include "services/processing/media_steps.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/projects/project_store.hpp"

namespace vantora {

namespace fs = std::filesystem;

Result<VideoTechnicalMetadata> probe_media(const ToolSearchRoots& tools, const fs::path& media,
                                           const fs::path& log_path) {
    auto ffprobe = find_tool_executable("ffprobe", tools);
    if (!ffprobe) return fail(ffprobe.error());
    auto result = platform::run_process({.program = *ffprobe, .args = ffprobe_args(media)});
    // Only a failure to start or run the process lands here; a nonzero exit is judged after
    // logging.
    if (!result) return fail(AppError::os("FFPROBE_FAILED", "Failed to run ffprobe", result.error()));

    const std::string out = decode_utf8_lossy(result->out);
    const std::string err = decode_utf8_lossy(result->err);
    // The output is logged before the exit status is looked at, so a failed run still leaves its
    // output in the log. A failed log write ends the probe even when FFprobe itself succeeded.
    if (auto logged = append_ffmpeg_log(log_path, "ffprobe", ffprobe_log_body(exit_status_text(*result), out, err));
        !logged) {
        return fail(logged.error());
    }
    if (!result->success()) return fail(AppError::plain("FFPROBE_FAILED", "ffprobe could not read the video file."));

    // Parsing starts only after a zero exit, and reads the lossily decoded standard output.
    auto report = FfprobeOutput::parse(out);
    if (!report) return fail(AppError::plain("FFPROBE_PARSE_FAILED", "Invalid ffprobe JSON: " + report.error()));
    return metadata_from_probe(*report);
}

Result<VideoTechnicalMetadata> get_video_metadata(AppContext& ctx, const std::string& video_path,
                                                  const std::optional<std::string>& project_id,
                                                  const std::optional<std::string>& video_id) {
    // Both tools must be found, although only FFprobe runs here.
    if (auto tools = locate_ffmpeg_tools(ctx.tools); !tools) return fail(tools.error());
    if (!platform::entry_exists(utf8_path(video_path))) {
        return fail(AppError::plain("VIDEO_NOT_FOUND", "Video file not found on disk."));
    }

    Result<fs::path> log_path;
    if (project_id && video_id) {
        auto project = find_project(ctx.state.file_locks, *project_id);
        if (!project) return fail(project.error());
        // The id becomes part of the log's file name: it must stay one plain name.
        if (!is_plain_file_id(*video_id))
            return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found in project."));
        log_path = ffmpeg_log_path(utf8_path(project->path), *video_id);
    } else {
        std::error_code ec;
        auto here = fs::current_path(ec);
        if (ec) return fail(AppError::os("LOG_FAILED", "Failed to create Logs directory", ec));
        log_path = ffmpeg_log_path(here, "metadata");
    }
    if (!log_path) return fail(log_path.error());
    return probe_media(ctx.tools, utf8_path(video_path), *log_path);
}

}  // namespace vantora
