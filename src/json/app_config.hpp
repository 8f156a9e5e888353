#pragma once
#include <expected>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace vantora {

// app.json in the workspace root. The default is what is used while no file exists; whoever
// creates the file fills `workspaceRoot` first.
struct AppConfig {
    std::string version = "1.0.0";
    // Informational only: the workspace is always derived from the Documents folder.
    std::string workspaceRoot;
    // Most recent first, at most 10, no duplicates.
    std::vector<std::string> recentProjectIds;

    static std::expected<AppConfig, std::string> from_json(const json::Json& j);
    bool operator==(const AppConfig&) const = default;
};

json::Json to_json(const AppConfig& c);

}  // namespace vantora
