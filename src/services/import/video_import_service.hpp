#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/project_records.hpp"
#include "services/app_context.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/import/video_import_rules.hpp"

namespace vantora {

// Bringing a local video into a project: validation, the copy into the project's "Original"
// folder, duplicate detection, the new ImportedVideo in project.json, and the hand-off to
// processing. Jobs are registered in AppState::import_jobs under the caller's job id.

struct ImportVideoRequest {
    std::string projectId;
    std::string sourcePath;
    std::string jobId;
    std::optional<double> durationSeconds;
    std::uint64_t maxFileSizeBytes = kDefaultMaxFileSizeBytes;
    bool autoProcess = true;
    bool skipHash = false;
    // An upload: the video's bytes arrive here, front to back, instead of from a file, and
    // `sourcePath` is the name the user's file had. Hashed as it is written, whatever `skipHash`
    // says; with `skipHash` the record still carries the hash a fast copy of the file would have,
    // so an upload and a local import of one file are the same to the duplicate check.
    ByteStream* body = nullptr;
};

// Looks at the file (never opens it) and applies decide_validation. Never fails: a refusal is a
// result with `valid` false.
VideoValidationResult validate_video_file(const std::string& source_path, std::uint64_t max_file_size_bytes);

// The whole import, on the calling thread, emitting "video-import-progress" (phases "validating",
// "importing" once at 0 and then once per 1 MiB chunk or once at 100 % for the fast copy,
// "saving", "complete"), then "video-import-complete". A duplicate emits "video-import-error";
// other failures only return their error. Nothing is left in "Original" by a failed validation,
// a cancelled or failed copy, or a duplicate; the project record changes only on success, through
// the store's locked update. With `autoProcess`, processing is handed the new video after the job
// has left AppState::import_jobs (or "video-processor-error" FFMPEG_NOT_FOUND is emitted from a new thread).
// Long copies block only the calling thread; import_cancel works from any other thread.
Result<ImportedVideo> import_video(AppContext& ctx, const ImportVideoRequest& request);

// The same check for an upload of `file_name` announcing `size` bytes (none: not announced).
VideoValidationResult validate_upload(const std::string& file_name, std::optional<std::uint64_t> size,
                                      std::uint64_t max_file_size_bytes);

// Sets the cancellation flag of the running import `job_id`; false when none runs under that id.
bool cancel_import(JobRegistry& imports, const std::string& job_id);

// The project's videos as stored, in stored order (or the project lookup error).
Result<std::vector<ImportedVideo>> list_project_videos(FileLocks& locks, const std::string& project_id);

}  // namespace vantora
