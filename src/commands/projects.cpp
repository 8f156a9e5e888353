/*
 * Project command handlers. Each parses its input, calls the project service with the shared file
 * locks (and the job registry for rename and delete), and converts the result to JSON. The reply
 * helpers register every project folder they report with ctx.state.assets, so after any reply
 * naming a project the asset route can serve files under it. Errors from the service are returned
 * unchanged and register nothing.
 */
#include "commands/projects.hpp"

#include "json/reader.hpp"
#include "services/projects/project_service.hpp"
#include "core/utf8.hpp"

namespace vantora::commands {

namespace {

// A project the page was told about may show its media through the asset route.
Result<json::Json> config_reply(AppContext& ctx, const Result<ProjectConfig>& config) {
    // The folder is allowed before the reply is built, so the page may request the project's media
    // as soon as it receives the config.
    if (!config) return fail(config.error());
    ctx.state.assets.allow_folder(utf8_path(config->path));
    return to_json(*config);
}

json::Json summaries_json(AppContext& ctx, const std::vector<ProjectSummary>& summaries) {
    json::Json list = json::Json::array();
    for (const auto& s : summaries) {
        // A project present in both projects and recentProjects passes through here twice, and
        // allow_folder is called for it each time.
        ctx.state.assets.allow_folder(utf8_path(s.path));
        list.push_back(to_json(s));
    }
    return list;
}

Result<json::Json> summaries_reply(AppContext& ctx, const Result<std::vector<ProjectSummary>>& summaries) {
    if (!summaries) return fail(summaries.error());
    return summaries_json(ctx, *summaries);
}

// Only root and projectCount are copied into the reply.
json::Json workspace_json(const WorkspaceInfo& info) {
    json::Json j = json::Json::object();
    j["root"] = info.root;
    j["projectCount"] = info.projectCount;
    return j;
}

}  // namespace

// Each from_json below names its required fields; a missing one makes r.ok() false, and the
// reader's error text is returned instead of a partial record.
std::expected<CreateProjectInput, std::string> CreateProjectInput::from_json(const json::Json& j) {
    CreateProjectInput out;
    json::ObjectReader r(j);
    r.required("name", out.name);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ProjectIdInput, std::string> ProjectIdInput::from_json(const json::Json& j) {
    ProjectIdInput out;
    json::ObjectReader r(j);
    r.required("id", out.id);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<RenameProjectInput, std::string> RenameProjectInput::from_json(const json::Json& j) {
    RenameProjectInput out;
    json::ObjectReader r(j);
    r.required("id", out.id).required("newName", out.newName);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<UpdateProjectSettingsInput, std::string> UpdateProjectSettingsInput::from_json(const json::Json& j) {
    UpdateProjectSettingsInput out;
    json::ObjectReader r(j);
    r.required("id", out.id).required("settings", out.settings);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<OpenProjectPathInput, std::string> OpenProjectPathInput::from_json(const json::Json& j) {
    OpenProjectPathInput out;
    json::ObjectReader r(j);
    r.required("path", out.path);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> projects_get_workspace(AppContext& ctx) {
    // The workspace description names no project, so nothing is registered with the asset
    // allow-list.
    auto info = describe_workspace(ctx.state.file_locks);
    if (!info) return fail(info.error());
    return workspace_json(*info);
}

Result<json::Json> projects_overview(AppContext& ctx) {
    auto overview = workspace_overview(ctx.state.file_locks);
    if (!overview) return fail(overview.error());
    json::Json j = json::Json::object();
    j["workspace"] = workspace_json(overview->workspace);
    // Both lists go through summaries_json, so the folders of recent projects are allowed as well.
    j["projects"] = summaries_json(ctx, overview->projects);
    j["recentProjects"] = summaries_json(ctx, overview->recentProjects);
    return j;
}

Result<json::Json> projects_get_recent(AppContext& ctx) { return summaries_reply(ctx, recent_projects(ctx.state.file_locks)); }

Result<json::Json> projects_list(AppContext& ctx) { return summaries_reply(ctx, list_workspace_projects(ctx.state.file_locks)); }

Result<json::Json> projects_create(const CreateProjectInput& in, AppContext& ctx) {
    return config_reply(ctx, create_project(ctx.state.file_locks, in.name));
}

Result<json::Json> projects_get(const ProjectIdInput& in, AppContext& ctx) {
    return config_reply(ctx, get_project(ctx.state.file_locks, in.id));
}

Result<json::Json> projects_open(const ProjectIdInput& in, AppContext& ctx) {
    return config_reply(ctx, open_project(ctx.state.file_locks, in.id));
}

Result<json::Json> projects_open_path(const OpenProjectPathInput& in, AppContext& ctx) {
    // The page's UTF-8 path text is turned into a file system path with utf8_path before the
    // service opens it.
    return config_reply(ctx, open_project_path(ctx.state.file_locks, utf8_path(in.path)));
}

Result<json::Json> projects_rename(const RenameProjectInput& in, AppContext& ctx) {
    // Rename and delete also receive ctx.state.jobs; they are the only handlers here that do.
    return config_reply(ctx, rename_project(ctx.state.file_locks, ctx.state.jobs, in.id, in.newName));
}

Result<json::Json> projects_delete(const ProjectIdInput& in, AppContext& ctx) {
    auto deleted = delete_project(ctx.state.file_locks, ctx.state.jobs, in.id);
    if (!deleted) return fail(deleted.error());
    // A successful delete answers null, and the deleted folder is not removed from the asset
    // allow-list here.
    return json::Json(nullptr);
}

Result<json::Json> projects_toggle_favorite(const ProjectIdInput& in, AppContext& ctx) {
    // Toggling returns the updated config, which config_reply registers again like any other
    // reply.
    return config_reply(ctx, toggle_project_favorite(ctx.state.file_locks, in.id));
}

Result<json::Json> projects_update_settings(const UpdateProjectSettingsInput& in, AppContext& ctx) {
    return config_reply(ctx, update_project_settings(ctx.state.file_locks, in.id, in.settings));
}

}  // namespace vantora::commands
