/*
 * Runs the FFmpeg steps of video processing (the proxy encode, the timeline thumbnails and a
 * single preview frame) and looks up a project's video and its recorded duration. Each step takes
 * a StepRun holding the tool search roots, the cancellation flag handed to every process run, the
 * log path and the progress callback. A step checks the flag before starting, appends the tool's
 * output to the log before judging its exit status, and removes what it wrote when stopped.
 * extract_thumbnails tries one batch FFmpeg run and falls back to one run per frame.
 */
#include "services/processing/media_steps.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "platform/file_checks.hpp"
#include "platform/file_io.hpp"
#include "platform/file_store.hpp"
#include "platform/process.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/projects/project_store.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::entry_exists;
using platform::remove_quietly;

// create_directories reports no error when the folder already exists, so every step can call this
// before writing.
Result<void> create_folder(const fs::path& folder, std::string_view context) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", context, ec));
    return {};
}

// The frames of the batch run still under their batch names.
std::vector<fs::path> batch_frames(const fs::path& dir, const std::string& video_id, std::error_code& ec) {
    // Entries whose names do not decode as UTF-8 are skipped. The loop stops at the first
    // iteration error and leaves it in ec for the caller.
    const std::string prefix = batch_thumbnail_prefix(video_id);
    std::vector<fs::path> files;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto name = path_utf8(it->path().filename());
        if (name && name->starts_with(prefix)) files.push_back(it->path());
    }
    return files;
}

Result<ThumbnailSet> batch_thumbnails(const StepRun& run, const fs::path& source, const fs::path& dir,
                                      const std::string& video_id, double duration, double interval) {
    // Checked before the folder and the tool, so a step stopped beforehand does no work at all.
    if (run.cancelled()) return fail(processing_cancelled());
    if (auto made = create_folder(dir, "Failed to create Thumbnails directory"); !made) return fail(made.error());
    auto ffmpeg = find_tool_executable("ffmpeg", run.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    run.report(10, "Generating timeline thumbnails (fast batch)…");

    auto result =
        platform::run_process({.program = *ffmpeg,
                               .args = batch_thumbnail_args(source, interval, dir / batch_thumbnail_pattern(video_id)),
                               .cancel = &run.cancel});
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "Failed to run ffmpeg batch thumbnails", result.error()));
    // Logged before the exit status is checked, so a failing run still leaves its output in the
    // log.
    if (auto logged = append_ffmpeg_log(run.log_path, "ffmpeg batch thumbnails", tool_log_body(*result)); !logged) {
        return fail(logged.error());
    }
    if (!result->success()) return fail(AppError::plain("FFMPEG_FAILED", "Batch thumbnail extraction failed."));

    std::error_code ec;
    // The frames are found by their batch name prefix in the folder after the run, not from
    // anything the tool reports.
    auto files = batch_frames(dir, video_id, ec);
    if (ec) return fail(AppError::os("READ_FAILED", "Failed to read thumbnails", ec));

    // Progress counts every batch frame, kept or dropped: a kept frame at position 3 of 4 reports
    // 75. The max guards the division when no file was found.
    const std::size_t kept = files.size();
    ThumbnailSet set;
    std::size_t index = 0;
    for (const auto& frame : plan_batch_frames(std::move(files), interval, duration)) {
        ++index;
        // Frames the plan drops are deleted. Only kept frames are renamed to their timestamped
        // names and recorded.
        if (!frame.keep) {
            remove_quietly(frame.file);
            continue;
        }
        fs::rename(frame.file, dir / thumbnail_file_name(video_id, frame.seconds), ec);
        // A failed rename ends the batch. extract_thumbnails then removes the frames still under
        // batch names, while those already renamed stay.
        if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to rename thumbnail", ec));
        set.thumbnailPaths.push_back(thumbnail_stored_path(video_id, frame.seconds));
        run.report(static_cast<double>(index) / static_cast<double>(std::max<std::size_t>(kept, 1)) * 100.0,
                   indexed_thumbnail_message(frame.seconds));
    }
    // An empty result counts as a failure here, which makes extract_thumbnails fall back to
    // per-frame extraction.
    if (set.thumbnailPaths.empty()) {
        return fail(AppError::plain("FFMPEG_FAILED", "Batch thumbnail extraction produced no files."));
    }
    set.posterPath = set.thumbnailPaths.front();
    return set;
}

Result<ThumbnailSet> per_frame_thumbnails(const StepRun& run, const fs::path& source, const fs::path& dir,
                                          const std::string& video_id, double duration, double interval) {
    if (auto made = create_folder(dir, "Failed to create Thumbnails directory"); !made) return fail(made.error());
    const auto times = per_frame_times(duration, interval);
    ThumbnailSet set;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Cancellation is checked before each frame. A failed frame ends the step and leaves the
        // frames already written in place.
        if (run.cancelled()) return fail(processing_cancelled());
        const double t = times[i];
        if (auto frame = extract_single_frame(run, source, t, dir / thumbnail_file_name(video_id, t)); !frame) {
            return fail(frame.error());
        }
        set.thumbnailPaths.push_back(thumbnail_stored_path(video_id, t));
        // Example: with 4 times, the second frame reports 50.
        run.report(static_cast<double>(i + 1) / static_cast<double>(times.size()) * 100.0,
                   generated_thumbnail_message(t));
    }
    // No times means an empty set with no poster, which still counts as success, unlike the batch
    // path.
    if (!set.thumbnailPaths.empty()) set.posterPath = set.thumbnailPaths.front();
    return set;
}

}  // namespace

AppError processing_cancelled() { return AppError::plain("PROCESS_CANCELLED", "Processing cancelled."); }

Result<std::string> encode_proxy(const StepRun& run, const fs::path& source, const fs::path& project_dir,
                                 const std::string& video_id, double duration) {
    if (run.cancelled()) return fail(processing_cancelled());
    const fs::path folder = project_dir / "Proxy";
    if (auto made = create_folder(folder, "Failed to create Proxy directory"); !made) return fail(made.error());
    auto ffmpeg = find_tool_executable("ffmpeg", run.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    const fs::path proxy = folder / proxy_file_name(video_id);
    // Encoded beside it under a name of its own and moved into place whole: a stopped or failed
    // encode, or a second one at the same time, never touches the proxy in use.
    const fs::path partial = partial_path_beside(proxy);

    // Lines arrive on this thread while the encoder runs; its standard error is drained by the
    // runner at the same time and kept for the log.
    auto result = platform::run_process({.program = *ffmpeg,
                                         .args = proxy_encode_args(source, partial),
                                         .stream_lines = platform::OutputStream::Stdout,
                                         .on_line =
                                             [&](std::string_view line) {
                                                 // Lines without an out time are ignored. A
                                                 // percentage is reported only when
                                                 // proxy_step_percent gives one for this duration.
                                                 auto out_time = parse_out_time_us(line);
                                                 if (!out_time) return;
                                                 if (auto percent = proxy_step_percent(*out_time, duration)) {
                                                     run.report(*percent, "Encoding proxy video…");
                                                 }
                                             },
                                         .cancel = &run.cancel});
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "Failed to start proxy encoding", result.error()));
    // A run stopped through the flag has its partial file removed, and nothing is written to the
    // log in that case.
    if (result->cancelled) {
        remove_quietly(partial);
        return fail(processing_cancelled());
    }
    if (auto logged = append_ffmpeg_log(run.log_path, "ffmpeg proxy encode", tool_log_body(*result)); !logged) {
        remove_quietly(partial);
        return fail(logged.error());
    }
    // The flag can be set after the encoder exits but before this point. The encode then still
    // counts as stopped and its file is dropped.
    if (run.cancelled()) {
        remove_quietly(partial);
        return fail(processing_cancelled());
    }
    // An encoder that could not finish its file (a full disk) may still exit with 0, saying why in
    // the log; and a proxy that cannot be put in place was not created either.
    if (!result->success() || ffmpeg_output_unfinished(decode_utf8_lossy(result->err)) || !entry_exists(partial) ||
        platform::replace_file(partial, proxy)) {
        remove_quietly(partial);
        return fail(AppError::plain("PROXY_FAILED", "Failed to create proxy video."));
    }
    run.report(100, "Proxy video created");
    // The returned value is the stored form from proxy_stored_path, not the file path used above.
    return proxy_stored_path(video_id);
}

Result<ThumbnailSet> extract_thumbnails(const StepRun& run, const fs::path& source, const fs::path& thumbnails_dir,
                                        const std::string& video_id, double duration, double interval) {
    // A successful batch is returned as is. Any batch failure, including a stop, leads to the
    // cleanup below.
    if (auto batch = batch_thumbnails(run, source, thumbnails_dir, video_id, duration, interval)) return batch;
    // A batch that failed or was stopped part way leaves frames under names nothing else reads.
    std::error_code ignored;
    for (const auto& frame : batch_frames(thumbnails_dir, video_id, ignored)) remove_quietly(frame);
    // A stopped batch is a stopped step, even where the fallback would have no frame to check at.
    if (run.cancelled()) return fail(processing_cancelled());
    return per_frame_thumbnails(run, source, thumbnails_dir, video_id, duration, interval);
}

Result<void> extract_single_frame(const StepRun& run, const fs::path& source, double seconds, const fs::path& output) {
    if (run.cancelled()) return fail(processing_cancelled());
    if (auto made = create_folder(output.parent_path(), "Failed to create Preview directory"); !made) {
        return fail(made.error());
    }
    auto ffmpeg = find_tool_executable("ffmpeg", run.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    auto result = platform::run_process(
        {.program = *ffmpeg, .args = single_frame_args(seconds, source, output), .cancel = &run.cancel});
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "Failed to run ffmpeg", result.error()));
    if (auto logged = append_ffmpeg_log(run.log_path, frame_log_header(seconds), tool_log_body(*result)); !logged) {
        return fail(logged.error());
    }
    // A frame written just before the stop is removed, so a stopped step leaves no output behind.
    if (run.cancelled()) {
        remove_quietly(output);
        return fail(processing_cancelled());
    }
    // Success needs both a zero exit and the output file on disk. Either one alone is a failure
    // that names the time.
    if (result->success() && entry_exists(output)) return {};
    return fail(AppError::plain("FFMPEG_FAILED", frame_failed_message(seconds)));
}

// Returns the whole project, its folder and a copy of the matching video record.
Result<ProjectVideo> find_project_video(FileLocks& locks, const std::string& project_id, const std::string& video_id) {
    auto project = find_project(locks, project_id);
    if (!project) return fail(project.error());
    // The id names files of the video; one that could point outside the project is never used.
    if (!is_plain_file_id(video_id)) return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found in project."));
    // The first record with the id wins.
    for (const auto& video : project->videos) {
        if (video.id != video_id) continue;
        // The record is copied and the folder built before the project is moved into the result,
        // since both read from the project.
        ImportedVideo found = video;
        fs::path folder = utf8_path(project->path);
        return ProjectVideo{std::move(*project), std::move(folder), std::move(found)};
    }
    return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found in project."));
}

double recorded_duration(const ImportedVideo& video) {
    // The probed duration wins whenever metadata exists, even when it is 0. For example, a video
    // imported with 12.5 seconds whose probe read "N/A" reports 0.
    if (video.technicalMetadata) return video.technicalMetadata->durationSeconds;
    return video.durationSeconds.value_or(0.0);
}

}  // namespace vantora
