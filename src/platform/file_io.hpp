#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vantora::platform {

// The whole file as bytes; the error carries the system's own reason (a folder gives "Is a directory").
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Creates `path`, which must not exist yet, writes `bytes`, and flushes them to the storage device
// before returning. On failure the partly written file is left for the caller to remove.
std::error_code write_new_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to `path` in one write, creating the file when missing, so entries written by
// two threads (or processes) to one file never interleave.
std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Puts `from` in place of `to` in one step, replacing an existing `to`: readers see the old or
// the new file, never neither. Both must be on one volume. On Windows a reader that has `to`
// open does not block this (files are opened with delete sharing) and the move is written
// through to the device before this returns.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to `to` in one step unless something (a file, a folder, a link) already has the
// name `to`: then errc::file_exists and nothing moves, so two writers never take one name. Both
// must be on one volume. Other failures carry the system's own reason.
std::error_code rename_new(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entry list (a rename inside it) to the storage device. Best effort: some
// systems cannot open folders for this and report an error the caller may ignore.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace vantora::platform
