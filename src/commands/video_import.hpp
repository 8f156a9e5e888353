#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/app_error.hpp"
#include "core/byte_stream.hpp"
#include "json/json.hpp"
#include "json/record_fields.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

// The arguments of an import. `file` is read from the key FileKey: "sourcePath" for a file on this
// machine, "fileName" for an upload, whose bytes are the request body and this the name they had.
// Optional keys may be absent or null; absent means the default of the import service.
template <const char* FileKey>
struct ImportInput {
    std::string projectId;
    std::string file;
    std::string jobId;
    std::optional<double> durationSeconds;
    std::optional<std::uint64_t> maxFileSizeBytes;
    std::optional<bool> autoProcess;
    std::optional<bool> skipHash;

    static constexpr auto fields() {
        using I = ImportInput;
        return std::tuple{json::field("projectId", &I::projectId),
                          json::field(FileKey, &I::file),
                          json::field("jobId", &I::jobId),
                          json::nullable_field("durationSeconds", &I::durationSeconds),
                          json::nullable_field("maxFileSizeBytes", &I::maxFileSizeBytes),
                          json::nullable_field("autoProcess", &I::autoProcess),
                          json::nullable_field("skipHash", &I::skipHash)};
    }
};

inline constexpr char kSourcePathKey[] = "sourcePath";
inline constexpr char kFileNameKey[] = "fileName";
using ImportVideoInput = ImportInput<kSourcePathKey>;
using UploadVideoInput = ImportInput<kFileNameKey>;

struct ValidateVideoInput {
    std::string sourcePath;
    std::optional<std::uint64_t> maxFileSizeBytes;

    static constexpr auto fields() {
        using I = ValidateVideoInput;
        return std::tuple{json::field("sourcePath", &I::sourcePath),
                          json::nullable_field("maxFileSizeBytes", &I::maxFileSizeBytes)};
    }
};

struct ValidateUploadInput {
    std::string fileName;
    std::uint64_t fileSizeBytes = 0;
    std::optional<std::uint64_t> maxFileSizeBytes;

    static constexpr auto fields() {
        using I = ValidateUploadInput;
        return std::tuple{json::field("fileName", &I::fileName), json::field("fileSizeBytes", &I::fileSizeBytes),
                          json::nullable_field("maxFileSizeBytes", &I::maxFileSizeBytes)};
    }
};

struct ListVideosInput {
    std::string projectId;

    static constexpr auto fields() { return std::tuple{json::field("projectId", &ListVideosInput::projectId)}; }
};

struct CancelImportInput {
    std::string jobId;

    static constexpr auto fields() { return std::tuple{json::field("jobId", &CancelImportInput::jobId)}; }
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
