/*
 * Downloads one YouTube video into a project's Temp folder with yt-dlp. download_video runs
 * download_job as a job of the application's runner. download_job checks the address, locates
 * yt-dlp and FFmpeg, creates the Temp folder and builds a DownloadSetup whose progress callback
 * emits events. download_to_folder then queries the title, streams the download's output lines
 * into progress and error text, and renames the fixed-name result after the title. On failure or
 * cancellation it removes that video's leftovers.
 */
#include "services/youtube/youtube_service.hpp"

#include <exception>
#include <system_error>
#include <vector>

#include "core/utf8.hpp"
#include "json/json.hpp"
#include "platform/file_checks.hpp"
#include "platform/file_store.hpp"
#include "platform/process.hpp"
#include "platform/tool_search.hpp"
#include "services/projects/project_store.hpp"
#include "services/youtube/youtube_rules.hpp"

namespace vantora::youtube {

namespace fs = std::filesystem;

namespace {

using platform::entry_exists;

// Only the application's shutdown stops a download.
constexpr std::string_view kStopped = "The download was stopped because Vantora is closing.";

// Moves the download to its title's name; a failed rename copies instead (the download then
// stays as well); when copying fails too, the download keeps its name. Returns the path kept.
fs::path move_to_title_name(const fs::path& downloaded, const fs::path& target) {
    // Nothing to move when the title's name is already the downloaded name.
    if (downloaded == target) return downloaded;
    std::error_code ec;
    fs::rename(downloaded, target, ec);
    if (!ec) return target;
    // The copy overwrites an existing file of the same title.
    fs::copy_file(downloaded, target, fs::copy_options::overwrite_existing, ec);
    return ec ? downloaded : target;
}

// Removes what yt-dlp leaves of a download it did not finish (its ".part" files, the separate
// streams, a half-merged file): everything in the folder named after kOutputTemplate for this video.
void remove_unfinished_download(const fs::path& temp_dir, std::string_view address) {
    // The id is taken again from the address; download_job passes the normalized URL, so this is
    // the same id as setup.video_id.
    const auto id = check_url(address).video_id;
    if (!id) return;
    // The trailing dot limits the match to names built from kOutputTemplate for exactly this id,
    // with any extension or ".part" suffix.
    const std::string prefix = "youtube_" + *id + ".";
    std::vector<fs::path> leftovers;
    std::error_code ec;
    // Paths are gathered first and removed after the loop, so the folder is not changed while it
    // is being iterated; an iteration error just ends the scan.
    for (fs::directory_iterator it(temp_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) leftovers.push_back(it->path());
    }
    // Removal errors are ignored; a file that cannot be removed stays.
    for (const auto& path : leftovers) fs::remove(path, ec);
}

}  // namespace

Result<fs::path> locate_ytdlp(const ToolSearchRoots& roots) {
    for (const auto& candidate : bundled_candidates(roots)) {
        if (entry_exists(candidate)) return candidate;
    }
    // The system's own copy (Debian's yt-dlp package), as "where" finds it on Windows.
    for (const auto& dir : roots.search_path) {
        const fs::path candidate = dir / ("yt-dlp" + roots.exe_suffix);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    // Asking the system is the last resort, after the bundled candidates and every search-path
    // folder.
    if (roots.system_where) {
        if (auto found = platform::where_tool("yt-dlp")) return *found;
    }
    return fail(AppError::plain("YTDLP_NOT_FOUND", not_found_message(roots)));
}

Result<DownloadResult> download_to_folder(const DownloadSetup& setup, std::string_view address,
                                          const ProgressSink& progress) {
    // yt-dlp gets the folder as UTF-8 text when the path converts, else as the native string.
    const std::string ffmpeg_dir = path_utf8(setup.ffmpeg_dir).value_or(setup.ffmpeg_dir.string());
    progress(5, "Connecting to YouTube…");
    progress(10, "Fetching video info…");

    auto query = platform::run_process({.program = setup.ytdlp,
                                        .args = title_args(ffmpeg_dir, address),
                                        .cancel = setup.cancel,
                                        .capture_limit = 1024 * 1024});
    if (!query) return fail(AppError::os("YTDLP_FAILED", "Failed to fetch video title", query.error()));
    // A cancelled query is reported as stopped before its exit code is read.
    if (query->cancelled) return fail(download_failed(kStopped));
    auto title = title_from_query(query->exit_code, decode_utf8_lossy(query->out), decode_utf8_lossy(query->err));
    if (!title) return fail(title.error());

    progress(15, "Downloading video (best quality, up to 4K)…");
    // The template's folder makes yt-dlp write into this project's Temp folder.
    const fs::path template_path = setup.temp_dir / std::string(kOutputTemplate);
    const std::string output_template = path_utf8(template_path).value_or(template_path.string());
    // The runner hands over the lines of both pipes on this thread, as they are read.
    std::string errors;
    auto download = platform::run_process({
        .program = setup.ytdlp,
        .args = download_args(ffmpeg_dir, output_template, address),
        .stream_lines = platform::OutputStream::Both,
        .on_line =
            [&](std::string_view line) {
                const auto report = read_line(line);
                if (report.error) append_error(errors, *report.error);
                if (report.progress_percent) progress(*report.progress_percent, report.message);
            },
        .cancel = setup.cancel,
    });
    if (!download) {
        const std::string hint_reason = download.error();
        // A process that cannot be started is reported as yt-dlp missing, with the folder hint
        // when search roots are known.
        return fail(AppError::plain("YTDLP_NOT_FOUND", setup.roots ? cannot_start_message(*setup.roots, hint_reason)
                                                                   : "Could not run yt-dlp (" + hint_reason + ")."));
    }
    if (!download->success()) {
        // Leftovers are removed on cancellation as well as on failure.
        remove_unfinished_download(setup.temp_dir, address);
        return fail(download_failed(download->cancelled ? kStopped : std::string_view(errors)));
    }

    // The name is known from the id, so another download in the same folder is never picked up by
    // a directory scan.
    const fs::path downloaded = setup.temp_dir / utf8_path(downloaded_file_name(setup.video_id));
    std::error_code ec;
    if (!fs::is_regular_file(downloaded, ec)) {
        return fail(AppError::plain("YTDLP_FAILED", "Downloaded file not found in Temp folder."));
    }
    // The size is read before the move; a rename or copy keeps it.
    const auto size = fs::file_size(downloaded, ec);
    if (ec) return fail(AppError::os("READ_FAILED", "Failed to read downloaded file", ec));

    const std::string file_name = file_name_for_title(*title);
    const fs::path kept = move_to_title_name(downloaded, setup.temp_dir / utf8_path(file_name));
    progress(95, "Download complete");
    return DownloadResult{.filePath = path_utf8(kept).value_or(kept.string()),
                          .fileName = file_name,
                          .fileSizeBytes = size,
                          .title = std::move(*title)};
}

namespace {

Result<DownloadResult> download_job(AppContext& ctx, const DownloadRequest& request, const std::atomic<bool>& cancel) {
    const auto check = check_url(request.url);
    // Falls back to "Invalid URL." if the check gave no message.
    if (!check.valid) return fail(AppError::plain("INVALID_YOUTUBE_URL", check.error_message.value_or("Invalid URL.")));

    auto ytdlp = locate_ytdlp(ctx.tools);
    if (!ytdlp) return fail(ytdlp.error());
    auto ffmpeg = find_tool_executable("ffmpeg", ctx.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    const fs::path ffmpeg_dir = ffmpeg->parent_path();
    // The parent is empty when the tool's path is a bare name, and yt-dlp would then get no FFmpeg
    // folder.
    if (ffmpeg_dir.empty()) return fail(AppError::plain("FFMPEG_NOT_FOUND", "Bundled ffmpeg.exe path is invalid."));

    auto project = find_project(ctx.state.file_locks, request.projectId);
    if (!project) return fail(project.error());
    const fs::path temp_dir = utf8_path(project->path) / "Temp";
    std::error_code ec;
    fs::create_directories(temp_dir, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create Temp directory", ec));

    // Captures ctx and request by reference; this holds because download_to_folder calls it only
    // before it returns.
    const auto progress = [&](double percent, std::string_view message) {
        json::Json event = json::Json::object();
        event["jobId"] = request.jobId;
        event["phase"] = "downloading";
        event["progressPercent"] = percent;
        event["message"] = message;
        ctx.events.emit("youtube-download-progress", event);
    };
    const DownloadSetup setup{.ytdlp = *ytdlp,
                              .ffmpeg_dir = ffmpeg_dir,
                              .temp_dir = temp_dir,
                              .video_id = check.video_id.value_or(""),
                              .roots = &ctx.tools,
                              .cancel = &cancel};
    return download_to_folder(setup, check.normalized_url.value_or(request.url), progress);
}

AppError task_failed(std::string_view why) {
    return AppError::plain("YTDLP_FAILED", "YouTube download task failed: " + std::string(why));
}

}  // namespace

Result<DownloadResult> download_video(AppContext& ctx, const DownloadRequest& request) {
    // Stays the result if the runner reports success without running the job.
    Result<DownloadResult> result = fail(task_failed("the download did not run"));
    auto ran = ctx.state.jobs.run_here({.project_key = request.projectId}, [&](const JobRunner::CancelFlag& cancel) {
        try {
            // The runner's flag is passed on, so shutdown kills a running yt-dlp.
            result = download_job(ctx, request, *cancel);
        } catch (const std::exception& e) {
            // Exceptions from the job become a YTDLP_FAILED result carrying their message.
            result = fail(task_failed(e.what()));
        }
    });
    if (!ran) return fail(task_failed(ran.error()));
    return result;
}

}  // namespace vantora::youtube
