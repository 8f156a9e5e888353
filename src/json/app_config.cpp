/*
 * Converts AppConfig to and from JSON objects with the keys version, workspaceRoot and
 * recentProjectIds, all required when reading.
 */
#include "json/app_config.hpp"

#include "json/reader.hpp"

namespace vantora {

std::expected<AppConfig, std::string> AppConfig::from_json(const json::Json& j) {
    AppConfig out;
    json::ObjectReader r(j);
    r.required("version", out.version)
        .required("workspaceRoot", out.workspaceRoot)
        .required("recentProjectIds", out.recentProjectIds);
    // A failed read of any key fails the whole parse with the reader's message, so a partly filled
    // config is never returned.
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

json::Json to_json(const AppConfig& c) {
    json::Json j = json::Json::object();
    j["version"] = c.version;
    j["workspaceRoot"] = c.workspaceRoot;
    j["recentProjectIds"] = c.recentProjectIds;
    return j;
}

}  // namespace vantora
