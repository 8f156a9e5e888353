#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.hpp"
#include "core/utf8.hpp"
#include "json/shorts_records.hpp"
#include "platform/catalog_lock.hpp"
#include "platform/file_store.hpp"

// The shorts catalog <project>/AI/shorts.json: how it is read, how one generation run merges its
// shorts into it, how a missing one is rebuilt from the Export folder.
namespace vantora {

// Caption positions the user set, by short id (already clamped to 0–100), so that a generation run
// still writing the catalog does not undo them. Never persisted.
using CaptionPositionOverrides = std::unordered_map<std::string, CaptionPosition>;

// Caption re-renders of one short, numbered in the order they were asked for. A render commits
// only when no later-asked one has committed before it: the user's latest edit wins.
struct EditTickets {
    std::uint64_t issued = 0;
    std::uint64_t committed = 0;
};

// Every read-modify-write of a project's shorts.json holds AppState's shorts catalog lock from the
// read to the end of the write; plain listings read without it. Overrides and tickets belong to one
// project folder: a folder copied by hand holds the same short ids, and edits there must not touch
// the original's.
[[nodiscard]] CatalogLock::Held lock_shorts_catalog(CatalogLock& lock, const std::filesystem::path& project_folder);
CaptionPositionOverrides& position_overrides(CatalogLock::Held& held, const std::filesystem::path& project_folder);
EditTickets& edit_tickets(CatalogLock::Held& held, const std::filesystem::path& project_folder,
                          const std::string& short_id);

// <project>/AI/shorts.json
std::filesystem::path shorts_catalog_path(const std::filesystem::path& project_folder);

// The playable file of a stored short: its relativePath inside the project folder.
std::optional<std::filesystem::path> short_video_file(const std::filesystem::path& project_folder,
                                                      const GeneratedShort& entry);
// Its base video: "Export/" + the file name of baseAbsolutePath inside the folder (the base is
// always written beside the shorts); none when the short has no base.
std::optional<std::filesystem::path> short_base_file(const std::filesystem::path& project_folder,
                                                     const GeneratedShort& entry);
// Sets absolutePath and baseAbsolutePath to those files of `project_folder` ("" when they do not
// resolve), so an entry read from a folder copied by hand names the copy's files.
void localize_short_paths(GeneratedShort& entry, const std::filesystem::path& project_folder);

// The stored catalog, or none when the file does not exist (the caller decides what that means).
// Every entry comes localized (localize_short_paths) to `project_folder`.
// READ_FAILED "Read failed: <reason>"; PARSE_FAILED "Invalid shorts.json: <parser message>" for
// malformed JSON, a missing required key or a wrong type. The file is never changed.
Result<std::optional<ShortsCatalog>> load_shorts_catalog(const std::filesystem::path& project_folder);

// Writes {version 1, updatedAt now, entries} pretty-printed, atomically; creates AI/ first.
// The caller holds the catalog lock. WRITE_FAILED "Mkdir failed: <reason>" / "Write failed: <reason>".
Result<void> store_shorts_catalog(const std::filesystem::path& project_folder, const ShortsCatalog& catalog);

// The merge of one video's new shorts into the stored entries, without I/O: the other videos'
// entries first in their order, then `shorts` in the given order. A new short whose id matches an
// existing entry of this video takes over that entry's "_edit_" file (fileName, relativePath,
// absolutePath, and the base rendered with it) and its caption position (when the entry's
// renderConfig has either coordinate); a position in `overrides` (the project's) is applied last.
// This video's old entries not among `shorts` are dropped (their files stay).
std::vector<GeneratedShort> merge_video_shorts(const std::vector<GeneratedShort>& existing,
                                               std::string_view video_id, std::vector<GeneratedShort> shorts,
                                               const CaptionPositionOverrides& overrides);

// Locked read-merge-write of one video's shorts (merge_video_shorts); a missing file starts empty.
// Errors of load_shorts_catalog and store_shorts_catalog; a corrupt file is left untouched.
Result<void> save_video_shorts(CatalogLock& lock, const std::filesystem::path& project_folder,
                               std::string_view video_id, std::vector<GeneratedShort> shorts);
// The same for a caller that already holds the lock (it named the files under it).
Result<void> save_video_shorts(CatalogLock::Held& held, const std::filesystem::path& project_folder,
                               std::string_view video_id, std::vector<GeneratedShort> shorts);

// The entry a file in Export stands for, or none when the name is not a playable short
// ("short_*.mp4", not "*_base.mp4"). Pure: `base_exists` tells whether <stem>_base.mp4 exists.
std::optional<GeneratedShort> short_from_export_file(const std::filesystem::path& export_folder,
                                                     std::string_view file_name, bool base_exists);

// Entries rebuilt from <project>/Export when shorts.json is absent, by clipIndex (stable);
// an unreadable folder gives none.
std::vector<GeneratedShort> recover_shorts_from_export(const std::filesystem::path& project_folder);

// The listing: stored entries whose `videoId` equals `video_id` (all when none is given; "" is a
// given id, matched by entries stored without one), or, without shorts.json, every entry rebuilt
// from Export (no video filter). updatedAt = now. Errors of load_shorts_catalog.
Result<ShortsCatalog> list_shorts(const std::filesystem::path& project_folder,
                                  const std::optional<std::string>& video_id);

}  // namespace vantora
