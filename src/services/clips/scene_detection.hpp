#pragma once
// Scene changes found by FFmpeg's scene score: its "select" filter passes frames that differ from
// the previous one by more than 0.35 and "showinfo" prints each with its time.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/clips_records.hpp"
#include "services/clips/clip_scoring.hpp"
#include "services/clips/ffmpeg_pass.hpp"

namespace vantora {

// "-hide_banner -i <input> -filter:v select='gt(scene,0.35)',showinfo -f null -"
std::vector<std::string> scene_detection_args(const std::filesystem::path& input);

// Reads FFmpeg's standard-error lines; its two patterns are compiled once, on construction.
class SceneLineParser {
public:
    SceneLineParser();
    ~SceneLineParser();
    SceneLineParser(const SceneLineParser&) = delete;
    SceneLineParser& operator=(const SceneLineParser&) = delete;

    // A line with "pts_time:<digits and dots>" is a change at that time (0 when the capture is
    // not a number, as in "pts_time:1.2.3"); its score is the "scene:<…>" value on the same line,
    // 0.35 when there is none or it is not a number. Other lines: none.
    std::optional<ChangePoint> parse(std::string_view line) const;

private:
    struct Patterns;
    std::unique_ptr<Patterns> patterns_;
};

// Changes in output order become the stretches between them: a change later than the running
// start (from 0) ends a stretch there, others are skipped; a closing stretch {start, duration,
// duration, 0} follows when the duration lies past the last change.
// Times 4, 4, 2.5, 9 with duration 12 → 0–4, 4–9, 9–12 (score 0).
std::vector<SceneSegment> scene_segments(const std::vector<ChangePoint>& changes, double duration);

// Runs the pass and builds the segments. SCENE_DETECT_FAILED "Failed to run scene detection:
// <reason>" when FFmpeg cannot be started, "Scene detection failed: <FFmpeg's last line>" when it
// fails; ANALYSIS_CANCELLED when the run's flag ended it; LOG_FAILED when the log cannot be written.
Result<std::vector<SceneSegment>> detect_scenes(const FfmpegPass& pass, double duration);

}  // namespace vantora
