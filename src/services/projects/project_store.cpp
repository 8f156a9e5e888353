/*
 * Reads, writes and updates a project's project.json. Reads parse the text into a ProjectConfig,
 * and writes serialize it with pretty printing and replace the file atomically. update_project
 * joins the two under the file's lock, so a change is applied to the record as it is on disk at
 * that moment. replace_video and refresh_statistics are update_project with a fixed change.
 */
#include "services/projects/project_store.hpp"

#include "json/reader.hpp"
#include "services/projects/project_files.hpp"
#include "core/clock.hpp"
#include "platform/file_checks.hpp"

namespace vantora {

std::filesystem::path project_json_path(const std::filesystem::path& folder) { return folder / "project.json"; }

namespace {

Result<ProjectConfig> parse_project_config(const std::string& text) {
    auto config = json::read_record<ProjectConfig>(text);
    if (!config) return fail(AppError::plain("PARSE_FAILED", "Invalid project.json format: " + config.error()));
    return std::move(*config);
}

}  // namespace

Result<ProjectConfig> read_project_config(const std::filesystem::path& project_json) {
    auto text = read_text_file(project_json);
    if (!text) return fail(AppError::os("READ_FAILED", "Failed to read project.json", text.error()));
    return parse_project_config(*text);
}

Result<void> write_project_config(const std::filesystem::path& folder, const ProjectConfig& config) {
    std::string text;
    try {
        text = json::write_pretty(to_json(config));
    } catch (const std::exception& e) {
        return fail(AppError::plain("SERIALIZE_FAILED", std::string("Failed to serialize project: ") + e.what()));
    }
    auto written = write_file_atomic(project_json_path(folder), text);
    if (!written) return fail(AppError::os("WRITE_FAILED", "Failed to write project.json", written.error()));
    return {};
}

Result<ProjectConfig> update_project(FileLocks& locks, const std::filesystem::path& folder,
                                     const ProjectChange& change) {
    const auto file = project_json_path(folder);
    // The guard lives until the function returns, so the read, the change and the write form one
    // step for any other update_project on the same file.
    auto guard = locks.lock(file);
    // Callers found the file a moment ago; if it has gone since, the change cannot be stored.
    auto text = read_text_file(file);
    if (!text) return fail(AppError::os("WRITE_FAILED", "Failed to write project.json", text.error()));
    auto config = parse_project_config(*text);
    if (!config) return config;
    config->path = folder.string();
    // Done before the change runs, so the change sees the folder the record was found in and video
    // paths resolved inside it.
    localize_video_paths(*config, folder);
    config->updatedAt = now_rfc3339();
    if (auto changed = change(*config); !changed) return fail(changed.error());
    if (auto written = write_project_config(folder, *config); !written) return fail(written.error());
    return config;
}

Result<ProjectConfig> replace_video(FileLocks& locks, const std::filesystem::path& folder, const ImportedVideo& video) {
    return update_project(locks, folder, [&](ProjectConfig& config) -> Result<void> {
        for (auto& stored : config.videos) {
            // There is no break, so every video with a matching id is replaced. When none matches,
            // the list stays as it was but the file is still written with a new updatedAt.
            if (stored.id == video.id) stored = video;
        }
        return {};
    });
}

Result<void> refresh_statistics(FileLocks& locks, const std::filesystem::path& folder) {
    const auto file = project_json_path(folder);
    // Checked before locking: a folder without project.json returns success without calling
    // update_project, which would otherwise fail with WRITE_FAILED.
    if (!platform::entry_exists(file)) return {};
    auto updated = update_project(locks, folder, [&](ProjectConfig& config) -> Result<void> {
        // Counted inside the lock, so the stored numbers describe the folder at the moment of the
        // write.
        config.statistics = compute_statistics(folder);
        return {};
    });
    if (!updated) return fail(updated.error());
    return {};
}

}  // namespace vantora
