/*
 * Runs the clips subcommand from start to finish. It picks or makes the project, brings the video
 * in, processes it when needed and runs clip analysis. It then exports the suggested clips, copies
 * them to the output folder and prints JSON or a text list. Each background job is started through
 * the shared context and awaited through the session's end events, so the steps run strictly in
 * order. Any failure ends the progress bars as failed and stops the chain.
 */
#include <fmt/format.h>

#include "core/random_id.hpp"
#include "core/utf8.hpp"
#include "lib/cli/cli_session.hpp"
#include "lib/cli/job_steps.hpp"
#include "lib/cli/progress_text.hpp"
#include "lib/cli/subcommands.hpp"
#include "services/clips/clip_catalog.hpp"
#include "services/clips/clip_detection_service.hpp"
#include "services/export/clip_export.hpp"
#include "services/processing/video_processor.hpp"

namespace vantora::cli {

namespace {

namespace fs = std::filesystem;

// Waits for the job's end event: none when it completed, else its message (or "Cancelled.").
std::optional<std::string> job_failure(CliSession& session, const std::string& job, std::string_view complete,
                                       std::string_view error) {
    // Blocks until an end event for this job arrives, or until the session is interrupted, which
    // gives no event and so reads as cancelled.
    const auto end = session.wait_for(job, {complete, error});
    if (!end) return "Cancelled.";
    if (end->name == complete) return std::nullopt;
    return end->payload.value("message", std::string("The job failed."));
}

std::string clip_line(const ExportedClip& clip, const SuggestedClip* suggested, const fs::path& copy) {
    // Seconds are truncated before formatting: 83.9 is shown as the clock text of 83 seconds.
    auto at = [](double s) { return clock_text(std::chrono::seconds(static_cast<long long>(s))); };
    std::string line = fmt::format("  {}s  {}-{}  score {:.1f}  {}\n", clip.targetDurationSec, at(clip.startSec),
                                   at(clip.endSec), clip.aiScore, suggested ? suggested->reason : std::string());
    // The second line is indented under the first and shows only the copy's file name, not its
    // folder.
    return line + fmt::format("        {}\n", copy.filename().string());
}

Outcome find_clips(CliSession& session, const ClipsOptions& options, const Source& source, const fs::path& out) {
    AppContext& ctx = session.context();
    auto project = project_for(ctx.state.file_locks, options.project, source);
    if (!project) return failure(project.error().message);
    auto video = bring_in(session, *project, source);
    if (!video) return failure(video.error().message);

    // Analysis reads what processing makes (proxy, waveform, thumbnails).
    if (video->processingStatus != "completed") {
        // A fresh id lets job_failure match this job's end event and no other.
        const std::string job = new_uuid_v4();
        start_video_processing(ctx, project->id, video->id, job, std::nullopt);
        if (auto failed = job_failure(session, job, "video-processor-complete", "video-processor-error")) {
            session.progress().end_all(false);
            return failure(*failed);
        }
    }
    const std::string analysis = new_uuid_v4();
    start_clip_analysis(ctx, {project->id, video->id, analysis});
    if (auto failed = job_failure(session, analysis, "clip-detection-complete", "clip-detection-error")) {
        session.progress().end_all(false);
        return failure(*failed);
    }
    auto exported = export_suggested_clips(ctx, {project->id, video->id, new_uuid_v4()});
    // The bars end as successful only when the export succeeded, and they end before any early
    // return.
    session.progress().end_all(exported.has_value());
    if (!exported) return failure(exported.error().message);

    std::vector<fs::path> files;
    for (const auto& clip : *exported) files.push_back(utf8_path(clip.absolutePath));
    auto copies = copy_out(files, out);
    if (!copies) return failure(copies.error().message);

    // JSON mode prints the exported entries and skips the catalog lookup that only the text list
    // needs.
    if (options.json) return {.out = json_array(*exported)};
    auto catalog = read_clip_catalog(project->folder);
    // A missing catalog or a video with no result only leaves the reason column blank.
    const ClipDetectionResult* result = catalog ? find_video_result(*catalog, video->id) : nullptr;
    std::string text = fmt::format("{} clip{} in {} (project \"{}\"):\n", exported->size(),
                                   exported->size() == 1 ? "" : "s", shown_folder(out), project->name);
    // Bounded by both lists, so if fewer copies than exports come back, neither is indexed past
    // its end.
    for (std::size_t i = 0; i < exported->size() && i < copies->size(); ++i) {
        const auto& clip = (*exported)[i];
        const SuggestedClip* suggested = nullptr;
        if (result) {
            for (const auto& s : result->suggestedClips) {
                // The loop has no break: if two suggestions share an id, the last one wins.
                if (s.id == clip.clipId) suggested = &s;
            }
        }
        text += clip_line(clip, suggested, (*copies)[i]);
    }
    return {.out = text};
}

}  // namespace

int run_clips(const ClipsOptions& options, const Display& display) {
    auto request = check_request(options.input, false, options.project, std::nullopt, options.out);
    if (!request) return print_failure(request.error().message);
    CliSession session(display.mode, display.columns);
    // run does the work on a worker thread while the session draws progress and watches for
    // termination.
    return session.run([&] { return find_clips(session, options, request->source, request->out); });
}

}  // namespace vantora::cli
