#pragma once
#include <expected>
#include <string>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/project_records.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct CreateProjectInput {
    std::string name;
    static std::expected<CreateProjectInput, std::string> from_json(const json::Json& j);
};

struct ProjectIdInput {
    std::string id;
    static std::expected<ProjectIdInput, std::string> from_json(const json::Json& j);
};

struct RenameProjectInput {
    std::string id;
    std::string newName;
    static std::expected<RenameProjectInput, std::string> from_json(const json::Json& j);
};

struct UpdateProjectSettingsInput {
    std::string id;
    ProjectSettings settings;
    static std::expected<UpdateProjectSettingsInput, std::string> from_json(const json::Json& j);
};

struct OpenProjectPathInput {
    std::string path;
    static std::expected<OpenProjectPathInput, std::string> from_json(const json::Json& j);
};

// {"root", "projectCount"}
Result<json::Json> projects_get_workspace(AppContext& ctx);
// ProjectSummary list in recent order.
Result<json::Json> projects_get_recent(AppContext& ctx);
// ProjectSummary list, newest lastOpenedAt first.
Result<json::Json> projects_list(AppContext& ctx);
// {"workspace": {"root", "projectCount"}, "projects": [...], "recentProjects": [...]}: the three
// answers above from one listing, for screens that show them together.
Result<json::Json> projects_overview(AppContext& ctx);
// The results below are a ProjectConfig, except delete (null).
Result<json::Json> projects_create(const CreateProjectInput& in, AppContext& ctx);
Result<json::Json> projects_get(const ProjectIdInput& in, AppContext& ctx);
Result<json::Json> projects_open(const ProjectIdInput& in, AppContext& ctx);
Result<json::Json> projects_open_path(const OpenProjectPathInput& in, AppContext& ctx);
Result<json::Json> projects_rename(const RenameProjectInput& in, AppContext& ctx);
Result<json::Json> projects_delete(const ProjectIdInput& in, AppContext& ctx);
Result<json::Json> projects_toggle_favorite(const ProjectIdInput& in, AppContext& ctx);
Result<json::Json> projects_update_settings(const UpdateProjectSettingsInput& in, AppContext& ctx);

}  // namespace vantora::commands
