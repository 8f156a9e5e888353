/*
 * Runs one preparation step for a stored video as a job of the application's runner on the calling
 * thread, and wraps the thumbnail and proxy steps as commands built on it. run_single_step does
 * the shared setup (tool lookup, the video's record, its run log) and passes the work function a
 * StepRun that carries the job's cancel flag and has no progress callback. Both commands hand over
 * lambdas that capture their result variable by reference and fill it only on success. Nothing
 * here writes project.json; results go to the caller alone.
 */
#include "services/processing/single_step.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/ffmpeg_status.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

constexpr double kThumbnailInterval = 10.0;

}  // namespace

Result<void> run_single_step(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                             const SingleStepWork& work) {
    // Preset to an error, so the command still fails unless the lambda below runs and assigns a
    // result.
    Result<void> outcome = fail(AppError::plain("TASK_FAILED", "The step did not run"));
    auto ran = ctx.state.jobs.run_here({}, [&](const JobRunner::CancelFlag& cancel) {
        outcome = [&]() -> Result<void> {
            if (auto tools = locate_ffmpeg_tools(ctx.tools); !tools) return fail(tools.error());
            auto found = find_project_video(ctx.state.file_locks, project_id, video_id);
            if (!found) return fail(found.error());
            auto log_path = ffmpeg_log_path(found->folder, found->video.id);
            if (!log_path) return fail(log_path.error());
            const SingleStep step{std::move(*found), std::move(*log_path)};
            // The StepRun refers to ctx.tools and the cancel flag, so it is only used while work
            // runs; its empty last member drops every progress report.
            return work(StepRun{ctx.tools, *cancel, step.log_path, {}}, step);
        }();
    });
    // The runner's own failure comes back as a string and is turned into TASK_FAILED; otherwise
    // the lambda's outcome is returned.
    if (!ran) return fail(AppError::plain("TASK_FAILED", "Failed to start: " + ran.error()));
    return outcome;
}

Result<ThumbnailSet> extract_video_frames(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                                          std::optional<double> interval_secs,
                                          const std::optional<std::vector<double>>& timestamps) {
    ThumbnailSet set;
    auto done = run_single_step(ctx, project_id, video_id, [&](const StepRun& run, const SingleStep& step) -> Result<void> {
        const ImportedVideo& video = step.found.video;
        const fs::path source = utf8_path(video.absolutePath);
        const fs::path dir = step.found.folder / "Thumbnails";
        // Without timestamps, the batch extractor handles spacing, its fallback and the poster.
        // With timestamps, even an empty list, frames are extracted here one by one, so the folder
        // has to be created first.
        if (!timestamps) {
            auto extracted = extract_thumbnails(run, source, dir, video.id, recorded_duration(video),
                                                interval_secs.value_or(kThumbnailInterval));
            if (!extracted) return fail(extracted.error());
            set = std::move(*extracted);
            return {};
        }
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create Thumbnails directory", ec));
        // Frames are named by their rounded millisecond, so two times that round alike (1.0001 and
        // 1.0004 → 1000) write the same file and list the same stored path twice.
        for (const double t : *timestamps) {
            if (auto frame = extract_single_frame(run, source, t, dir / thumbnail_file_name(video.id, t)); !frame) {
                // The first failing frame ends the loop; frames already written stay on disk, but
                // the partial set is not returned.
                return fail(frame.error());
            }
            set.thumbnailPaths.push_back(thumbnail_stored_path(video.id, t));
        }
        // The poster is the first path, as in the batch result; an empty list leaves it unset.
        if (!set.thumbnailPaths.empty()) set.posterPath = set.thumbnailPaths.front();
        return {};
    });
    if (!done) return fail(done.error());
    return set;
}

Result<std::string> create_video_proxy(AppContext& ctx, const std::string& project_id, const std::string& video_id) {
    std::string stored;
    auto done = run_single_step(ctx, project_id, video_id, [&](const StepRun& run, const SingleStep& step) -> Result<void> {
        const ImportedVideo& video = step.found.video;
        auto proxy = encode_proxy(run, utf8_path(video.absolutePath), step.found.folder, video.id,
                                  recorded_duration(video));
        if (!proxy) return fail(proxy.error());
        stored = std::move(*proxy);
        return {};
    });
    // Only a successful step has assigned `stored`; any error from the setup or the encode is
    // passed through unchanged.
    if (!done) return fail(done.error());
    return stored;
}

}  // namespace vantora
