#pragma once
// Pure arithmetic of clip analysis: one-second window scores, the best 30/45/60-second clips and
// timeline markers, from the detectors' lists. No I/O, no failures.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "json/clips_records.hpp"

namespace vantora {

// A scene change that counts: a segment's (changeTimeSec, score) with score > 0, in list order
// (the closing stretch, score 0, never counts).
struct ChangePoint {
    double timeSec = 0;
    double score = 0;
    bool operator==(const ChangePoint&) const = default;
};
std::vector<ChangePoint> change_points(const std::vector<SceneSegment>& scenes);

// One window per second: n = ⌈duration⌉ (at least 1; none when duration is not > 0), window j
// from j to min(j + 1, duration), every signal sampled at its midpoint m, where a segment holds m
// when start ≤ m < end (the end is exclusive) and the first such segment in list order is used:
//   motion = that motion segment's intensity, else 0;
//   face = min(mainSpeaker × 0.4 + presence × 0.6, 1), else 0;
//   speech = 1 inside any speaking segment, else 0;
//   stability = clamp(1 − (changes t with max(m − 5, 0) ≤ t ≤ min(m + 5, duration)) / 5, 0, 1);
//   overall = clamp((((motion × 0.2 + face × 0.35) + speech × 0.3) + stability × 0.15) × 100, 0, 100).
// Duration 12.5 → 13 windows, the last 12–12.5 with midpoint 12.25.
std::vector<ScoredSegment> score_windows(double duration, const std::vector<SceneSegment>& scenes,
                                         const std::vector<SpeakingSegment>& speaking,
                                         const std::vector<MotionSegment>& motion,
                                         const std::vector<FaceSegment>& faces);

// Target lengths in the order clips are made.
inline constexpr std::uint32_t kClipTargets[] = {30, 45, 60};

// The best clip of each target T ≤ duration, in target order. Positions h = 0, 0.5, 1, … while
// h + T ≤ duration + 0.01 (h = 0 always); a position's value is the mean overallScore of the
// windows with h < end and h + T > start, summed in list order; the first position with the
// strictly highest value wins. The clip runs g … min(g + T, duration); its scores are the means of
// the windows overlapping that span and aiScore their mean overallScore. `new_id` names each clip.
//
// Each position's windows are found directly when the windows' starts and ends are both
// non-decreasing (as score_windows makes them), so a two-hour video costs about
// positions × T additions per target; other lists fall back to examining every window. The sums
// are the same additions in the same order either way, so results agree to the last bit.
std::vector<SuggestedClip> suggest_clips(const std::vector<ScoredSegment>& windows, double duration,
                                         const std::function<std::string()>& new_id);

// "Selected for " + the phrases that apply ("strong face presence" face ≥ 0.6, "active speech"
// speech ≥ 0.6, "engaging motion" motion ≥ 0.5, "stable scene" stability ≥ 0.6) joined by ", " +
// " (AI score " + aiScore to the nearest whole number, halves to even + "/100)"; with no phrase
// "Balanced segment across motion, speech, and visual stability".
// face 0.65, speech 0.9, motion 0.2, stability 0.7, aiScore 71.5 →
// "Selected for strong face presence, active speech, stable scene (AI score 72/100)".
std::string clip_reason(const SegmentScores& means, double ai_score);

// Scene changes (intensity min(score, 1)), motion bins with intensity ≥ 0.6, and face segments
// with presence > 0 ("Main speaker" when mainSpeakerScore ≥ 0.5, else "Face detected"; intensity
// max(presence, mainSpeaker)), stably sorted by time: at equal times scene, motion, face.
std::vector<TimelineMarker> timeline_markers(const std::vector<SceneSegment>& scenes,
                                             const std::vector<MotionSegment>& motion,
                                             const std::vector<FaceSegment>& faces);

}  // namespace vantora
