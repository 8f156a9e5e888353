/*
 * Pure helpers for shorts generation. They split a video's duration into back-to-back clip
 * windows, score each window, and cut the video's caption lines down to one window. They also pick
 * file stems that stay clear of other videos' shorts, turn render and listening progress into
 * percentages and status text, and build the JSON payloads of the job's events. No function keeps
 * state, so each result depends only on its arguments.
 */
#include "services/shorts/shorts_generation_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "services/transcription/whisper_output.hpp"

namespace vantora {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Lengths of 10 s or less become 10, so 0 → 10 and 30 → 30. This keeps a zero length from ever
// reaching the division in plan_short_windows.
std::uint32_t effective_clip_length(std::uint32_t clip_duration_sec) {
    return clip_duration_sec <= 10 ? 10 : clip_duration_sec;
}

// Windows are whole clip lengths laid end to end from 0, and a leftover tail shorter than a clip
// is dropped. For example, duration 95 with clip 30 gives [0,30), [30,60) and [60,90). max_clips 0
// means no cap of its own.
std::vector<ShortWindow> plan_short_windows(double duration, std::uint32_t clip_duration_sec, std::uint32_t max_clips) {
    const std::uint32_t o = effective_clip_length(clip_duration_sec);
    const double length = static_cast<double>(o);
    // Written as a negated comparison so that NaN also takes this branch. A video shorter than one
    // clip yields a single window, index 0, covering the whole video.
    if (!(duration >= length)) {
        // NaN and negative lengths give an empty window rather than a negative one.
        const double end = duration > 0 ? duration : 0.0;
        return {ShortWindow{0, 0.0, end}};
    }
    // Bounded as a double first: an infinite duration must not reach an integer conversion.
    double n = std::max(std::floor(duration / length), 1.0);
    if (max_clips > 0) n = std::min(n, static_cast<double>(max_clips));
    n = std::min(n, static_cast<double>(kMaxShortsPerJob));
    const auto count = static_cast<std::uint32_t>(n);
    std::vector<ShortWindow> windows;
    windows.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const double start = static_cast<double>(k) * length;
        windows.push_back({k, start, std::min(start + length, duration)});
    }
    return windows;
}

// The score favours early windows: `early` is 0.85 at the start and falls to 0 once position
// reaches 0.85. The first three windows get 0.15 extra, the sine wave adds up to 0.1, and 0.25 is
// the base. For index 0 at start 0: 100·(0.4675+0.15+0+0.25) = 86.75. The result is kept within
// 35–98.
double short_hot_score(std::uint32_t index, std::uint32_t count, double start, double duration) {
    const double position = duration > 0 ? start / duration : 1.0;
    const double early = 1.0 - std::min(1.0, 0.15 + position);
    const double first_three = index < 3 ? 0.15 : 0.0;
    const double wave =
        std::fabs(std::sin(2.0 * std::numbers::pi * index / static_cast<double>(std::max<std::uint32_t>(count, 1))));
    const double score = 100.0 * (0.55 * early + first_three + 0.1 * wave + 0.25);
    if (std::isnan(score)) return 35.0;
    return std::clamp(score, 35.0, 98.0);
}

// Keeps the lines that overlap the window, shifts them to window time and clips them to [0, span].
// For the window 30–60, a line at 25–33 becomes 0–3 and one at 58–65 becomes 28–30. A line that
// only touches the window's edge is left out.
std::vector<CaptionLine> window_caption_lines(const std::vector<CaptionLine>& video_lines, double window_start,
                                              double window_end) {
    std::vector<CaptionLine> out;
    const double span = window_end - window_start;
    for (const auto& line : video_lines) {
        if (!(line.endSec > window_start && line.startSec < window_end)) continue;
        out.push_back({std::max(line.startSec - window_start, 0.0), std::min(line.endSec - window_start, span),
                       line.text});
    }
    return out;
}

// (1, 30) → "short_001_30s".
std::string short_file_stem(std::uint32_t clip_number, std::uint32_t clip_duration_sec) {
    return fmt::format("short_{:03}_{}s", clip_number, clip_duration_sec);
}

// Collects both the video file name and the base file name of every short belonging to another
// video. The base name is whatever follows the last "/" or "\", or the whole stored path when it
// has no separator.
std::set<std::string> short_files_of_other_videos(const std::vector<GeneratedShort>& entries, std::string_view video_id) {
    std::set<std::string> names;
    for (const auto& entry : entries) {
        if (entry.videoId == video_id) continue;
        names.insert(entry.fileName);
        const auto slash = entry.baseAbsolutePath.find_last_of("/\\");
        names.insert(slash == std::string::npos ? entry.baseAbsolutePath : entry.baseAbsolutePath.substr(slash + 1));
    }
    return names;
}

// A candidate is free only when neither "<c>.mp4" nor "<c>_base.mp4" is taken. Failing that, up to
// eight ASCII letters and digits of the video id are appended, then "_2", "_3" and so on. For
// example, with id "vid-42ab" the stem becomes "short_001_30s_vid42ab", and if that is taken,
// "short_001_30s_vid42ab_2".
std::string short_stem_for_video(const std::string& stem, std::string_view video_id,
                                 const std::set<std::string>& taken_by_others) {
    auto free = [&](const std::string& candidate) {
        return !taken_by_others.contains(candidate + ".mp4") && !taken_by_others.contains(candidate + "_base.mp4");
    };
    if (free(stem)) return stem;
    std::string tag;
    for (char c : video_id) {
        if (tag.size() == 8) break;
        if (is_ascii_alnum(c)) tag += c;
    }
    const std::string tagged = tag.empty() ? stem : stem + "_" + tag;
    if (!tag.empty() && free(tagged)) return tagged;
    // Every candidate takes two names of the set: one of the first size + 1 numbers is free.
    for (std::size_t n = 2;; ++n) {
        std::string numbered = fmt::format("{}_{}", tagged, n);
        if (free(numbered)) return numbered;
    }
}

// The leading dot makes the draft a hidden file: ("short_001_30s", "abc") → ".short_001_30s.abc".
std::string short_draft_stem(const std::string& stem, std::string_view job_token) {
    return fmt::format(".{}.{}", stem, job_token);
}

// Ids of at most 64 ASCII letters, digits, "-" or "_" are used as they are. Any other id,
// including an empty one, becomes 16 hex digits of its hash, so the folder name never carries a
// separator or other odd characters.
std::string speech_folder_name(std::string_view video_id) {
    const bool plain = !video_id.empty() && video_id.size() <= 64 &&
                       std::all_of(video_id.begin(), video_id.end(), [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
    if (plain) return "speech_" + std::string(video_id);
    // FNV-1a: only needs to keep distinct ids apart, not to resist anyone.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : video_id) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return fmt::format("speech_{:016x}", hash);
}

// A chunk is three clip lengths, but never less than 90 s, so a 40 s clip gives 120.
double transcription_chunk_length(std::uint32_t effective_clip_length) {
    return std::max(3.0 * effective_clip_length, 90.0);
}

// Starts at already_queued and never returns less than it. It stops at the first window whose end
// has not been heard yet; the 0.01 s slack absorbs rounding. With window ends 30, 60 and 90 and
// heard_until 60.005, starting from 0 gives 2.
std::size_t windows_ready(const std::vector<ShortWindow>& windows, std::size_t already_queued, double heard_until) {
    std::size_t ready = already_queued;
    while (ready < windows.size() && windows[ready].end <= heard_until + 0.01) ++ready;
    return ready;
}

// Anything at or above 1 gives 100, and the rest truncates, so 0.999 → 99.
int render_whole_percent(double fraction) {
    if (!(fraction > 0)) return 0;  // NaN too
    return static_cast<int>(std::min(fraction, 1.0) * 100);
}

// Rendering and listening weigh half each, mapped onto 4–98. One of four done with half heard
// gives (0.125+0.25)·94+4 = 39.25. A total of 0 counts as nothing done.
double generation_percent(double completed, std::uint32_t total, double heard_fraction) {
    const double done = total > 0 ? completed / total : 0.0;
    return (done * 0.5 + heard_fraction * 0.5) * 94.0 + 4.0;
}

// `renders` is taken by value, so sorting does not touch the caller's list. Renders 3 at 0.5 and 1
// at 0.2 of 5 give "Rendering shorts 1 and 3 of 5… 20% and 50%"; three renders join as "1, 2 and
// 3".
std::string short_rendering_message(std::vector<RenderInFlight> renders, std::uint32_t total) {
    if (renders.empty()) return {};
    std::sort(renders.begin(), renders.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    auto percent = [](double f) { return fmt::format("{:.0f}%", std::clamp(f, 0.0, 1.0) * 100.0); };
    if (renders.size() == 1) {
        return fmt::format("Rendering short {} of {}… {}", renders[0].number, total, percent(renders[0].fraction));
    }
    std::string numbers;
    std::string percents;
    for (std::size_t i = 0; i < renders.size(); ++i) {
        const char* glue = i == 0 ? "" : i + 1 == renders.size() ? " and " : ", ";
        numbers += glue + std::to_string(renders[i].number);
        percents += glue + percent(renders[i].fraction);
    }
    return fmt::format("Rendering shorts {} of {}… {}", numbers, total, percents);
}

std::string generation_status_message(const std::vector<RenderInFlight>& renders, std::uint32_t total,
                                      std::optional<double> listening) {
    // When nothing is rendering, the text is the listening message alone, or empty when not
    // listening either.
    if (renders.empty()) return listening ? listening_message(*listening) : std::string();
    std::string message = short_rendering_message(renders, total);
    if (listening) message += fmt::format(" · listening to speech {:.0f}%", std::clamp(*listening, 0.0, 1.0) * 100.0);
    return message;
}

std::string preparing_message(std::uint32_t total) { return fmt::format("Rendering {} shorts…", total); }

std::string detecting_language_message() { return "Detecting spoken language…"; }

std::string short_ready_message(std::uint32_t completed, std::uint32_t total, bool no_speech) {
    return fmt::format("Short {}/{} ready…{}", completed, total, no_speech ? " (no speech detected)" : "");
}

std::string shorts_ready_message() { return "Shorts ready!"; }

std::string chunk_failed_line(double chunk_start, const std::string& error) {
    return fmt::format("[shorts] chunk at {:.0f}s failed: {}\n", chunk_start, error);
}

// The second sort is stable, so shorts with equal hot scores keep the clip order left by the first
// sort, giving highest score first and then lowest clip index.
void sort_finished_shorts(std::vector<GeneratedShort>& shorts) {
    std::stable_sort(shorts.begin(), shorts.end(),
                     [](const GeneratedShort& a, const GeneratedShort& b) { return a.clipIndex < b.clipIndex; });
    std::stable_sort(shorts.begin(), shorts.end(),
                     [](const GeneratedShort& a, const GeneratedShort& b) { return a.hotScore > b.hotScore; });
}

namespace {

// Every event payload starts from these three ids, so a listener can match each event to its job,
// project and video.
json::Json with_ids(const ShortsJobIds& ids) {
    json::Json payload = json::Json::object();
    payload["jobId"] = ids.jobId;
    payload["projectId"] = ids.projectId;
    payload["videoId"] = ids.videoId;
    return payload;
}

}  // namespace

json::Json shorts_progress_payload(const ShortsJobIds& ids, const std::string& phase, double percent,
                                   const std::string& message, std::uint32_t current_clip, std::uint32_t total_clips) {
    json::Json payload = with_ids(ids);
    payload["phase"] = phase;
    payload["progressPercent"] = percent;
    payload["message"] = message;
    payload["currentClip"] = current_clip;
    payload["totalClips"] = total_clips;
    return payload;
}

json::Json short_render_progress_payload(const ShortsJobIds& ids, std::uint32_t clip_index, std::uint32_t total_clips,
                                         std::string_view phase, double percent) {
    json::Json payload = with_ids(ids);
    payload["clipIndex"] = clip_index;
    payload["totalClips"] = total_clips;
    payload["phase"] = phase;
    payload["progressPercent"] = percent;
    return payload;
}

json::Json short_ready_payload(const ShortsJobIds& ids, const GeneratedShort& short_video, std::uint32_t completed,
                               std::uint32_t total_clips) {
    json::Json payload = with_ids(ids);
    payload["short"] = to_json(short_video);
    payload["completed"] = completed;
    payload["totalClips"] = total_clips;
    return payload;
}

json::Json shorts_complete_payload(const ShortsJobIds& ids, const std::vector<GeneratedShort>& shorts) {
    json::Json payload = with_ids(ids);
    json::Json list = json::Json::array();
    for (const auto& s : shorts) list.push_back(to_json(s));
    payload["shorts"] = std::move(list);
    return payload;
}

json::Json shorts_error_payload(const ShortsJobIds& ids, const std::string& message) {
    json::Json payload = with_ids(ids);
    payload["message"] = message;
    return payload;
}

}  // namespace vantora
