#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/project_records.hpp"

namespace vantora {

// Pure rules of video import: no file-system access here. Text is UTF-8 unless a function says it
// checks.

// Size limit when the caller gives none: 5 GiB.
inline constexpr std::uint64_t kDefaultMaxFileSizeBytes = 5368709120;

// The answer of video_import_validate; keys in this order.
struct VideoValidationResult {
    bool valid = false;
    std::string fileName;  // empty when it cannot be determined
    std::uint64_t fileSizeBytes = 0;
    std::string extension;  // lower-cased, without the dot; set when valid and for UNSUPPORTED_FORMAT
    std::string mimeType;   // set when valid
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;
};
json::Json to_json(const VideoValidationResult& r);

// Final component of a path given as text, or none when there is none ("/", "", a path ending in
// ".."), when it is not valid UTF-8, or when the path holds a NUL byte (the system would read a
// different, shorter path). Separators: "/" and the platform's own; trailing separators and "."
// components are skipped: "/v/My Clip.mp4" → "My Clip.mp4", "/v/clips/" → "clips", "/v/." → "v".
std::optional<std::string> final_component(std::string_view path);

// The file name used in import events: final_component, or "video" when there is none.
std::string event_file_name(std::string_view source_path);

// Text after the last dot of a file name, or none without a dot: "a.b.MP4" → "MP4", "notes" → none,
// "clip." → "" (present but empty), ".mp4" → "mp4".
std::optional<std::string> extension_of(std::string_view file_name);
// The name without its last dot and what follows: "a.b.mp4" → "a.b", "notes" → "notes", ".mp4" → "".
std::string stem_of(std::string_view file_name);
// Unicode simple lower-case mapping of every character: "MP4" → "mp4", "MÖV" → "möv".
std::string lower_case(std::string_view text);

// MIME type of a lower-cased extension: mp4 video/mp4, mov video/quicktime, avi video/x-msvideo,
// mkv video/x-matroska, webm video/webm, anything else application/octet-stream.
std::string mime_type_for(std::string_view lower_extension);
bool is_supported_extension(std::string_view lower_extension);

// What the file system said about the source path, gathered in the order validation checks it.
struct SourceFacts {
    enum class Kind { Missing, NotRegular, Regular };
    Kind kind = Kind::Missing;
    std::optional<std::uint64_t> size;  // none: the metadata could not be read
};

// Validation of a source, first failing check reported:
//   INVALID_PATH "Could not determine the file name." (final_component is none or empty),
//   FILE_NOT_FOUND "The selected file does not exist.", NOT_A_FILE "The selected path is not a file.",
//   READ_FAILED "Could not read file metadata.", EMPTY_FILE "The file is empty.",
//   FILE_TOO_LARGE "File exceeds the maximum allowed size of {limit} bytes." (size == limit passes),
//   UNSUPPORTED_FORMAT "Unsupported format \".{ext}\". Allowed: MP4, MOV, AVI, MKV, WEBM."
//     ("\".\"" when the name has no extension).
// `fileSizeBytes` is 0 until the size is known; `extension` is set when valid and for
// UNSUPPORTED_FORMAT; `mimeType` only when valid.
VideoValidationResult decide_validation(std::string_view source_path, const SourceFacts& facts,
                                        std::uint64_t max_file_size_bytes);

// The stored-name parts of a validated file name. The stem: letters and digits of any script,
// space, "-" and "_" kept, every other character "_", then spaces trimmed from both ends and the
// rest turned into "_", "video" when nothing is left (or the name is not valid UTF-8):
//   "My Video (final).mov" → "My_Video__final_", "   .mp4" → "video", "日本 語.mp4" → "日本_語".
std::string stored_stem(std::string_view file_name);
// The extension exactly as written, "mp4" when there is none: "Clip.MP4" → "MP4".
std::string stored_extension(std::string_view file_name);
// Candidate n for the stored name: n = 0 → "stem.ext", n ≥ 1 → "stem_n.ext".
std::string stored_name_candidate(std::string_view stem, std::string_view extension, std::uint32_t n);

// The hash of a fast (unhashed) copy: "fast-<size>-<fileName>".
std::string fast_file_hash(std::uint64_t size, std::string_view file_name);

// bytesProcessed / totalBytes × 100, and 0 when totalBytes is 0.
double progress_percent(std::uint64_t bytes_processed, std::uint64_t total_bytes);

// Event payloads, keys in their fixed order.
struct ImportEventIds {
    std::string jobId;
    std::string projectId;
    std::string fileName;
};
// "video-import-progress": jobId, projectId, fileName, bytesProcessed, totalBytes, phase, progressPercent.
json::Json import_progress_payload(const ImportEventIds& ids, std::uint64_t bytes_processed, std::uint64_t total_bytes,
                                   std::string_view phase);
// "video-import-complete": jobId, projectId, video.
json::Json import_complete_payload(const ImportEventIds& ids, const ImportedVideo& video);
// "video-import-error": jobId, projectId, fileName, code, message.
json::Json import_error_payload(const ImportEventIds& ids, std::string_view code, std::string_view message);
// "video-processor-error": jobId, projectId, videoId, code, message, attempt.
json::Json processor_error_payload(std::string_view job_id, std::string_view project_id, std::string_view video_id,
                                   std::string_view code, std::string_view message, std::uint32_t attempt);

// The record of a freshly imported video: processing fields empty, status "pending", retries 0,
// relativePath "Original/<storedFileName>".
struct NewVideoFacts {
    std::string id;
    std::string originalFileName;
    std::string storedFileName;
    std::string absolutePath;
    std::string fileHash;
    std::uint64_t fileSizeBytes = 0;
    std::string mimeType;
    std::string extension;
    std::optional<double> durationSeconds;
    std::string importedAt;
};
ImportedVideo new_imported_video(NewVideoFacts facts);

}  // namespace vantora
