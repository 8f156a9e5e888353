#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/shorts_records.hpp"

// The pure rules of shorts generation: windows, scores, caption selection, names, progress
// arithmetic, message texts and event payloads. Nothing here touches the disk or starts a process.
namespace vantora {

// Hard bound on the shorts of one job, whatever maxClips says.
inline constexpr std::uint32_t kMaxShortsPerJob = 100;

// The window length O: clipDurationSec, raised to 10 when it is 10 or less (5 → 10, 10 → 10, 11 → 11).
std::uint32_t effective_clip_length(std::uint32_t clip_duration_sec);

// One fixed-length piece of the source video, seconds in the video.
struct ShortWindow {
    std::uint32_t index = 0;  // 0-based clip index
    double start = 0;
    double end = 0;
    bool operator==(const ShortWindow&) const = default;
};

// The windows of a video of `duration` seconds. With D ≥ O: N = max(⌊D/O⌋, 1), bounded by
// `max_clips` when that is above 0, then by 100; window k covers [k·O, min(k·O + O, D)].
// With D < O (including a zero or unreadable length): one window [0, max(D, 0)].
// D 95, clip 30, no bound → [0,30] [30,60] [60,90]; D 20, clip 30 → [0,20]; clip 5 → windows of 10 s.
std::vector<ShortWindow> plan_short_windows(double duration, std::uint32_t clip_duration_sec, std::uint32_t max_clips);

// Ranking score of clip `index` of `count` starting at `start` in a video of `duration` s:
// 100 × (0.55 × (1 − min(1, 0.15 + start/duration)) + (0.15 for the first three clips)
//        + 0.1 × |sin(2π·index / max(count, 1))| + 0.25), clamped to 35–98.
// count 3, D 95: start 0 → 86.75, 30 → ≈78.04, 60 → ≈60.67. A duration not above 0 counts as
// start/duration ≥ 1.
double short_hot_score(std::uint32_t index, std::uint32_t count, double start, double duration);

// The lines that overlap [window_start, window_end) (end > start of window and start < end of
// window), moved to window time and cut to it: start' = max(start − ws, 0), end' = min(end − ws, we − ws).
std::vector<CaptionLine> window_caption_lines(const std::vector<CaptionLine>& video_lines, double window_start,
                                              double window_end);

// File stem of clip number `clip_number` (1-based) with the configured length:
// (7, 30) → "short_007_30s"; the length is the configured one even when the window is longer.
std::string short_file_stem(std::uint32_t clip_number, std::uint32_t clip_duration_sec);

// File names (playable and base video) that shorts of the project's other videos own.
std::set<std::string> short_files_of_other_videos(const std::vector<GeneratedShort>& entries, std::string_view video_id);

// `stem` when neither its playable nor its base file belongs to another video's short; otherwise
// stem + "_" + the first eight letters/digits of `video_id` ("short_001_30s_3f2a9c1b"), and when
// that is taken too (or the id has no letter or digit) the first of "<that>_2", "<that>_3", … that
// is free, so one video's run never overwrites the files another video's catalog entries point at.
// The clip number and "<n>s" still lead, so a catalog rebuilt from the folder reads them the same
// way. Chosen under the catalog lock when the short is saved: two videos' runs at once see each
// other's names.
std::string short_stem_for_video(const std::string& stem, std::string_view video_id,
                                 const std::set<std::string>& taken_by_others);

// Hidden names a render job writes a short under before it is saved under its own:
// "." + stem + "." + `job_token` (".short_001_30s.1a2b3c4d"), + ".mp4", "_base.mp4" and ".ass".
// The token is the job's, so renders of two jobs never share a file.
std::string short_draft_stem(const std::string& stem, std::string_view job_token);

// The folder, inside the project's AI folder, where one video's speech is cut and heard:
// "speech_" + the video id when that is 1–64 letters, digits, "-" or "_", else "speech_" + 16 hex
// digits of a hash of the id (ids from a hand-edited project.json never name another folder).
// Runs for one video never overlap (a newer one supersedes), runs for two videos never share it.
std::string speech_folder_name(std::string_view video_id);

// Speech is heard in chunks of max(3·O, 90) seconds: O 30 → 90, O 45 → 135.
double transcription_chunk_length(std::uint32_t effective_clip_length);

// How many windows (a prefix, since ends only grow) may be queued once the speech up to
// `heard_until` seconds is known: those not yet queued whose end is ≤ heard_until + 0.01.
// Never less than `already_queued`.
std::size_t windows_ready(const std::vector<ShortWindow>& windows, std::size_t already_queued, double heard_until);

// A render's share of its window as the whole percent that is reported (0–100, rounded down):
// FFmpeg reports twice a second, and the page and the terminal move in whole percents only.
int render_whole_percent(double fraction);

// Overall progress while shorts render and speech is heard:
// ((completed / total) × 0.5 + heard_fraction × 0.5) × 94 + 4. A zero total counts as no short done.
// `completed` may hold the shares of renders under way (1 done and one half-way: 1.5).
double generation_percent(double completed, std::uint32_t total, double heard_fraction);

// A short being rendered: its number (clip index + 1) and the share of its window encoded, 0–1.
struct RenderInFlight {
    std::uint32_t number = 0;
    double fraction = 0;
};

// What the renders under way are doing, in number order: "Rendering short 2 of 5… 40%";
// two at once "Rendering shorts 2 and 3 of 5… 40% and 12%"; "" when none is.
std::string short_rendering_message(std::vector<RenderInFlight> renders, std::uint32_t total);

// The job's status line while it works: the renders under way, followed, while speech is still
// being heard, by " · listening to speech 60%"; with no render under way the listening message
// alone ("Listening to speech… 60% (shorts appear as they finish)").
std::string generation_status_message(const std::vector<RenderInFlight>& renders, std::uint32_t total,
                                      std::optional<double> listening);

// Message texts of the progress events (the one shown while a chunk is heard is
// listening_message in whisper_output.hpp).
std::string preparing_message(std::uint32_t total);                 // "Rendering 3 shorts…"
std::string detecting_language_message();                           // "Detecting spoken language…"
std::string short_ready_message(std::uint32_t completed, std::uint32_t total, bool no_speech);  // "Short 2/3 ready…"
std::string shorts_ready_message();                                 // "Shorts ready!"
// Standard-error line (with its line break) of a chunk that could not be heard:
// "[shorts] chunk at 90s failed: <error>\n" (start without decimals).
std::string chunk_failed_line(double chunk_start, const std::string& error);

// Finished shorts in the order the catalog and the complete event carry them: by clipIndex, then
// stably by hotScore, highest first (so equal scores keep clip order).
void sort_finished_shorts(std::vector<GeneratedShort>& shorts);

// Who an event belongs to.
struct ShortsJobIds {
    std::string jobId;
    std::string projectId;
    std::string videoId;
};

// Event payloads, keys in the order the interface reads them.
json::Json shorts_progress_payload(const ShortsJobIds& ids, const std::string& phase, double percent,
                                   const std::string& message, std::uint32_t current_clip, std::uint32_t total_clips);
// "shorts-generation-short-progress": one window's render, {jobId, projectId, videoId, clipIndex,
// totalClips, phase, progressPercent}; phase "rendering" from 0 to 100 as FFmpeg writes it, or
// "failed" once its render has failed (the job goes on without it).
json::Json short_render_progress_payload(const ShortsJobIds& ids, std::uint32_t clip_index, std::uint32_t total_clips,
                                         std::string_view phase, double percent);
json::Json short_ready_payload(const ShortsJobIds& ids, const GeneratedShort& short_video, std::uint32_t completed,
                               std::uint32_t total_clips);
json::Json shorts_complete_payload(const ShortsJobIds& ids, const std::vector<GeneratedShort>& shorts);
json::Json shorts_error_payload(const ShortsJobIds& ids, const std::string& message);

}  // namespace vantora
