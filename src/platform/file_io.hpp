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

// Flushes a folder's entry list (a rename inside it) to the storage device. Best effort: some
// systems cannot open folders for this and report an error the caller may ignore.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace vantora::platform
