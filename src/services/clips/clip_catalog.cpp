/*
 * Keeps one analysis result per video in a project's AI/clips.json. read_clip_catalog returns a
 * new default catalog when the path cannot be checked or is absent, and otherwise parses the whole
 * file. store_clip_result locks the path, re-reads the file, swaps in the result through
 * replace_video_result, stamps updatedAt and replaces the file atomically.
 * read_project_clip_catalog first resolves the project's folder, and find_video_result looks up
 * one video in a catalog already read.
 */
#include "services/clips/clip_catalog.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include "json/reader.hpp"
#include "core/clock.hpp"
#include "services/projects/project_store.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

fs::path clip_catalog_path(const fs::path& project_folder) { return project_folder / "AI" / "clips.json"; }

Result<ClipDetectionCatalog> read_clip_catalog(const fs::path& project_folder) {
    const fs::path path = clip_catalog_path(project_folder);
    std::error_code status_ec;
    const auto status = fs::status(path, status_ec);
    // An error while checking the path is treated like a missing file, so it yields the empty
    // catalog rather than READ_FAILED.
    if (status_ec || !fs::exists(status)) return ClipDetectionCatalog{.version = 1, .updatedAt = now_rfc3339()};

    auto text = read_text_file(path);
    if (!text) return fail(AppError::os("READ_FAILED", "Failed to read AI clips catalog", text.error()));
    auto catalog = json::read_record<ClipDetectionCatalog>(*text);
    if (!catalog) return fail(AppError::formatted("PARSE_FAILED", "Invalid clips.json: {}", catalog.error()));
    return std::move(*catalog);
}

void replace_video_result(ClipDetectionCatalog& catalog, ClipDetectionResult result) {
    // Erasing before appending leaves at most one entry per videoId, even if the file held
    // duplicates. The new result always moves to the end.
    std::erase_if(catalog.entries, [&](const ClipDetectionResult& e) { return e.videoId == result.videoId; });
    catalog.entries.push_back(std::move(result));
}

Result<ClipDetectionCatalog> store_clip_result(FileLocks& locks, const fs::path& project_folder,
                                               ClipDetectionResult result) {
    const fs::path path = clip_catalog_path(project_folder);
    std::error_code ec;
    // The directory is created before the lock is taken. An AI/ folder that already exists sets no
    // error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create AI directory", ec));

    // held keeps the lock until the function returns, covering the re-read, the write and every
    // early failure return.
    auto held = locks.lock(path);
    auto catalog = read_clip_catalog(project_folder);
    if (!catalog) return fail(catalog.error());
    replace_video_result(*catalog, std::move(result));
    catalog->updatedAt = now_rfc3339();

    std::string text;
    try {
        // Serialisation runs before anything is written, so a throw here leaves the old file in
        // place.
        text = json::write_pretty(to_json(*catalog));
    } catch (const std::exception& e) {
        return fail(AppError::formatted("WRITE_FAILED", "Failed to serialize clips.json: {}", e.what()));
    }
    if (auto written = write_file_atomic(path, text); !written) {
        return fail(AppError::os("WRITE_FAILED", "Failed to write clips.json", written.error()));
    }
    return std::move(*catalog);
}

Result<ClipDetectionCatalog> read_project_clip_catalog(FileLocks& locks, const std::string& project_id) {
    auto project = find_project(locks, project_id);
    if (!project) return fail(project.error());
    return read_clip_catalog(utf8_path(project->path));
}

const ClipDetectionResult* find_video_result(const ClipDetectionCatalog& catalog, std::string_view video_id) {
    auto it = std::find_if(catalog.entries.begin(), catalog.entries.end(),
                           [&](const ClipDetectionResult& e) { return e.videoId == video_id; });
    return it == catalog.entries.end() ? nullptr : &*it;
}

}  // namespace vantora
