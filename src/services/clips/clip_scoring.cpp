/*
 * Turns the detectors' segment lists into per-second window scores, picks the best clip for each
 * target length, and builds timeline markers. score_windows produces the windows that
 * suggest_clips reads: it chooses each clip's start by mean overallScore, then recomputes all five
 * means over the chosen span with overlapping_sums, and clip_reason turns those means into text.
 * Every function works only on its arguments and keeps no state between calls.
 */
#include "services/clips/clip_scoring.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

namespace vantora {

namespace {

// Linear scan over a half-open range test. The first match in list order wins, so a later
// overlapping segment is never consulted. Returns nullptr on an empty list, or when t falls in a
// gap or exactly on a segment's end.
template <typename Segment>
const Segment* first_containing(const std::vector<Segment>& segments, double t) {
    for (const auto& s : segments) {
        if (s.startSec <= t && t < s.endSec) return &s;
    }
    return nullptr;
}

// Running sums of the five scores over some windows, added in list order.
struct ScoreSums {
    // Accumulates member by member; means() divides each member by count.
    SegmentScores sum;
    std::size_t count = 0;

    void add(const SegmentScores& s) {
        sum.motionScore += s.motionScore;
        sum.facePresenceScore += s.facePresenceScore;
        sum.speechActivityScore += s.speechActivityScore;
        sum.sceneStabilityScore += s.sceneStabilityScore;
        sum.overallScore += s.overallScore;
        ++count;
    }
    // All zero when nothing was added.
    SegmentScores means() const {
        // Without this guard, an empty overlap would divide 0 by 0 and give NaN for every member.
        if (count == 0) return {};
        const double n = static_cast<double>(count);
        return {sum.motionScore / n, sum.facePresenceScore / n, sum.speechActivityScore / n,
                sum.sceneStabilityScore / n, sum.overallScore / n};
    }
};

// Windows w with from < w.end and to > w.start, in list order.
ScoreSums overlapping_sums(const std::vector<ScoredSegment>& windows, double from, double to) {
    ScoreSums sums;
    for (const auto& w : windows) {
        // Both comparisons are strict, so a window that only touches the span is left out. Span
        // 30–60 takes windows 30–31 through 59–60, which is 30 windows; window 29–30 fails because
        // 30 < 30 is false.
        if (from < w.endSec && to > w.startSec) sums.add(w.scores);
    }
    return sums;
}

// Empty and single-window lists count as ascending, so they take the sliding path. Ascending order
// is the precondition best_start_sliding needs for its two forward-only bounds.
bool starts_and_ends_ascend(const std::vector<ScoredSegment>& windows) {
    for (std::size_t i = 1; i < windows.size(); ++i) {
        if (windows[i].startSec < windows[i - 1].startSec || windows[i].endSec < windows[i - 1].endSec) return false;
    }
    return true;
}

// found stays false when no position overlaps any window, for example with an empty window list;
// suggest_clips then emits nothing for that target.
struct BestStart {
    double start = 0;
    bool found = false;
};

// The examined positions of one target: 0, 0.5, 1, … while h + T ≤ duration + 0.01, the first always.
template <typename Visit>
void for_each_position(double target, double duration, Visit visit) {
    // Counting half-seconds as an integer keeps every position an exact multiple of 0.5, with no
    // drift from repeated additions. Duration 60, T 60: k = 0 is visited, then 0.5 + 60 > 60.01
    // stops the loop, so there is one position. Duration 75, T 30 gives positions 0 to 45, which
    // is 91 of them. A NaN duration stops after the first position.
    for (std::uint64_t k = 0;; ++k) {
        const double h = static_cast<double>(k) * 0.5;
        if (k > 0 && !(h + target <= duration + 0.01)) break;
        visit(h);
    }
}

// Every position against every window.
BestStart best_start_direct(const std::vector<ScoredSegment>& windows, double target, double duration) {
    BestStart best;
    // Starting at -1 lets the first overlapping position win even with value 0. The strict > in
    // the comparison keeps the earliest position when values tie.
    double best_value = -1;
    for_each_position(target, duration, [&](double h) {
        double sum = 0;
        std::size_t count = 0;
        for (const auto& w : windows) {
            if (h < w.endSec && h + target > w.startSec) {
                sum += w.scores.overallScore;
                ++count;
            }
        }
        // A position that overlaps no window is skipped rather than scored as 0.
        if (count == 0) return;
        const double value = sum / static_cast<double>(count);
        if (value > best_value) {
            best_value = value;
            best = {h, true};
        }
    });
    return best;
}

// With ascending starts and ends, the windows a position overlaps are one run [lo, hi): those
// from the first whose end lies past h up to the first starting at or after h + T. Both bounds
// only move forward as h grows.
BestStart best_start_sliding(const std::vector<ScoredSegment>& windows, double target, double duration) {
    BestStart best;
    double best_value = -1;
    // lo and hi are captured by reference, so they carry over from one position to the next
    // instead of restarting at 0.
    std::size_t lo = 0;
    std::size_t hi = 0;
    for_each_position(target, duration, [&](double h) {
        while (lo < windows.size() && !(h < windows[lo].endSec)) ++lo;
        while (hi < windows.size() && h + target > windows[hi].startSec) ++hi;
        // Trace with windows 0–1, 1–2, …, h = 0.5 and T = 30: lo stays 0 because 1 > 0.5, and hi
        // passes every start below 30.5, ending at 31. The run is windows 0 to 30. An empty run is
        // skipped.
        if (hi <= lo) return;
        double sum = 0;
        // Adding in index order repeats best_start_direct's list-order additions exactly, which is
        // what makes the two paths agree.
        for (std::size_t j = lo; j < hi; ++j) sum += windows[j].scores.overallScore;
        const double value = sum / static_cast<double>(hi - lo);
        if (value > best_value) {
            best_value = value;
            best = {h, true};
        }
    });
    return best;
}

}  // namespace

// Entries with score ≤ 0 are dropped. The rest keep their input order and are not sorted here.
std::vector<ChangePoint> change_points(const std::vector<SceneSegment>& scenes) {
    std::vector<ChangePoint> points;
    for (const auto& s : scenes) {
        if (s.score > 0) points.push_back({s.changeTimeSec, s.score});
    }
    return points;
}

std::vector<ScoredSegment> score_windows(double duration, const std::vector<SceneSegment>& scenes,
                                         const std::vector<SpeakingSegment>& speaking,
                                         const std::vector<MotionSegment>& motion,
                                         const std::vector<FaceSegment>& faces) {
    // The negated test also rejects NaN, along with 0 and negative durations.
    if (!(duration > 0)) return {};
    const auto n = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(duration)), 1);

    // Only how many changes fall in a range matters, so sorted times answer it by bisection.
    std::vector<double> change_times;
    for (const auto& p : change_points(scenes)) change_times.push_back(p.timeSec);
    // lower_bound and upper_bound below need ascending times; the scene list's own order is not
    // relied on.
    std::sort(change_times.begin(), change_times.end());

    std::vector<ScoredSegment> windows;
    windows.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double start = static_cast<double>(j);
        // Clipping to duration makes the last window shorter than a second when duration is
        // fractional.
        const double end = std::min(start + 1, duration);
        const double m = (start + end) / 2;

        SegmentScores s;
        if (const auto* seg = first_containing(motion, m)) s.motionScore = seg->intensity;
        if (const auto* seg = first_containing(faces, m)) {
            // mainSpeaker 0.5 and presence 0.8 give 0.2 + 0.48 = 0.68; the min only matters when
            // the weighted sum passes 1.
            s.facePresenceScore = std::min(seg->mainSpeakerScore * 0.4 + seg->presenceScore * 0.6, 1.0);
        }
        s.speechActivityScore = first_containing(speaking, m) ? 1.0 : 0.0;

        // Both ends are inclusive, through lower_bound(lo) and upper_bound(hi). At m = 3.5 the
        // range is 0 to 8.5; two changes in it give stability 1 − 2/5 = 0.6, and five or more give
        // 0.
        const double lo = std::max(m - 5, 0.0);
        const double hi = std::min(m + 5, duration);
        const auto first = std::lower_bound(change_times.begin(), change_times.end(), lo);
        const auto past = std::upper_bound(first, change_times.end(), hi);
        s.sceneStabilityScore = std::clamp(1 - static_cast<double>(past - first) / 5, 0.0, 1.0);

        // The weights sum to 1, so inputs in 0–1 give 0–100. Example: motion 0.5, face 0.68,
        // speech 1 and stability 0.6 give 0.1 + 0.238 + 0.3 + 0.09 = 0.728, which becomes 72.8.
        // The clamp catches inputs outside 0–1, such as a motion intensity above 1.
        const double total =
            s.motionScore * 0.2 + s.facePresenceScore * 0.35 + s.speechActivityScore * 0.3 + s.sceneStabilityScore * 0.15;
        s.overallScore = std::clamp(total * 100, 0.0, 100.0);
        windows.push_back({start, end, s});
    }
    return windows;
}

std::vector<SuggestedClip> suggest_clips(const std::vector<ScoredSegment>& windows, double duration,
                                         const std::function<std::string()>& new_id) {
    std::vector<SuggestedClip> clips;
    // Decided once and used for every target.
    const bool sliding = starts_and_ends_ascend(windows);
    for (const std::uint32_t target_length : kClipTargets) {
        const double target = target_length;
        // Written negated so that a NaN duration also skips every target; a video shorter than 30
        // s gets no clips.
        if (!(target <= duration)) continue;
        const BestStart best = sliding ? best_start_sliding(windows, target, duration)
                                       : best_start_direct(windows, target, duration);
        if (!best.found) continue;

        SuggestedClip clip;
        clip.startSec = best.start;
        // Positions may overshoot by up to 0.01 s. With duration 59.995 and T 30, h = 30 passes
        // because 60 ≤ 60.005, and the clip becomes 30–59.995, lasting 29.995 s.
        clip.endSec = std::min(best.start + target, duration);
        clip.durationSec = clip.endSec - clip.startSec;
        clip.targetDurationSec = target_length;
        // The means are taken over the clip's actual, possibly clipped span, so they can differ
        // from the value used to choose its start.
        clip.scores = overlapping_sums(windows, clip.startSec, clip.endSec).means();
        clip.aiScore = clip.scores.overallScore;
        clip.reason = clip_reason(clip.scores, clip.aiScore);
        // new_id is called once per emitted clip, in target order, and never for a skipped target.
        clip.id = new_id();
        clips.push_back(std::move(clip));
    }
    return clips;
}

std::string clip_reason(const SegmentScores& means, double ai_score) {
    std::string phrases;
    auto add = [&](const char* phrase) {
        if (!phrases.empty()) phrases += ", ";
        phrases += phrase;
    };
    if (means.facePresenceScore >= 0.6) add("strong face presence");
    if (means.speechActivityScore >= 0.6) add("active speech");
    if (means.motionScore >= 0.5) add("engaging motion");
    if (means.sceneStabilityScore >= 0.6) add("stable scene");
    // Otherwise the score is rounded. Adding 0.0 to nearbyint's result turns a negative zero into
    // +0, so the text never shows -0.
    if (phrases.empty()) return "Balanced segment across motion, speech, and visual stability";
    // nearbyint rounds in the default mode: to nearest, halves to the even neighbour (72.5 → 72).
    return fmt::format("Selected for {} (AI score {:.0f}/100)", phrases, std::nearbyint(ai_score) + 0.0);
}

std::vector<TimelineMarker> timeline_markers(const std::vector<SceneSegment>& scenes,
                                             const std::vector<MotionSegment>& motion,
                                             const std::vector<FaceSegment>& faces) {
    std::vector<TimelineMarker> markers;
    for (const auto& s : scenes) {
        // Scene scores above 1 are capped at 1; the time is the change time, not the segment
        // start.
        if (s.score > 0) markers.push_back({s.changeTimeSec, "scene", "Scene change", std::min(s.score, 1.0)});
    }
    for (const auto& m : motion) {
        // A motion marker sits at its bin's start.
        if (m.intensity >= 0.6) markers.push_back({m.startSec, "motion", "High motion", m.intensity});
    }
    for (const auto& f : faces) {
        if (f.presenceScore > 0) {
            markers.push_back({f.startSec, "face", f.mainSpeakerScore >= 0.5 ? "Main speaker" : "Face detected",
                               std::max(f.presenceScore, f.mainSpeakerScore)});
        }
    }
    // Within one kind, the input list order is also kept among markers with equal times.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TimelineMarker& a, const TimelineMarker& b) { return a.timeSec < b.timeSec; });
    return markers;
}

}  // namespace vantora
