#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/byte_stream.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

// Optional keys may be absent or null; absent means the default of the import service.
struct ImportVideoInput {
    std::string projectId;
    std::string sourcePath;
    std::string jobId;
    std::optional<double> durationSeconds;
    std::optional<std::uint64_t> maxFileSizeBytes;
    std::optional<bool> autoProcess;
    std::optional<bool> skipHash;
    static std::expected<ImportVideoInput, std::string> from_json(const json::Json& j);
};

// An upload's arguments: the video's bytes are the request body, `fileName` the name it had.
struct UploadVideoInput {
    std::string projectId;
    std::string fileName;
    std::string jobId;
    std::optional<double> durationSeconds;
    std::optional<std::uint64_t> maxFileSizeBytes;
    std::optional<bool> autoProcess;
    std::optional<bool> skipHash;
    static std::expected<UploadVideoInput, std::string> from_json(const json::Json& j);
};

struct ValidateVideoInput {
    std::string sourcePath;
    std::optional<std::uint64_t> maxFileSizeBytes;
    static std::expected<ValidateVideoInput, std::string> from_json(const json::Json& j);
};

struct ValidateUploadInput {
    std::string fileName;
    std::uint64_t fileSizeBytes = 0;
    std::optional<std::uint64_t> maxFileSizeBytes;
    static std::expected<ValidateUploadInput, std::string> from_json(const json::Json& j);
};

struct ListVideosInput {
    std::string projectId;
    static std::expected<ListVideosInput, std::string> from_json(const json::Json& j);
};

struct CancelImportInput {
    std::string jobId;
    static std::expected<CancelImportInput, std::string> from_json(const json::Json& j);
};

// VideoValidationResult; a refused file is a result with `valid` false, never an error.
Result<json::Json> video_import_validate(const ValidateVideoInput& in, AppContext& ctx);
// The same answer for a file the page will upload, from its name and size.
Result<json::Json> video_import_validate_upload(const ValidateUploadInput& in, AppContext& ctx);
// The new ImportedVideo. Runs the whole copy on the calling bridge thread.
Result<json::Json> video_import_file(const ImportVideoInput& in, AppContext& ctx);
// video_import_file for an upload: the same import, with `body` for the file.
Result<json::Json> video_import_upload(const UploadVideoInput& in, ByteStream& body, AppContext& ctx);
// The project's stored videos.
Result<json::Json> video_import_list(const ListVideosInput& in, AppContext& ctx);
// true when a running import was told to stop.
Result<json::Json> video_import_cancel(const CancelImportInput& in, AppContext& ctx);

}  // namespace vantora::commands
