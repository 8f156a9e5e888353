/*
 * Tests clip scoring and suggestion. score_windows cuts a video into one-second windows and scores
 * each from the scene, speech, motion and face signals sampled at its midpoint, combining them
 * into a weighted overall percent. suggest_clips slides 30, 45 and 60 second spans over those
 * windows in half-second steps and keeps the highest mean for each target. The file also covers
 * the reason text, timeline markers and change points. A plain quadratic version of the suggestion
 * rules is checked against suggest_clips bit for bit on seeded random inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/clips/clip_scoring.hpp"

namespace vantora {
namespace {

// The counter sits behind a shared pointer, so every copy of the returned function shares one
// count and ids run id-0, id-1, and so on, in call order.
std::function<std::string()> counting_ids() {
    auto next = std::make_shared<int>(0);
    return [next] { return "id-" + std::to_string((*next)++); };
}

// Sets only the overall score, leaving the other scores at their defaults.
SegmentScores overall(double value) {
    SegmentScores s;
    s.overallScore = value;
    return s;
}

// Windows shaped as score_windows makes them, with the given overall scores.
std::vector<ScoredSegment> windows_with(const std::vector<double>& overall_scores, double duration) {
    std::vector<ScoredSegment> w;
    for (std::size_t j = 0; j < overall_scores.size(); ++j) {
        const double start = static_cast<double>(j);
        w.push_back({start, std::min(start + 1, duration), overall(overall_scores[j])});
    }
    return w;
}

// The window count is the duration rounded up: 12.5 gives 13 windows, the last one 12–12.5. A
// zero, negative or NaN duration gives none.
TEST(ScoreWindows, OneWindowPerStartedSecond) {
    struct Case {
        double duration;
        std::size_t count;
        double last_start, last_end;
    };
    const Case cases[] = {{20, 20, 19, 20}, {12.5, 13, 12, 12.5}, {0.3, 1, 0, 0.3}, {1, 1, 0, 1}};
    for (const auto& c : cases) {
        const auto w = score_windows(c.duration, {}, {}, {}, {});
        ASSERT_EQ(w.size(), c.count) << c.duration;
        EXPECT_EQ(w.back().startSec, c.last_start) << c.duration;
        EXPECT_EQ(w.back().endSec, c.last_end) << c.duration;
    }
    EXPECT_TRUE(score_windows(0, {}, {}, {}, {}).empty());
    EXPECT_TRUE(score_windows(-3, {}, {}, {}, {}).empty());
    EXPECT_TRUE(score_windows(std::nan(""), {}, {}, {}, {}).empty());
}

// A signal counts for a window when the midpoint lies in [start, end). Among several motion
// segments that contain the midpoint, the first in the list wins.
TEST(ScoreWindows, SignalsAreSampledAtTheMidpointWithExclusiveEnds) {
    // Duration 12.5: the last window's midpoint is 12.25.
    const std::vector<SpeakingSegment> speaking = {{0, 2.5}, {12.2, 12.3}};
    const std::vector<MotionSegment> motion = {{0, 5, 0.4}, {0, 5, 0.9}, {5, 12.25, 0.7}};
    const std::vector<FaceSegment> faces = {{3, 4, 1, 1, 0.25}, {3, 13, 2, 1, 1}};
    const auto w = score_windows(12.5, {}, speaking, motion, faces);
    ASSERT_EQ(w.size(), 13u);
    EXPECT_EQ(w[1].scores.speechActivityScore, 1.0);  // 1.5 inside 0–2.5
    EXPECT_EQ(w[2].scores.speechActivityScore, 0.0);  // 2.5 is the end: outside
    EXPECT_EQ(w[12].scores.speechActivityScore, 1.0);  // 12.25 inside 12.2–12.3
    EXPECT_EQ(w[0].scores.motionScore, 0.4);           // the first of two containing segments
    EXPECT_EQ(w[11].scores.motionScore, 0.7);
    EXPECT_EQ(w[12].scores.motionScore, 0.0);  // 12.25 is that segment's end
    EXPECT_EQ(w[2].scores.facePresenceScore, 0.0);
    EXPECT_DOUBLE_EQ(w[3].scores.facePresenceScore, 0.7);  // 0.25 × 0.4 + 1 × 0.6, first segment
    EXPECT_DOUBLE_EQ(w[4].scores.facePresenceScore, 1.0);  // 1 × 0.4 + 1 × 0.6, at most 1
}

// Stability is 1 − 0.2 per change inside [m − 5, m + 5], ends included and clamped to [0,
// duration], where m is the window midpoint; the result stops at 0. A stretch scoring 0, such as
// the closing one, is not counted.
TEST(ScoreWindows, ChangesWithinFiveSecondsBothEndsIncludedLowerStability) {
    auto scene_at = [](double t, double score = 0.5) { return SceneSegment{0, t, t, score}; };
    struct Case {
        const char* what;
        double duration;
        std::vector<SceneSegment> scenes;
        std::size_t window;
        double stability;
    };
    const Case cases[] = {
        {"no change", 30, {}, 10, 1.0},
        {"exactly m - 5 and m + 5", 30, {scene_at(5.5), scene_at(15.5)}, 10, 0.6},
        {"just outside", 30, {scene_at(5.49), scene_at(15.51)}, 10, 1.0},
        {"window start clamps at 0", 30, {scene_at(0.0)}, 0, 0.8},
        {"end clamps at the duration", 12, {scene_at(12.0), scene_at(12.5)}, 11, 0.8},
        {"the closing stretch does not count", 30, {SceneSegment{0, 30, 30, 0}}, 27, 1.0},
        {"five changes", 30, {scene_at(8), scene_at(9), scene_at(10), scene_at(11), scene_at(12)}, 10, 0.0},
        {"six changes clamp at 0",
         30,
         {scene_at(8), scene_at(9), scene_at(10), scene_at(11), scene_at(12), scene_at(13)},
         10,
         0.0},
    };
    for (const auto& c : cases) {
        const auto w = score_windows(c.duration, c.scenes, {}, {}, {});
        ASSERT_LT(c.window, w.size()) << c.what;
        EXPECT_DOUBLE_EQ(w[c.window].scores.sceneStabilityScore, c.stability) << c.what;
    }
}

// The weights are motion 0.2, face 0.35, speech 0.3 and stability 0.15. The existing sum is 0.5 ×
// 0.2 + 0.7 × 0.35 + 1 × 0.3 + 0.8 × 0.15.
TEST(ScoreWindows, OverallIsTheWeightedSumInPercent) {
    // motion 0.5, face 0.7, speech 1, stability 0.8 (one change nearby):
    // (0.1 + 0.245 + 0.3 + 0.12) × 100 = 76.5
    const auto w = score_windows(10, {{0, 3, 3, 0.9}}, {{0, 10}}, {{0, 10, 0.5}}, {{0, 10, 1, 1, 0.25}});
    ASSERT_EQ(w.size(), 10u);
    EXPECT_NEAR(w[0].scores.overallScore, 76.5, 1e-9);
    // Nothing at all: only stability counts, 15.
    EXPECT_NEAR(score_windows(10, {}, {}, {}, {})[0].scores.overallScore, 15.0, 1e-9);
}

// A target is tried only when it fits in the duration, so 20 s gives no clip and 75 s gives 30, 45
// and 60. Ids are drawn in target order.
TEST(SuggestClips, TargetsLongerThanTheVideoGetNoClip) {
    EXPECT_TRUE(suggest_clips(score_windows(20, {}, {}, {}, {}), 20, counting_ids()).empty());
    const auto clips = suggest_clips(score_windows(30, {}, {}, {}, {}), 30, counting_ids());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].startSec, 0);
    EXPECT_EQ(clips[0].endSec, 30);
    EXPECT_EQ(clips[0].durationSec, 30);
    EXPECT_EQ(clips[0].targetDurationSec, 30u);
    EXPECT_EQ(clips[0].id, "id-0");
    const auto three = suggest_clips(score_windows(75, {}, {}, {}, {}), 75, counting_ids());
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].targetDurationSec, 45u);
    EXPECT_EQ(three[2].targetDurationSec, 60u);
    EXPECT_EQ(three[2].id, "id-2");
}

// Starts step by 0.5 while start + 30 ≤ duration + 0.01. Here the limit is 10.005, so the last
// start is 10 and the end is clipped to 39.995. The scores rise, so the latest start wins.
TEST(SuggestClips, LastPositionOfA39995SecondVideoStartsAt10) {
    const double duration = 39.995;
    std::vector<double> rising;
    for (int j = 0; j < 40; ++j) rising.push_back(j);
    const auto clips = suggest_clips(windows_with(rising, duration), duration, counting_ids());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].startSec, 10.0);
    EXPECT_EQ(clips[0].endSec, 39.995);
    EXPECT_EQ(clips[0].durationSec, 39.995 - 10.0);
    EXPECT_NEAR(clips[0].durationSec, 29.995, 1e-12);
    // Windows 10 … 39 overlap the clip: mean of 10 … 39.
    EXPECT_DOUBLE_EQ(clips[0].aiScore, 24.5);
}

// A later position replaces the best only with a strictly higher mean, so on a flat score every
// target keeps start 0.
TEST(SuggestClips, EqualMeansKeepTheEarliestStart) {
    const auto flat = suggest_clips(windows_with(std::vector<double>(90, 50.0), 90), 90, counting_ids());
    ASSERT_EQ(flat.size(), 3u);
    for (const auto& c : flat) EXPECT_EQ(c.startSec, 0.0) << c.targetDurationSec;

    // Two ten-second peaks, 20–30 and 50–60. A 30 s position overlaps 30 or 31 windows; the most
    // peak windows 31 of them can hold is 11 (a whole peak and one window of the other), reached
    // by every position from 20.5 to 29.5 with the same mean 990 / 31: the first of them wins.
    std::vector<double> two_peaks(80, 0.0);
    for (int j = 20; j < 30; ++j) two_peaks[j] = 90;
    for (int j = 50; j < 60; ++j) two_peaks[j] = 90;
    const auto clips = suggest_clips(windows_with(two_peaks, 80), 80, counting_ids());
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].startSec, 20.5);
    EXPECT_EQ(clips[0].endSec, 50.5);
    EXPECT_DOUBLE_EQ(clips[0].aiScore, 990.0 / 31);
}

// Each score component is averaged separately over the overlapping windows. Motion is 1 on 15 of
// 30 windows, so its mean is 0.5. Face at 0.3 is below its threshold and does not appear in the
// reason.
TEST(SuggestClips, ClipScoresAreTheMeansOfTheOverlappedWindows) {
    std::vector<ScoredSegment> w = windows_with(std::vector<double>(30, 60.0), 30);
    for (std::size_t j = 0; j < w.size(); ++j) {
        w[j].scores.motionScore = j < 15 ? 1.0 : 0.0;
        w[j].scores.speechActivityScore = 1.0;
        w[j].scores.facePresenceScore = 0.3;
        w[j].scores.sceneStabilityScore = 0.7;
    }
    const auto clips = suggest_clips(w, 30, counting_ids());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_DOUBLE_EQ(clips[0].scores.motionScore, 0.5);
    EXPECT_DOUBLE_EQ(clips[0].scores.speechActivityScore, 1.0);
    EXPECT_DOUBLE_EQ(clips[0].scores.facePresenceScore, 0.3);
    EXPECT_DOUBLE_EQ(clips[0].scores.sceneStabilityScore, 0.7);
    EXPECT_DOUBLE_EQ(clips[0].aiScore, 60.0);
    EXPECT_EQ(clips[0].aiScore, clips[0].scores.overallScore);
    EXPECT_EQ(clips[0].reason, "Selected for active speech, engaging motion, stable scene (AI score 60/100)");
}

// The rules exactly as written: every half-second position against every window.
std::vector<SuggestedClip> reference_suggestions(const std::vector<ScoredSegment>& windows, double duration) {
    std::vector<SuggestedClip> out;
    for (const double target : {30.0, 45.0, 60.0}) {
        if (target > duration) continue;
        double best = -1, best_start = 0;
        bool found = false;
        double h = 0;
        bool first = true;
        // The first flag makes position 0 run at least once before the slack condition is checked.
        while (first || h + target <= duration + 0.01) {
            first = false;
            double sum = 0;
            std::size_t count = 0;
            for (const auto& w : windows) {
                if (h < w.endSec && h + target > w.startSec) {
                    sum += w.scores.overallScore;
                    ++count;
                }
            }
            // Requiring count > 0 means an empty window list produces no clip for that target.
            if (count > 0 && sum / static_cast<double>(count) > best) {
                best = sum / static_cast<double>(count);
                best_start = h;
                found = true;
            }
            h += 0.5;
        }
        if (!found) continue;
        SuggestedClip c;
        c.startSec = best_start;
        c.endSec = std::min(best_start + target, duration);
        c.durationSec = c.endSec - c.startSec;
        c.targetDurationSec = static_cast<std::uint32_t>(target);
        // Sums follow window order, so a faster search must add in the same order to match bit for
        // bit.
        double m = 0, f = 0, s = 0, st = 0, o = 0;
        std::size_t n = 0;
        for (const auto& w : windows) {
            if (c.startSec < w.endSec && c.endSec > w.startSec) {
                m += w.scores.motionScore;
                f += w.scores.facePresenceScore;
                s += w.scores.speechActivityScore;
                st += w.scores.sceneStabilityScore;
                o += w.scores.overallScore;
                ++n;
            }
        }
        if (n > 0) {
            const double d = static_cast<double>(n);
            c.scores = {m / d, f / d, s / d, st / d, o / d};
        }
        c.aiScore = c.scores.overallScore;
        c.reason = clip_reason(c.scores, c.aiScore);
        out.push_back(c);
    }
    return out;
}

// Takes the fast list by value so its ids can be cleared, since the reference never sets an id.
void expect_same_clips(std::vector<SuggestedClip> fast, const std::vector<SuggestedClip>& reference,
                       const std::string& what) {
    ASSERT_EQ(fast.size(), reference.size()) << what;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        fast[i].id.clear();
        // Bit-for-bit: the same additions in the same order.
        EXPECT_EQ(fast[i], reference[i]) << what << " clip " << i << ": " << fast[i].startSec << " vs "
                                         << reference[i].startSec;
    }
}

// The fixed seed makes every run draw the same inputs.
TEST(SuggestClips, DirectWindowSearchMatchesTheQuadraticRulesBitForBit) {
    std::mt19937_64 rng(20250301);
    std::uniform_real_distribution<double> length(25.0, 400.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
        // Whole, half and arbitrary durations, so the +0.01 slack and the short last window both occur.
        double duration = length(rng);
        if (round % 3 == 0) duration = std::floor(duration);
        // Durations of the form n + 0.005 put the last allowed position inside the 0.01 slack.
        if (round % 3 == 1) duration = std::floor(duration) + 0.005;
        std::vector<SceneSegment> scenes;
        // Change times are spaced 0.5 to 12.5 s apart, each with a random score.
        for (double t = unit(rng) * 7; t < duration; t += 0.5 + unit(rng) * 12) scenes.push_back({0, t, t, unit(rng)});
        std::vector<SpeakingSegment> speaking;
        for (double t = 0; t < duration; t += 3 + unit(rng) * 9) speaking.push_back({t, t + unit(rng) * 6});
        std::vector<MotionSegment> motion;
        for (double t = 0; t < duration; t += 5) motion.push_back({t, std::min(t + 5, duration), unit(rng)});
        std::vector<FaceSegment> faces;
        for (double t = 0; t < duration; t += 10) {
            faces.push_back({t, std::min(t + 10, duration), 1, unit(rng) < 0.5 ? 0.0 : 1.0, unit(rng)});
        }
        const auto windows = score_windows(duration, scenes, speaking, motion, faces);
        const std::string what = "duration " + std::to_string(duration);
        expect_same_clips(suggest_clips(windows, duration, counting_ids()), reference_suggestions(windows, duration),
                          what);

        // Plateaus of equal scores make many ties, which must resolve the same way.
        auto plateaus = windows;
        // Even rounds give flat steps of 7 every 20 s, with many equal means. Odd rounds subtract
        // the start time, turning each step into a falling slope.
        for (auto& w : plateaus) w.scores.overallScore = std::floor(w.startSec / 20) * 7 - (round % 2) * w.startSec;
        expect_same_clips(suggest_clips(plateaus, duration, counting_ids()),
                          reference_suggestions(plateaus, duration), what + " plateaus");

        // A list out of order takes the direct search and still agrees.
        auto shuffled = windows;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        expect_same_clips(suggest_clips(shuffled, duration, counting_ids()),
                          reference_suggestions(shuffled, duration), what + " shuffled");
    }
}

TEST(ClipReason, PhrasesInOrderAndTheScoreRoundedHalfToEven) {
    struct Case {
        SegmentScores means;  // motion, face, speech, stability, overall
        const char* reason;
    };
    const Case cases[] = {
        {{0.2, 0.65, 0.9, 0.7, 71.5}, "Selected for strong face presence, active speech, stable scene (AI score 72/100)"},
        {{0.2, 0.65, 0.9, 0.7, 72.5}, "Selected for strong face presence, active speech, stable scene (AI score 72/100)"},
        {{0.2, 0.65, 0.9, 0.7, 73.5}, "Selected for strong face presence, active speech, stable scene (AI score 74/100)"},
        {{0.2, 0.65, 0.9, 0.7, 72.51}, "Selected for strong face presence, active speech, stable scene (AI score 73/100)"},
        {{0.5, 0.6, 0.6, 0.6, 0.4}, "Selected for strong face presence, active speech, engaging motion, stable scene "
                                    "(AI score 0/100)"},
        {{0.5, 0.0, 0.0, 0.0, 99.5}, "Selected for engaging motion (AI score 100/100)"},
        {{0.49, 0.59, 0.59, 0.59, 50}, "Balanced segment across motion, speech, and visual stability"},
    };
    for (const auto& c : cases) EXPECT_EQ(clip_reason(c.means, c.means.overallScore), c.reason);
}

TEST(TimelineMarkers, KindsThresholdsAndOrderAtEqualTimes) {
    const std::vector<SceneSegment> scenes = {{0, 10, 10, 1.7}, {10, 20, 20, 0.4}, {20, 30, 30, 0}};
    const std::vector<MotionSegment> motion = {{5, 10, 0.59}, {10, 15, 0.6}, {20, 25, 1.0}};
    const std::vector<FaceSegment> faces = {{10, 20, 1, 1, 0.5}, {0, 10, 0, 0, 0}, {20, 30, 1, 1, 0.49},
                                            {30, 30, 1, 0.3, 0.8}};
    const auto markers = timeline_markers(scenes, motion, faces);
    const std::vector<TimelineMarker> expected = {
        {10, "scene", "Scene change", 1.0},  // score 1.7 capped
        {10, "motion", "High motion", 0.6},
        {10, "face", "Main speaker", 1.0},
        {20, "scene", "Scene change", 0.4},
        {20, "motion", "High motion", 1.0},
        {20, "face", "Face detected", 1.0},
        {30, "face", "Main speaker", 0.8},  // intensity max(0.3, 0.8); the closing scene gives none
    };
    EXPECT_EQ(markers, expected);
}

// Each stretch with a nonzero score becomes a change at its end time, and the score-0 closing
// stretch is dropped.
TEST(ChangePoints, OnlyScoredChangesInListOrder) {
    const std::vector<SceneSegment> scenes = {{0, 4, 4, 0.5}, {4, 9, 9, 0.35}, {9, 12, 12, 0}};
    EXPECT_EQ(change_points(scenes), (std::vector<ChangePoint>{{4, 0.5}, {9, 0.35}}));
}

}  // namespace
}  // namespace vantora
