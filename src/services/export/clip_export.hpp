#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/export_records.hpp"
#include "platform/file_store.hpp"
#include "services/app_context.hpp"

// Exporting the suggested clips of an analysed video to MP4 files in the project's Export folder,
// and the project's record of them, <project>/AI/exports.json.
namespace vantora {

struct ClipExportRequest {
    std::string projectId;
    std::string videoId;
    std::string jobId;  // only labels the events
};

// <project>/AI/exports.json
std::filesystem::path exports_catalog_path(const std::filesystem::path& project_folder);

// The stored catalog, or none when nothing exists at the path. READ_FAILED "Failed to read exports
// catalog: <reason>"; PARSE_FAILED "Invalid exports.json: <parser message>". Never writes.
Result<std::optional<ClipExportCatalog>> load_exports_catalog(const std::filesystem::path& project_folder);

// Adds `fresh` to exports.json (merge_exports) under the file's lock, re-reading it inside the lock
// so overlapping exports keep each other's entries; written atomically with updatedAt now and the
// version as read (1 for a new file). A file that does not parse is renamed aside
// (exports.unreadable-<stamp>.json, beside it) and the catalog starts empty. WRITE_FAILED
// "Failed to create AI directory: <reason>", "Failed to serialize exports: <description>",
// "Failed to write exports catalog: <reason>", and when the unreadable file cannot be moved aside
// "Failed to keep unreadable exports catalog: <reason>"; READ_FAILED as load_exports_catalog.
Result<void> store_exported_clips(FileLocks& locks, const std::filesystem::path& project_folder,
                                  const std::vector<ExportedClip>& fresh);

// The project's catalog as stored; without exports.json {version 1, updatedAt now, no entries} and
// nothing is created. Project lookup errors, then load_exports_catalog's.
Result<ClipExportCatalog> list_clip_exports(AppContext& ctx, const std::string& project_id);

// Renders every suggested clip of the video's analysis on the calling thread, one after another,
// as a job of the runner (shutdown cancels it and ends the running FFmpeg; no further clip
// starts, the clips finished so far are kept and recorded). Emits "clip-export-progress" before
// each clip and after the last, then "clip-export-complete" with the records made, and returns
// them in suggested-clip order. A clip that fails is logged in the run's FFmpeg log and skipped.
// When none succeeds (or there are none) "clip-export-error" is emitted and the result is
// EXPORT_FAILED "No shorts could be rendered. Check FFmpeg logs in the project folder.";
// exports.json is then untouched. Each file is rendered under a hidden partial name beside its
// final one and renamed into place only when FFmpeg succeeded.
// Failures before the first clip return without events: tool and project lookup errors,
// VIDEO_NOT_FOUND "Video not found.", the clips.json errors, ANALYSIS_NOT_FOUND "Clip analysis not
// found.", VIDEO_NOT_FOUND "Source video file not found." (neither the imported file nor the proxy
// exists), LOG_FAILED. A log section that cannot be appended ends the export with LOG_FAILED.
Result<std::vector<ExportedClip>> export_suggested_clips(AppContext& ctx, const ClipExportRequest& request);

}  // namespace vantora
