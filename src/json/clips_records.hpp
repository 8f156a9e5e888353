#pragma once
// The records of <project>/AI/clips.json: one analysis result per video. Every key is required
// when reading; keys are written in the order of each fields() list. Times are seconds from the
// start of the video.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/record_fields.hpp"

namespace vantora {

// The stretch that a scene change ends; the closing stretch up to the video's end has score 0.
struct SceneSegment {
    double startSec = 0;
    double endSec = 0;
    double changeTimeSec = 0;  // equals endSec
    double score = 0;

    static constexpr auto fields() {
        using S = SceneSegment;
        return std::tuple{json::field("startSec", &S::startSec), json::field("endSec", &S::endSec),
                          json::field("changeTimeSec", &S::changeTimeSec),
                          json::field("score", &S::score)};
    }
    bool operator==(const SceneSegment&) const = default;
};

// A silence FFmpeg reported.
struct SilenceSegment {
    double startSec = 0;
    double endSec = 0;

    static constexpr auto fields() {
        return std::tuple{json::field("startSec", &SilenceSegment::startSec),
                          json::field("endSec", &SilenceSegment::endSec)};
    }
    bool operator==(const SilenceSegment&) const = default;
};

// A stretch between silences.
struct SpeakingSegment {
    double startSec = 0;
    double endSec = 0;

    static constexpr auto fields() {
        return std::tuple{json::field("startSec", &SpeakingSegment::startSec),
                          json::field("endSec", &SpeakingSegment::endSec)};
    }
    bool operator==(const SpeakingSegment&) const = default;
};

// One 5-second bin of motion, intensity 0 … 1.
struct MotionSegment {
    double startSec = 0;
    double endSec = 0;
    double intensity = 0;

    static constexpr auto fields() {
        using S = MotionSegment;
        return std::tuple{json::field("startSec", &S::startSec), json::field("endSec", &S::endSec),
                          json::field("intensity", &S::intensity)};
    }
    bool operator==(const MotionSegment&) const = default;
};

// What one timeline thumbnail showed, held for 10 s after it (capped at the video's end).
struct FaceSegment {
    double startSec = 0;
    double endSec = 0;
    std::uint32_t faceCount = 0;
    double presenceScore = 0;     // 1 when at least one face was found, else 0
    double mainSpeakerScore = 0;  // size of the largest face relative to the frame, 0 … 1

    static constexpr auto fields() {
        using S = FaceSegment;
        return std::tuple{json::field("startSec", &S::startSec), json::field("endSec", &S::endSec),
                          json::field("faceCount", &S::faceCount),
                          json::field("presenceScore", &S::presenceScore),
                          json::field("mainSpeakerScore", &S::mainSpeakerScore)};
    }
    bool operator==(const FaceSegment&) const = default;
};

// markerType is "scene", "motion" or "face".
struct TimelineMarker {
    double timeSec = 0;
    std::string markerType;
    std::string label;
    double intensity = 0;

    static constexpr auto fields() {
        using S = TimelineMarker;
        return std::tuple{json::field("timeSec", &S::timeSec),
                          json::field("markerType", &S::markerType),
                          json::field("label", &S::label), json::field("intensity", &S::intensity)};
    }
    bool operator==(const TimelineMarker&) const = default;
};

// Four signals in 0 … 1 and their weighted total in 0 … 100.
struct SegmentScores {
    double motionScore = 0;
    double facePresenceScore = 0;
    double speechActivityScore = 0;
    double sceneStabilityScore = 0;
    double overallScore = 0;

    static constexpr auto fields() {
        using S = SegmentScores;
        return std::tuple{json::field("motionScore", &S::motionScore),
                          json::field("facePresenceScore", &S::facePresenceScore),
                          json::field("speechActivityScore", &S::speechActivityScore),
                          json::field("sceneStabilityScore", &S::sceneStabilityScore),
                          json::field("overallScore", &S::overallScore)};
    }
    bool operator==(const SegmentScores&) const = default;
};

// One one-second window.
struct ScoredSegment {
    double startSec = 0;
    double endSec = 0;
    SegmentScores scores;

    static constexpr auto fields() {
        using S = ScoredSegment;
        return std::tuple{json::field("startSec", &S::startSec), json::field("endSec", &S::endSec),
                          json::field("scores", &S::scores)};
    }
    bool operator==(const ScoredSegment&) const = default;
};

// The best clip found for one target length (30, 45 or 60 s).
struct SuggestedClip {
    std::string id;  // random UUID v4
    double startSec = 0;
    double endSec = 0;
    double durationSec = 0;
    std::uint32_t targetDurationSec = 0;
    double aiScore = 0;  // mean overallScore of the windows the clip overlaps
    std::string reason;
    SegmentScores scores;  // means over the same windows

    static constexpr auto fields() {
        using S = SuggestedClip;
        return std::tuple{json::field("id", &S::id),
                          json::field("startSec", &S::startSec),
                          json::field("endSec", &S::endSec),
                          json::field("durationSec", &S::durationSec),
                          json::field("targetDurationSec", &S::targetDurationSec),
                          json::field("aiScore", &S::aiScore),
                          json::field("reason", &S::reason),
                          json::field("scores", &S::scores)};
    }
    bool operator==(const SuggestedClip&) const = default;
};

// Everything one analysis found in one video.
struct ClipDetectionResult {
    std::string videoId;
    std::string projectId;
    std::string analyzedAt;  // RFC 3339 UTC
    double durationSeconds = 0;
    std::vector<SceneSegment> scenes;
    std::vector<SilenceSegment> silentSegments;
    std::vector<SpeakingSegment> speakingSegments;
    std::vector<MotionSegment> motionSegments;
    std::vector<FaceSegment> faceSegments;
    std::vector<TimelineMarker> timelineMarkers;
    std::vector<ScoredSegment> segments;
    std::vector<SuggestedClip> suggestedClips;

    static constexpr auto fields() {
        using S = ClipDetectionResult;
        return std::tuple{json::field("videoId", &S::videoId),
                          json::field("projectId", &S::projectId),
                          json::field("analyzedAt", &S::analyzedAt),
                          json::field("durationSeconds", &S::durationSeconds),
                          json::field("scenes", &S::scenes),
                          json::field("silentSegments", &S::silentSegments),
                          json::field("speakingSegments", &S::speakingSegments),
                          json::field("motionSegments", &S::motionSegments),
                          json::field("faceSegments", &S::faceSegments),
                          json::field("timelineMarkers", &S::timelineMarkers),
                          json::field("segments", &S::segments),
                          json::field("suggestedClips", &S::suggestedClips)};
    }
    bool operator==(const ClipDetectionResult&) const = default;
};

// The whole of clips.json: at most one entry per video id, in the order they were stored.
struct ClipDetectionCatalog {
    std::uint32_t version = 1;  // kept as read when the file is rewritten
    std::string updatedAt;
    std::vector<ClipDetectionResult> entries;

    static constexpr auto fields() {
        using S = ClipDetectionCatalog;
        return std::tuple{json::field("version", &S::version),
                          json::field("updatedAt", &S::updatedAt),
                          json::field("entries", &S::entries)};
    }
    bool operator==(const ClipDetectionCatalog&) const = default;
};

// Keys in the stored order.
json::Json to_json(const ClipDetectionResult& result);
json::Json to_json(const ClipDetectionCatalog& catalog);
// Strict reading of parsed JSON: a missing key, a wrong type or a fractional count fails with a
// message naming the key ("missing field `suggestedClips`").
std::expected<ClipDetectionResult, std::string> clip_detection_result_from_json(const json::Json& j);
std::expected<ClipDetectionCatalog, std::string> clip_detection_catalog_from_json(const json::Json& j);

}  // namespace vantora
