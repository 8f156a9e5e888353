#pragma once
#include <expected>
#include <string>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/shorts_records.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct GenerateShortsInput {
    std::string projectId;
    std::string videoId;
    std::string jobId;  // chosen by the interface; every event of the job carries it
    ShortsConfig config;
    static std::expected<GenerateShortsInput, std::string> from_json(const json::Json& j);
};

// null at once; the job runs on its own thread and reports through the shorts-generation-* events.
Result<json::Json> shorts_generate(const GenerateShortsInput& in, AppContext& ctx);

}  // namespace vantora::commands
