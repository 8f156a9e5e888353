#pragma once
// The clip analysis catalog <project>/AI/clips.json: reading it (a default when absent), and
// storing one video's result in place of its earlier one.
#include <filesystem>

#include "core/app_error.hpp"
#include "json/clips_records.hpp"
#include "platform/file_store.hpp"

namespace vantora {

// <project>/AI/clips.json
std::filesystem::path clip_catalog_path(const std::filesystem::path& project_folder);

// The stored catalog; {version 1, updatedAt now, no entries} when nothing exists at the path
// (nothing is created then). READ_FAILED "Failed to read AI clips catalog: <reason>";
// PARSE_FAILED "Invalid clips.json: <parser message>" for malformed JSON, a duplicated or missing
// key or a wrong type anywhere in the file. Needs no lock: the file is only ever replaced whole.
Result<ClipDetectionCatalog> read_clip_catalog(const std::filesystem::path& project_folder);

// Pure: drops every entry of result.videoId (the project id is not compared), keeping the others'
// order, and appends `result` last.
void replace_video_result(ClipDetectionCatalog& catalog, ClipDetectionResult result);

// Read-modify-write under the file's lock in `locks`, re-reading the file inside it, so results
// of two analyses finishing at once are both kept. Creates AI/ first; version stays as read,
// updatedAt becomes now; the text replaces the file atomically. Errors: WRITE_FAILED "Failed to
// create AI directory: <reason>", those of read_clip_catalog (the file is then left untouched),
// WRITE_FAILED "Failed to serialize clips.json: <message>" / "Failed to write clips.json: <reason>".
Result<ClipDetectionCatalog> store_clip_result(FileLocks& locks, const std::filesystem::path& project_folder,
                                               ClipDetectionResult result);

// The catalog of the project `project_id` (find_project; its errors as they are), read from the
// folder the project was found in.
Result<ClipDetectionCatalog> read_project_clip_catalog(FileLocks& locks, const std::string& project_id);

// The entry of `video_id`, or none.
const ClipDetectionResult* find_video_result(const ClipDetectionCatalog& catalog, std::string_view video_id);

}  // namespace vantora
