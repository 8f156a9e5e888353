/*
 * Runs one shorts job end to end on the job runner's thread. It finds the FFmpeg tools, the
 * project and its video, plans fixed-length windows, and starts a small worker pool. The job
 * thread then hears speech chunk by chunk and queues each window as soon as its speech is known,
 * while the workers render windows into hidden draft files. Workers and the job thread share one
 * ShortsJobState: the queue, the finished list under finished_mutex, the completed counter,
 * per_mille and the cancel flag. Each short is renamed and saved to the catalog as it finishes; at
 * the end the whole list is sorted, saved again, and a complete or error event is sent.
 */
#include "services/shorts/shorts_generation_service.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/random_id.hpp"
#include "services/framing/framing_service.hpp"
#include "core/rising_percent.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/projects/project_files.hpp"
#include "services/projects/project_store.hpp"
#include "services/shorts/short_captions.hpp"
#include "services/shorts/short_render.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/shorts/shorts_generation_rules.hpp"
#include "services/shorts/shorts_job_state.hpp"
#include "services/transcription/transcription_service.hpp"
#include "services/transcription/whisper_output.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "core/utf8.hpp"
#include "platform/file_checks.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// One line to standard error in one write, so lines of the job thread and the workers never mix.
void log_line(const std::string& line) {
    // No line break is added here, so each caller ends its line with "\n"; the flush sends it out
    // at once.
    std::cerr << line << std::flush;
}

// The files one window is rendered into before it is saved: hidden names of this job's own.
struct ShortDrafts {
    fs::path video;
    fs::path base;
    std::optional<fs::path> subtitle;

    // After a save, the moved files are no longer at these paths, so only what stayed behind is
    // cleared.
    void remove() const {
        platform::remove_quietly(video);
        platform::remove_quietly(base);
        if (subtitle) platform::remove_quietly(*subtitle);
    }
};

// Under the catalog lock: names the short after the files the catalog gives other videos now (a
// run of another video may have saved since this one started), moves the drafts to those names
// and saves the short with the job's others. Called under finished_mutex. The short comes back
// named; a failed save only logs, as the file is in place.
Result<GeneratedShort> save_rendered_short(ShortsJobState& job, const ShortDrafts& drafts, GeneratedShort made,
                                           const std::string& stem) {
    // The catalog lock is held until return, so the name check, the renames and the save below
    // form one step against other videos' runs.
    auto held = lock_shorts_catalog(job.state.shorts_catalog, job.project_folder);
    // An unreadable catalog gives nothing to avoid; its own error comes with the save below.
    std::set<std::string> taken;
    // Names to avoid come only from a read that succeeded and found a catalog; otherwise taken
    // stays empty.
    if (auto stored = load_shorts_catalog(job.project_folder); stored && *stored) {
        taken = short_files_of_other_videos((*stored)->entries, job.ids.videoId);
    }
    // With stem "short_001_30s" and another video owning "short_001_30s.mp4", the name becomes
    // "short_001_30s_" plus up to eight letters or digits of this video's id.
    const std::string name = short_stem_for_video(stem, job.ids.videoId, taken);
    const fs::path playable = job.export_folder / utf8_path(name + ".mp4");
    std::error_code ec;
    // If this rename fails, the short is never pushed to finished; the caller then removes the
    // drafts.
    fs::rename(drafts.video, playable, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to save rendered short", ec));
    made.fileName = name + ".mp4";
    made.relativePath = "Export/" + made.fileName;
    made.absolutePath = path_utf8(playable).value_or(std::string());
    // The base copy is what clearing an overlay text restores; record it only when it exists.
    const fs::path base = job.export_folder / utf8_path(name + "_base.mp4");
    // If the check itself fails, it counts as absent and no base path is recorded; a base that
    // fails to move also leaves baseAbsolutePath empty.
    if (fs::exists(drafts.base, ec)) {
        fs::rename(drafts.base, base, ec);
        if (!ec) made.baseAbsolutePath = path_utf8(base).value_or(std::string());
    }
    if (drafts.subtitle) fs::rename(*drafts.subtitle, job.export_folder / utf8_path(name + ".ass"), ec);

    // Pushed before the save, so the saved list holds this short together with every one finished
    // before it.
    job.finished.push_back(made);
    auto saved = save_video_shorts(held, job.project_folder, job.ids.videoId, job.finished);
    if (!saved) log_line("[shorts] progressive catalog write failed: " + saved.error().message + "\n");
    return made;
}

// Where a "track" short's crop goes; none (a centre crop) when framing fails, which is logged.
std::optional<CropPath> frame_speaker(ShortsJobState& job, double start, double length, std::uint32_t number) {
    // No model was located (generate has already logged that), so the short gets a centre crop.
    if (!job.face_model) return std::nullopt;
    auto path = plan_short_framing({.ffmpeg = job.ffmpeg,
                                    .source = job.source,
                                    .start_sec = start,
                                    .duration_sec = length,
                                    .output = short_frame_size(job.config),
                                    .model = *job.face_model,
                                    .cancel = &job.cancel,
                                    .log_path = job.log_path});
    if (!path) {
        // Framing stopped by cancellation also returns an error; it is not logged because it is
        // expected.
        if (!job.cancelled()) log_line(fmt::format("[shorts] clip {} centred: {}\n", number, path.error().message));
        return std::nullopt;
    }
    return std::move(*path);
}

// One window into one short; failures are logged and leave no trace in the job's results.
void render_window(ShortsJobState& job, const WindowWork& work) {
    if (job.cancelled()) return;
    const std::uint32_t number = work.index + 1;
    // The stem carries the configured length, not the window length: clip 3 with clipDurationSec 5
    // gives "short_003_5s" for a 10 s window.
    const std::string stem = short_file_stem(number, job.config.clipDurationSec);
    const std::string draft = short_draft_stem(stem, job.draft_token);
    ShortDrafts drafts{.video = job.export_folder / utf8_path(draft + ".mp4"),
                       .base = job.export_folder / utf8_path(draft + "_base.mp4"),
                       .subtitle = std::nullopt};
    const AssFrame frame = short_output_size(job.config.aspectRatio);

    // When the plan has no lines, no .ass file is written and the render runs without subtitles.
    const ShortCaptionPlan plan = plan_short_captions(work.lines, job.config.captionStyle);
    if (!plan.lines.empty()) {
        const fs::path ass = job.export_folder / utf8_path(draft + ".ass");
        auto written = write_ass_captions(ass, plan.subtitle_lines, job.config.captionStyle,
                                          job.config.captionLanguage, frame.width, frame.height,
                                          caption_position(job.config),
                                          job.fonts.size_scale(job.config.captionLanguage));
        // A failed caption write leaves subtitle unset, so the render still goes ahead, only
        // without captions.
        if (written) {
            drafts.subtitle = ass;
        } else {
            log_line(fmt::format("[shorts] clip {} rendered without captions: {}\n", number, written.error().message));
        }
    }

    // The last window can end early at the video's end: with D 20 and O 30, the window is [0, 20]
    // and its length is 20.
    const double end = std::min(work.start + job.clip_length, job.duration);
    // However the render ends, its share leaves the status line.
    struct RenderEnd {
        ShortsJobState& job;
        std::uint32_t number;
        ~RenderEnd() { job.render_ended(number); }
    } render_end{job, number};
    auto short_progress = [&job, &work](std::string_view phase, double percent) {
        job.events.emit("shorts-generation-short-progress",
                        short_render_progress_payload(job.ids, work.index, job.total, phase, percent));
    };
    short_progress("rendering", 0);
    // Starts at 0 because the 0% event was just sent, so the first event after it reports at least
    // 1.
    int reported_percent = 0;
    auto on_progress = [&job, number, &short_progress, &reported_percent](double fraction) {
        // The status line gets every fraction; only the per-short event below is limited to rising
        // whole percents.
        job.render_progress(number, fraction);
        const int percent = render_whole_percent(fraction);
        // With fractions 0.004, 0.009 and 0.412, the first two round down to 0 and send nothing,
        // and the third sends 41.
        if (percent <= reported_percent) return;
        reported_percent = percent;
        short_progress("rendering", percent);
    };
    std::optional<CropPath> crop_path;
    // Framing runs before the render and can take a while, which is why cancellation is checked
    // again just after.
    if (follows_speaker(job.config)) crop_path = frame_speaker(job, work.start, end - work.start, number);
    if (job.cancelled()) return;
    ShortRenderRequest request{.source = job.source,
                               .start_sec = work.start,
                               .duration_sec = end - work.start,
                               .output = drafts.video,
                               .config = job.config,
                               .encoder = job.encoder,
                               .subtitle_file = drafts.subtitle,
                               .cancel = &job.cancel,
                               .log_path = job.log_path,
                               .fonts = job.fonts,
                               .crop_path = crop_path,
                               .on_progress = on_progress};
    std::ostringstream render_log;
    // The render's own messages go into render_log and are written in one piece, so they do not
    // interleave with other workers' lines.
    auto rendered = render_short_with_fallback(job.ffmpeg, std::move(request), render_log);
    if (!render_log.str().empty()) log_line(render_log.str());
    if (!rendered) {
        // A cancelled render also comes back as a failure: the drafts are cleared, but no line is
        // logged and no failed event is sent.
        drafts.remove();
        if (!job.cancelled()) {
            log_line(fmt::format("[shorts] clip {} failed: {}\n", number, rendered.error().message));
            short_progress("failed", reported_percent);
        }
        return;
    }

    std::error_code ec;
    // copy_file returns false when it copied nothing. A failed base copy does not stop the short;
    // with no base draft left, the save records no base path.
    if (!fs::copy_file(drafts.video, drafts.base, fs::copy_options::overwrite_existing, ec) || ec) {
        fs::remove(drafts.base, ec);
        log_line(fmt::format("[shorts] clip {}: base copy failed\n", number));
    }

    GeneratedShort made;
    made.id = new_uuid_v4();
    made.videoId = job.ids.videoId;
    made.clipIndex = work.index;
    made.startSec = work.start;
    made.endSec = end;
    made.durationSec = end - work.start;
    // The score uses the planned total, not the number finished: index 0 of 3, start 0, D 95 gives
    // 86.75.
    made.hotScore = short_hot_score(work.index, job.total, work.start, job.duration);
    made.overlayText = joined_caption_text(plan.lines);
    made.captionStyle = job.config.captionStyle;
    made.captions = plan.lines;
    made.renderConfig = job.config;
    made.cropPath = std::move(crop_path);

    // Naming, saving, counting and announcing under one lock: the announcements arrive in counting
    // order, and a save always carries every short finished before it, so two workers finishing
    // together cannot overwrite the later list with the earlier one.
    job.render_ended(number);
    // Workers wait here in turn; completed, the progress event and the ready event all follow the
    // save under the same lock.
    std::lock_guard lock(job.finished_mutex);
    auto saved = save_rendered_short(job, drafts, std::move(made), stem);
    drafts.remove();  // whatever was not moved into place
    if (!saved) {
        log_line(fmt::format("[shorts] clip {} failed: {}\n", number, saved.error().message));
        return;
    }
    // Only saved shorts are counted, so a failed window never raises completed and "Short n/total"
    // counts successes.
    const std::uint32_t completed = ++job.completed;
    // No speech means captions were asked for but the window's caption text came out empty.
    const bool no_speech = job.config.autoCaptions && saved->overlayText.empty();
    // 1 of 3 done with per_mille 600 gives ((1/3)·0.5 + 0.6·0.5)·94 + 4 ≈ 47.9.
    job.progress("rendering", generation_percent(completed, job.total, job.per_mille.load() / 1000.0),
                 short_ready_message(completed, job.total, no_speech), completed);
    job.events.emit("shorts-generation-short-ready", short_ready_payload(job.ids, *saved, completed, job.total));
}

void worker_loop(ShortsJobState& job) {
    // The loop runs while pop yields a window; WorkerPool ends it through close() after the queue
    // drains, or through abandon().
    while (auto work = job.queue.pop()) {
        try {
            // Exceptions are caught per window, so one bad window neither stops this worker nor
            // escapes from its thread.
            render_window(job, *work);
        } catch (const std::exception& e) {
            log_line(fmt::format("[shorts] clip {} failed: {}\n", work->index + 1, e.what()));
        }
    }
}

// The render workers of one job. Destroying the pool without finish() (the job is failing)
// drops what is still queued; either way every worker is joined.
class WorkerPool {
public:
    WorkerPool(ShortsJobState& job, unsigned count) : job_(job) {
        try {
            // Threads capture this, which is why the pool cannot be copied.
            for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { worker_loop(job_); });
        } catch (...) {
            // If a thread fails to start, the ones already running are stopped and joined before
            // rethrowing. The destructor does not run for a constructor that throws, and a
            // joinable std::thread left behind would call std::terminate.
            job_.queue.abandon();
            join();
            throw;
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        // Reached without finish() when transcribe_and_queue throws; queued windows are dropped
        // instead of rendered.
        if (!finished_) job_.queue.abandon();
        join();
    }
    // Renders everything queued, then returns.
    void finish() {
        // Set first, so the destructor that follows finish() does not abandon the queue.
        finished_ = true;
        job_.queue.close();
        join();
    }

private:
    void join() {
        for (auto& t : threads_) {
            // The joinable check lets join run twice, once in finish() and once in the destructor.
            if (t.joinable()) t.join();
        }
    }
    ShortsJobState& job_;
    std::vector<std::thread> threads_;
    bool finished_ = false;
};

// Speech of the whole video as video-relative words, window by window into the queue as soon as
// each window's speech is known. Chunk failures are logged; the job goes on.
void transcribe_and_queue(ShortsJobState& job, const ToolSearchRoots& tools, const ImportedVideo& video,
                          const std::vector<ShortWindow>& windows) {
    auto queue_window = [&](const ShortWindow& w, const std::vector<CaptionLine>& lines) {
        // Each queued window carries only its own lines, already moved to window time.
        job.queue.push({window_caption_lines(lines, w.start, w.end), w.index, w.start});
    };
    // Without auto captions, listening counts as done and every window is queued at once with no
    // lines.
    if (!job.config.autoCaptions) {
        job.per_mille = 1000;
        for (const auto& w : windows) queue_window(w, {});
        return;
    }

    const fs::path ai_folder = job.project_folder / "AI";
    const fs::path& work_folder = job.speech_folder;
    const std::string& language = job.config.captionLanguage;
    const std::string cache_key = transcript_cache_key(video, language);
    // A cached transcript queues every window immediately and skips detection and chunking.
    if (auto cached = read_transcript_cache(ai_folder, cache_key)) {
        job.per_mille = 1000;
        for (const auto& w : windows) queue_window(w, *cached);
        return;
    }

    TranscriptionEnv env = TranscriptionEnv::from_tools(tools);
    env.cancel = &job.cancel;
    job.progress("transcribing", 4, detecting_language_message(), 0);
    // The detected code is passed to every chunk, so the language is detected only once.
    const std::string code = detect_spoken_language(env, language, job.source, work_folder);

    const WhisperProgress progress{
        .chunk_start = 0,
        .video_duration = job.duration,
        .per_mille = &job.per_mille,
        .on_fraction = [&job](double fraction) { job.listening_progress(fraction); },
    };
    const double chunk = transcription_chunk_length(job.clip_length);
    std::vector<CaptionLine> heard;
    bool every_chunk_heard = true;
    std::size_t queued = 0;
    for (double s = 0; s < job.duration && !job.cancelled(); s += chunk) {
        // The last chunk is cut to the video's end: with D 95 and a 90 s chunk, the chunks are [0,
        // 90] and [90, 95].
        auto words = transcribe_chunk(env, job.source, work_folder, s, std::min(chunk, job.duration - s), code,
                                      language, &progress);
        if (words) {
            heard.insert(heard.end(), words->begin(), words->end());
        } else {
            every_chunk_heard = false;
            log_line(chunk_failed_line(s, words.error().message));
        }
        // until can pass the video's end; per_mille is capped at 1000.
        const double until = s + chunk;
        job.per_mille = static_cast<std::uint32_t>(std::min(until / job.duration, 1.0) * 1000.0);
        // With O 30 and 90 s chunks, the first chunk makes windows ending at 30, 60 and 90 ready,
        // so those three are queued before the next chunk starts.
        for (const std::size_t ready = windows_ready(windows, queued, until); queued < ready; ++queued) {
            queue_window(windows[queued], heard);
        }
    }
    // Ends the listening part of the status line.
    job.listening_progress(std::nullopt);
    // The loop can stop early on cancellation; the remaining windows are still queued with what
    // was heard, and their workers return at the cancel check.
    for (; queued < windows.size(); ++queued) queue_window(windows[queued], heard);
    // A transcript with a chunk missing (tool or model absent, a crash) would be served from the
    // cache for good; only a complete one is kept.
    if (every_chunk_heard && !job.cancelled()) (void)write_transcript_cache(ai_folder, cache_key, heard);
}

// Steps up to the sorted, saved shorts; the terminal events are the caller's.
Result<std::vector<GeneratedShort>> generate(ShortsJobState& job, const ToolSearchRoots& tools) {
    // Yields both ffmpegPath and ffprobePath; ffprobe is used below to read the duration.
    auto binaries = locate_ffmpeg_tools(tools);
    if (!binaries) return fail(std::move(binaries.error()));
    job.ffmpeg = binaries->ffmpegPath;

    auto project = find_project(job.state.file_locks, job.ids.projectId);
    if (!project) return fail(std::move(project.error()));
    job.project_folder = utf8_path(project->path);
    const auto video = std::find_if(project->videos.begin(), project->videos.end(),
                                    [&](const ImportedVideo& v) { return v.id == job.ids.videoId; });
    if (video == project->videos.end()) return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found."));
    std::error_code ec;
    const auto source = project_video_file(job.project_folder, *video);
    // Fails both when no file path comes back and when the path is not a regular file.
    if (!source || !fs::is_regular_file(*source, ec)) {
        return fail(AppError::plain("VIDEO_NOT_FOUND", "Video file not found on disk."));
    }
    job.source = *source;
    job.speech_folder = job.project_folder / "AI" / speech_folder_name(video->id);

    // An image background needs a readable file before any render starts, so the failure comes
    // early.
    if (job.config.backgroundMode == "image") {
        const auto& picture = job.config.backgroundImagePath;
        if (!picture || picture->empty() || !fs::is_regular_file(utf8_path(*picture), ec)) {
            return fail(AppError::plain("SHORTS_FAILED", "Pick a background image first."));
        }
    }

    auto duration = query_video_duration(binaries->ffprobePath, job.source);
    if (!duration) return fail(std::move(duration.error()));
    job.duration = *duration;
    // The effective length is used for window ends and chunk length; plan_short_windows takes the
    // configured value and applies the same rule itself.
    job.clip_length = effective_clip_length(job.config.clipDurationSec);
    const auto windows = plan_short_windows(job.duration, job.config.clipDurationSec, job.config.maxClips);
    job.total = static_cast<std::uint32_t>(windows.size());

    job.export_folder = job.project_folder / "Export";
    fs::create_directories(job.export_folder, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create Export folder", ec));

    // Without a log path, FFmpeg output goes to no project log file.
    if (auto log = ffmpeg_log_path(job.project_folder, "shorts_" + job.ids.videoId)) job.log_path = *log;
    if (follows_speaker(job.config)) {
        job.face_model = locate_framing_model(tools);
        if (!job.face_model) log_line("[shorts] face model not found: \"track\" shorts are centred\n");
    }
    job.progress("preparing", 5, preparing_message(job.total), 0);
    job.encoder = VideoEncoder::libx264();

    {
        // Two workers when there is more than one window, otherwise one.
        WorkerPool workers(job, job.total > 1 ? 2 : 1);
        // If this throws, the pool's destructor abandons the queue and joins the workers; run_job
        // turns the exception into an error event.
        transcribe_and_queue(job, tools, *video, windows);
        // Waits until every queued window has been rendered or skipped.
        workers.finish();
    }
    // Checked only after every worker has joined, so no render is still writing files.
    if (job.cancelled()) return fail(AppError::plain("SHORTS_CANCELLED", std::string(kShortsCancelledMessage)));

    std::vector<GeneratedShort> shorts;
    {
        std::lock_guard lock(job.finished_mutex);
        shorts = job.finished;
    }
    if (shorts.empty()) return fail(AppError::plain("SHORTS_FAILED", "Could not render any shorts. Check FFmpeg logs."));
    // The final save replaces the progressive one with the sorted list.
    sort_finished_shorts(shorts);
    if (auto saved = save_video_shorts(job.state.shorts_catalog, job.project_folder, job.ids.videoId, shorts); !saved) {
        return fail(std::move(saved.error()));
    }
    (void)refresh_statistics(job.state.file_locks, job.project_folder);
    return shorts;
}

void run_job(AppState& state, EventSink& events, const ToolSearchRoots& tools, GenerateShortsRequest request,
             const std::atomic<bool>& cancel) {
    // The ids are moved out of the request here, so only the config is left in it for the job
    // state.
    ShortsJobIds ids{std::move(request.jobId), std::move(request.projectId), std::move(request.videoId)};
    ShortsJobState job(state, events, ids, std::move(request.config), cancel);
    Result<std::vector<GeneratedShort>> result;
    // Anything a std::exception reports during generate becomes an ordinary error event instead of
    // ending the job thread.
    try {
        result = generate(job, tools);
    } catch (const std::exception& e) {
        result = fail(AppError::plain("SHORTS_FAILED", std::string("Shorts generation stopped: ") + e.what()));
    }
    if (!result) {
        events.emit("shorts-generation-error", shorts_error_payload(ids, result.error().message));
        return;
    }
    // The complete event reports the planned total as the current clip.
    job.progress("complete", 100, shorts_ready_message(), job.total);
    events.emit("shorts-generation-complete", shorts_complete_payload(ids, *result));
}

}  // namespace

void start_shorts_generation(AppContext& ctx, GenerateShortsRequest request) {
    AppState& state = ctx.state;
    EventSink& events = ctx.events;
    // Copied before the request is moved into the job, for the error event below.
    ShortsJobIds ids{request.jobId, request.projectId, request.videoId};
    // One video's generations write the same Export files: the newest request wins, the running
    // one is cancelled and the new one starts once it has stopped.
    const std::string key = "shorts:" + request.projectId + ":" + request.videoId;
    auto started = state.jobs.start(
        {.exclusive_key = key, .project_key = request.projectId},
        [&state, &events, tools = ctx.tools, request = std::move(request)](const JobRunner::CancelFlag& cancel) mutable {
            run_job(state, events, tools, std::move(request), *cancel);
        });
    // If the runner could not start the job, the page still gets an error event for this jobId.
    if (!started) {
        events.emit("shorts-generation-error",
                    shorts_error_payload(ids, "Failed to start shorts generation: " + started.error()));
    }
}

}  // namespace vantora
