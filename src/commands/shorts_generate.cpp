/*
 * Reads a shorts generation request and starts the job without waiting for it.
 */
#include "commands/shorts_generate.hpp"

#include "json/reader.hpp"
#include "services/shorts/shorts_generation_service.hpp"

namespace vantora::commands {

std::expected<GenerateShortsInput, std::string> GenerateShortsInput::from_json(const json::Json& j) {
    GenerateShortsInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("videoId", out.videoId)
        .required("jobId", out.jobId)
        .required("config", out.config);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> shorts_generate(const GenerateShortsInput& in, AppContext& ctx) {
    // The command answers null right after starting the job; its progress and outcome reach the
    // page only through events tagged with jobId.
    start_shorts_generation(ctx, {in.projectId, in.videoId, in.jobId, in.config});
    return json::Json(nullptr);
}

}  // namespace vantora::commands
