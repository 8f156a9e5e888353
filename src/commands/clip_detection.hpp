#pragma once
#include <optional>
#include <string>
#include <tuple>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/record_fields.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct AnalyzeClipsInput {
    std::string projectId;
    std::string videoId;
    std::string jobId;  // chosen by the caller; names the run in events and for cancelling

    static constexpr auto fields() {
        using S = AnalyzeClipsInput;
        return std::tuple{json::field("projectId", &S::projectId),
                          json::field("videoId", &S::videoId), json::field("jobId", &S::jobId)};
    }
};

struct CancelClipAnalysisInput {
    std::string jobId;

    static constexpr auto fields() { return std::tuple{json::field("jobId", &CancelClipAnalysisInput::jobId)}; }
};

struct GetClipAnalysisInput {
    std::string projectId;
    std::optional<std::string> videoId;  // absent or null: clip_detection_get_video answers null

    static constexpr auto fields() {
        using S = GetClipAnalysisInput;
        return std::tuple{json::field("projectId", &S::projectId),
                          json::nullable_field("videoId", &S::videoId)};
    }
};

// null at once; the run reports through clip-detection-* events, even when the project is unknown.
Result<json::Json> clip_detection_analyze(const AnalyzeClipsInput& in, AppContext& ctx);
// true when a running analysis with that id was flagged.
Result<json::Json> clip_detection_cancel(const CancelClipAnalysisInput& in, AppContext& ctx);
// The project's whole clips.json (an empty catalog when never analysed).
Result<json::Json> clip_detection_get(const GetClipAnalysisInput& in, AppContext& ctx);
// The video's stored result, or null (also when no videoId is given).
Result<json::Json> clip_detection_get_video(const GetClipAnalysisInput& in, AppContext& ctx);

}  // namespace vantora::commands
