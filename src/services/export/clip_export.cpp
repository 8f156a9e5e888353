/*
 * Renders a video's suggested clips into the project's Export folder with FFmpeg and records them
 * in AI/exports.json. export_suggested_clips runs run_export as a job keyed by project. run_export
 * resolves the tools, project, video, analysis and source file, then renders the clips in order
 * through render_clip, emitting a progress event before each one. A clip that fails is logged and
 * skipped, while a failed log write ends the whole export. The clips made are merged into the
 * catalog by store_exported_clips under the catalog's file lock, and only after that are the
 * completion events sent.
 */
#include "services/export/clip_export.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "core/utf8.hpp"
#include "json/reader.hpp"
#include "platform/file_checks.hpp"
#include "platform/file_store.hpp"
#include "platform/process.hpp"
#include "services/clips/clip_catalog.hpp"
#include "services/export/clip_export_rules.hpp"
#include "services/projects/project_files.hpp"
#include "services/projects/project_store.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::entry_exists;
using platform::remove_quietly;

// Sent both as the clip-export-error event's message and as the EXPORT_FAILED error text.
constexpr const char* kNothingRendered = "No shorts could be rendered. Check FFmpeg logs in the project folder.";

// Version 1, the current time, and no entries; used when no catalog file exists or a broken one
// was set aside.
ClipExportCatalog empty_catalog() {
    ClipExportCatalog catalog;
    catalog.version = 1;
    catalog.updatedAt = now_rfc3339();
    return catalog;
}

// The source to cut from: the imported file, else the proxy, else none; both inside the folder.
std::optional<fs::path> export_source(const fs::path& project_folder, const ImportedVideo& video) {
    // The imported file wins when both exist; a missing imported file falls through to the proxy.
    if (auto imported = project_video_file(project_folder, video); imported && entry_exists(*imported)) return imported;
    if (video.proxyPath) {
        if (auto proxy = project_file(project_folder, *video.proxyPath); proxy && entry_exists(*proxy)) return proxy;
    }
    return std::nullopt;
}

// Moves an unreadable exports.json to a free "exports.unreadable-<stamp>[-n].json" beside it.
Result<void> keep_unreadable_catalog(const fs::path& catalog) {
    // One stamp serves every attempt and the attempt number tells the names apart: if the first
    // candidate exists, attempt 2's name is tried next.
    const std::string stamp = now_stamp();
    for (unsigned attempt = 1; attempt < 1000; ++attempt) {
        const fs::path aside = catalog.parent_path() / unreadable_catalog_name(stamp, attempt);
        if (entry_exists(aside)) continue;
        std::error_code ec;
        // The first free name is used; a rename error ends the search at once, without trying
        // further names.
        fs::rename(catalog, aside, ec);
        if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to keep unreadable exports catalog", ec));
        return {};
    }
    return fail(AppError::plain("WRITE_FAILED", "Failed to keep unreadable exports catalog: no free name"));
}

// current is the clip's 1-based position and total the number of suggested clips.
json::Json progress_payload(const ClipExportRequest& request, std::string_view phase, double percent,
                            const std::string& message, std::size_t current, std::size_t total) {
    json::Json p;
    p["jobId"] = request.jobId;
    p["projectId"] = request.projectId;
    p["videoId"] = request.videoId;
    p["phase"] = phase;
    p["progressPercent"] = percent;
    p["message"] = message;
    p["currentClip"] = current;
    p["totalClips"] = total;
    return p;
}

json::Json identity_payload(const ClipExportRequest& request) {
    json::Json p;
    p["jobId"] = request.jobId;
    p["projectId"] = request.projectId;
    p["videoId"] = request.videoId;
    return p;
}

// Everything one clip's rendering needs besides the clip.
struct ExportRun {
    // ctx and request are references, so a run must not outlive run_export's arguments; it is
    // built and used only inside run_export. cancel may be null.
    AppContext& ctx;
    const ClipExportRequest& request;
    fs::path project_folder;
    fs::path source;
    fs::path log;
    const std::atomic<bool>* cancel;
};

// Renders one clip into Export: its record, or none when this clip failed (the failure is then
// logged). An error ends the whole export: the log could not be written.
Result<std::optional<ExportedClip>> render_clip(const ExportRun& run, const SuggestedClip& clip) {
    // Turns a clip's failure into a log line and an empty result, so the caller moves on to the
    // next clip; only a failed log write escapes as an error.
    auto clip_failed = [&](const AppError& error) -> Result<std::optional<ExportedClip>> {
        if (auto logged = append_ffmpeg_log(run.log, "export clip " + clip.id, "failed: " + error.message); !logged) {
            return fail(logged.error());
        }
        return std::nullopt;
    };

    const fs::path export_folder = run.project_folder / "Export";
    std::error_code ec;
    // Created for every clip; a folder that already exists is no error.
    fs::create_directories(export_folder, ec);
    if (ec) return clip_failed(AppError::os("WRITE_FAILED", "Failed to create Export directory", ec));

    const double duration = export_duration(clip.startSec, clip.endSec);
    const std::string file_name = export_file_name(run.request.videoId, clip.targetDurationSec, clip.id);
    const auto output_file = export_file(run.project_folder, file_name);
    if (!output_file) return clip_failed(AppError::plain("WRITE_FAILED", "Export file name leaves the Export folder"));
    const fs::path& output = *output_file;
    // Two exports of the same clip at once never write into one file.
    const fs::path partial = partial_path_beside(output);

    // Looked up per clip; a lookup failure fails only this clip.
    auto ffmpeg = find_tool_executable("ffmpeg", run.ctx.tools);
    if (!ffmpeg) return clip_failed(ffmpeg.error());
    // FFmpeg writes to the partial path, and the output name appears only through the rename
    // below, so an unfinished render never carries the final name.
    auto ran = platform::run_process({.program = *ffmpeg,
                                      .args = clip_export_arguments(run.source, clip.startSec, duration, partial),
                                      .cancel = run.cancel});
    if (!ran) return clip_failed(AppError::os("FFMPEG_FAILED", "Failed to run ffmpeg", ran.error()));

    // The log is written whether or not FFmpeg succeeded, so failed runs keep their output there;
    // if logging fails, the partial file is removed before the error ends the export.
    if (auto logged = append_ffmpeg_log(run.log, fmt::format("export {}s clip", clip.targetDurationSec),
                                        tool_log_body(*ran));
        !logged) {
        remove_quietly(partial);
        return fail(logged.error());
    }
    // A run that does not report success, or one that left no partial file, counts as a failed
    // clip.
    if (!ran->success() || !entry_exists(partial)) {
        remove_quietly(partial);
        return clip_failed(AppError::plain("EXPORT_FAILED", render_failed_message(clip.targetDurationSec)));
    }
    // std::filesystem::rename replaces an existing file at the output path.
    fs::rename(partial, output, ec);
    if (ec) {
        remove_quietly(partial);
        return clip_failed(AppError::os("WRITE_FAILED", "Failed to move rendered clip into place", ec));
    }

    ExportedClip made;
    // Every render gets a fresh record id; clipId ties the record back to the suggested clip.
    made.id = new_uuid_v4();
    made.clipId = clip.id;
    made.videoId = run.request.videoId;
    made.fileName = file_name;
    made.relativePath = "Export/" + file_name;
    made.absolutePath = output.string();
    made.startSec = clip.startSec;
    made.endSec = clip.endSec;
    made.durationSec = duration;
    made.targetDurationSec = clip.targetDurationSec;
    made.aiScore = clip.aiScore;
    made.exportedAt = now_rfc3339();
    return made;
}

}  // namespace

fs::path exports_catalog_path(const fs::path& project_folder) { return project_folder / "AI" / "exports.json"; }

Result<std::optional<ClipExportCatalog>> load_exports_catalog(const fs::path& project_folder) {
    const fs::path path = exports_catalog_path(project_folder);
    // A missing file is not an error: the result is an empty optional.
    if (!entry_exists(path)) return std::optional<ClipExportCatalog>();
    auto text = read_text_file(path);
    if (!text) return fail(AppError::os("READ_FAILED", "Failed to read exports catalog", text.error()));
    auto catalog = json::read_record<ClipExportCatalog>(*text);
    // PARSE_FAILED is the code store_exported_clips looks for when it sets a broken catalog aside.
    if (!catalog) return fail(AppError::formatted("PARSE_FAILED", "Invalid exports.json: {}", catalog.error()));
    return std::optional<ClipExportCatalog>(std::move(*catalog));
}

Result<void> store_exported_clips(FileLocks& locks, const fs::path& project_folder,
                                  const std::vector<ExportedClip>& fresh) {
    const fs::path path = exports_catalog_path(project_folder);
    std::error_code ec;
    // The AI folder is created before the lock is taken.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create AI directory", ec));

    // The guard is held through load, merge and write, so stores sharing these locks take turns on
    // the file.
    auto guard = locks.lock(path);
    auto stored = load_exports_catalog(project_folder);
    // Any load error other than a parse failure is returned as it is.
    if (!stored && stored.error().code != "PARSE_FAILED") return fail(stored.error());
    if (!stored) {
        // The user's file is kept, never overwritten; the new catalog starts empty.
        if (auto kept = keep_unreadable_catalog(path); !kept) return fail(kept.error());
    }
    // stored either holds a catalog, holds nothing because no file existed, or is the parse error
    // whose file was just moved aside; only the first case keeps earlier entries.
    ClipExportCatalog catalog = (stored && *stored) ? std::move(**stored) : empty_catalog();
    catalog.entries = merge_exports(std::move(catalog.entries), fresh);
    catalog.updatedAt = now_rfc3339();

    std::string text;
    // A serialization exception becomes WRITE_FAILED instead of leaving the function.
    try {
        text = json::write_pretty(to_json(catalog));
    } catch (const std::exception& e) {
        return fail(AppError::formatted("WRITE_FAILED", "Failed to serialize exports: {}", e.what()));
    }
    if (auto written = write_file_atomic(path, text); !written) {
        return fail(AppError::os("WRITE_FAILED", "Failed to write exports catalog", written.error()));
    }
    return {};
}

Result<ClipExportCatalog> list_clip_exports(AppContext& ctx, const std::string& project_id) {
    auto project = find_project(ctx.state.file_locks, project_id);
    if (!project) return fail(project.error());
    auto stored = load_exports_catalog(utf8_path(project->path));
    if (!stored) return fail(stored.error());
    // An absent catalog lists as an empty one stamped with the current time; nothing is written.
    if (!*stored) return empty_catalog();
    return std::move(**stored);
}

namespace {

Result<std::vector<ExportedClip>> run_export(AppContext& ctx, const ClipExportRequest& request,
                                             const std::atomic<bool>* cancel) {
    // The FFmpeg tools are checked first, so a missing FFmpeg fails before any project data is
    // read.
    if (auto tools = locate_ffmpeg_tools(ctx.tools); !tools) return fail(tools.error());
    auto project = find_project(ctx.state.file_locks, request.projectId);
    if (!project) return fail(project.error());
    const fs::path folder = utf8_path(project->path);

    const auto& videos = project->videos;
    auto video = std::find_if(videos.begin(), videos.end(), [&](const ImportedVideo& v) { return v.id == request.videoId; });
    if (video == videos.end()) return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found."));

    auto analyses = read_clip_catalog(folder);
    if (!analyses) return fail(analyses.error());
    const ClipDetectionResult* analysis = find_video_result(*analyses, request.videoId);
    if (analysis == nullptr) return fail(AppError::plain("ANALYSIS_NOT_FOUND", "Clip analysis not found."));

    auto source = export_source(folder, *video);
    if (!source) return fail(AppError::plain("VIDEO_NOT_FOUND", "Source video file not found."));
    // The id names the log file; a character a file name cannot hold would send it elsewhere.
    auto log = ffmpeg_log_path(folder, clean_name_part(request.videoId));
    if (!log) return fail(log.error());

    const ExportRun run{ctx, request, folder, *source, *log, cancel};
    const auto& clips = analysis->suggestedClips;
    const std::size_t total = clips.size();
    std::vector<ExportedClip> made;
    // n is 1-based for the events; the clip is clips[n − 1].
    for (std::size_t n = 1; n <= total; ++n) {
        // Cancellation is checked between clips and keeps the clips already made, which are still
        // stored below; the clip in flight gets the same flag through run_process.
        if (cancel != nullptr && cancel->load()) break;
        const SuggestedClip& clip = clips[n - 1];
        ctx.events.emit("clip-export-progress",
                        progress_payload(request, "exporting", export_progress_percent(n, total),
                                         rendering_message(clip.targetDurationSec, n, total), n, total));
        auto rendered = render_clip(run, clip);
        if (!rendered) return fail(rendered.error());
        if (*rendered) made.push_back(std::move(**rendered));
    }

    // This covers every clip failing as well as a cancellation before any clip was made.
    if (made.empty()) {
        json::Json payload = identity_payload(request);
        payload["message"] = kNothingRendered;
        ctx.events.emit("clip-export-error", payload);
        return fail(AppError::plain("EXPORT_FAILED", kNothingRendered));
    }
    // The catalog is written before any completion event, so those events follow only a stored
    // catalog; on a store failure the rendered files stay in Export and no completion event is
    // sent.
    if (auto stored = store_exported_clips(ctx.state.file_locks, folder, made); !stored) return fail(stored.error());
    ctx.events.emit("clip-export-progress",
                    progress_payload(request, "complete", 100, created_message(made.size()), total, total));
    json::Json complete = identity_payload(request);
    json::Json records = json::Json::array();
    for (const auto& e : made) records.push_back(to_json(e));
    complete["exports"] = std::move(records);
    ctx.events.emit("clip-export-complete", complete);
    return made;
}

}  // namespace

Result<std::vector<ExportedClip>> export_suggested_clips(AppContext& ctx, const ClipExportRequest& request) {
    // Preset so that a job which never calls the callback still returns an error.
    Result<std::vector<ExportedClip>> result = fail(AppError::plain("TASK_FAILED", "Export did not run"));
    // The job runner receives the project id as its key; the callback's flag reaches run_export as
    // the pointer it checks between clips.
    auto ran = ctx.state.jobs.run_here({.project_key = request.projectId}, [&](const JobRunner::CancelFlag& cancel) {
        result = run_export(ctx, request, cancel.get());
    });
    if (!ran) return fail(AppError::plain("TASK_FAILED", "Failed to start export: " + ran.error()));
    return result;
}

}  // namespace vantora
