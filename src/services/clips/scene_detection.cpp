/*
 * Finds scene changes in one FFmpeg pass and turns them into segments. The arguments make FFmpeg
 * print a showinfo line for each frame over the 0.35 scene threshold. SceneLineParser pulls a time
 * and score from each line, and scene_segments splits the duration at the increasing times.
 */
#include "services/clips/scene_detection.hpp"

#include <re2/re2.h>

namespace vantora {

namespace {
// The same value as the select threshold in scene_detection_args.
constexpr double kDefaultChangeScore = 0.35;
}

// Kept out of the header, so only this file depends on RE2.
struct SceneLineParser::Patterns {
    RE2 time{R"(pts_time:([0-9.]+))"};
    RE2 score{R"(scene:([0-9.]+))"};
};

SceneLineParser::SceneLineParser() : patterns_(std::make_unique<Patterns>()) {}
SceneLineParser::~SceneLineParser() = default;

std::optional<ChangePoint> SceneLineParser::parse(std::string_view line) const {
    const re2::StringPiece text(line.data(), line.size());
    re2::StringPiece capture;
    // Matches anywhere in the line. The capture views into `line` and is used before this call
    // returns.
    if (!RE2::PartialMatch(text, patterns_->time, &capture)) return std::nullopt;
    ChangePoint change;
    change.timeSec = parse_capture_decimal(std::string_view(capture.data(), capture.size())).value_or(0.0);
    change.score = kDefaultChangeScore;
    if (RE2::PartialMatch(text, patterns_->score, &capture)) {
        change.score = parse_capture_decimal(std::string_view(capture.data(), capture.size())).value_or(kDefaultChangeScore);
    }
    return change;
}

std::vector<std::string> scene_detection_args(const std::filesystem::path& input) {
    return {"-hide_banner", "-i", input.string(), "-filter:v", "select='gt(scene,0.35)',showinfo", "-f", "null", "-"};
}

std::vector<SceneSegment> scene_segments(const std::vector<ChangePoint>& changes, double duration) {
    std::vector<SceneSegment> segments;
    double start = 0;
    for (const auto& c : changes) {
        // Skips times that are not past the running start, so each segment has a positive length
        // and segments stay in order.
        if (c.timeSec > start) {
            segments.push_back({start, c.timeSec, c.timeSec, c.score});
            start = c.timeSec;
        }
    }
    // With no changes and duration 12, this gives one segment 0–12 with score 0.
    if (duration > start) segments.push_back({start, duration, duration, 0});
    return segments;
}

Result<std::vector<SceneSegment>> detect_scenes(const FfmpegPass& pass, double duration) {
    // Built once per pass, so both patterns compile once rather than once per line.
    const SceneLineParser parser;
    std::vector<ChangePoint> changes;
    auto ran = stream_ffmpeg_stderr(
        pass, scene_detection_args(pass.input),
        [&](std::string_view line) {
            if (auto change = parser.parse(line)) changes.push_back(*change);
        },
        {.header = "scene detection",
         .code = "SCENE_DETECT_FAILED",
         .start_context = "Failed to run scene detection",
         .failed_context = "Scene detection failed"});
    // Changes gathered before a failure are dropped along with it.
    if (!ran) return fail(ran.error());
    return scene_segments(changes, duration);
}

}  // namespace vantora
