/*
 * Turns a source path or upload name, plus facts the caller gathered from the file system, into a
 * validation result, and derives the parts of the stored file name, the event payloads and the
 * record of a new video. Validation runs final_component to get the name, then checks kind, size
 * and the lower-cased extension against kVideoTypes, the same table that maps an extension to its
 * MIME type. Stored names come from stored_stem and stored_extension and are numbered by
 * stored_name_candidate. Nothing here reads or writes files.
 */
#include "services/import/video_import_rules.hpp"

#include <utf8proc.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "core/unicode_text.hpp"

namespace vantora {

namespace {

struct ExtensionType {
    std::string_view extension;
    std::string_view mime;
};
// Entries are lower-case, so callers must lower-case an extension before looking it up. A row
// added here is both accepted and mapped, but the UNSUPPORTED_FORMAT message in decide_validation
// lists the formats as fixed text.
constexpr ExtensionType kVideoTypes[] = {
    {"mp4", "video/mp4"},         {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"},
    {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
};

// Where the platform separator is '/' this tests the same character twice; on Windows a backslash
// also separates.
bool is_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// Leaves valid false and extension and mimeType empty; callers set extension afterwards where they
// need it.
VideoValidationResult failure(std::string file_name, std::uint64_t size, std::string code, std::string message) {
    VideoValidationResult r;
    r.fileName = std::move(file_name);
    r.fileSizeBytes = size;
    r.errorCode = std::move(code);
    r.errorMessage = std::move(message);
    return r;
}

}  // namespace

json::Json to_json(const VideoValidationResult& r) {
    json::Json j = json::Json::object();
    j["valid"] = r.valid;
    j["fileName"] = r.fileName;
    j["fileSizeBytes"] = r.fileSizeBytes;
    j["extension"] = r.extension;
    j["mimeType"] = r.mimeType;
    j["errorCode"] = json::nullable(r.errorCode);
    j["errorMessage"] = json::nullable(r.errorMessage);
    return j;
}

// Each pass takes the text up to the next separator; empty parts (from "//" or a trailing
// separator) and "." are skipped, so `last` ends as the last real component: "/v/clips/" gives "",
// "v", "clips", "" and returns "clips".
std::optional<std::string> final_component(std::string_view path) {
    // Checked first because a NUL would make the system read a shorter path than the one validated
    // here.
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view last;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const auto part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") last = part;
        // After the final part this moves past the end, which ends the loop.
        pos = end + 1;
    }
    // ".." is refused only as the final component: "/v/../x.mp4" still yields "x.mp4". The UTF-8
    // check covers only the chosen component.
    if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::nullopt;
    return std::string(last);
}

std::string event_file_name(std::string_view source_path) { return final_component(source_path).value_or("video"); }

// rfind takes the last dot, so "clip." returns an empty extension that is present, not none.
std::optional<std::string> extension_of(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(file_name.substr(dot + 1));
}

std::string stem_of(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    return std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
}

std::string lower_case(std::string_view text) {
    std::string out;
    // Reserves the input's byte length only as a guess; lower-casing can change how many bytes a
    // character takes.
    out.reserve(text.size());
    for (const char32_t cp : text::code_points(text)) {
        text::append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

std::string mime_type_for(std::string_view lower_extension) {
    for (const auto& type : kVideoTypes) {
        if (type.extension == lower_extension) return std::string(type.mime);
    }
    return "application/octet-stream";
}

bool is_supported_extension(std::string_view lower_extension) {
    for (const auto& type : kVideoTypes) {
        if (type.extension == lower_extension) return true;
    }
    return false;
}

// Checks run in a fixed order and the first failure is returned, so fileSizeBytes stays 0 until
// the size is known and checked.
VideoValidationResult decide_validation(std::string_view source_path, const SourceFacts& facts,
                                        std::uint64_t max_file_size_bytes) {
    const auto name = final_component(source_path);
    if (!name || name->empty()) return failure("", 0, "INVALID_PATH", "Could not determine the file name.");
    switch (facts.kind) {
        case SourceFacts::Kind::Missing:
            return failure(*name, 0, "FILE_NOT_FOUND", "The selected file does not exist.");
        case SourceFacts::Kind::NotRegular:
            return failure(*name, 0, "NOT_A_FILE", "The selected path is not a file.");
        case SourceFacts::Kind::Regular:
            break;
    }
    if (!facts.size) return failure(*name, 0, "READ_FAILED", "Could not read file metadata.");
    const std::uint64_t size = *facts.size;
    if (size == 0) return failure(*name, 0, "EMPTY_FILE", "The file is empty.");
    // A size equal to the limit passes.
    if (size > max_file_size_bytes) {
        return failure(*name, size, "FILE_TOO_LARGE",
                       fmt::format("File exceeds the maximum allowed size of {} bytes.", max_file_size_bytes));
    }
    // A name without a dot gives "", so the message reads "Unsupported format \".\"".
    const std::string extension = lower_case(extension_of(*name).value_or(""));
    if (!is_supported_extension(extension)) {
        auto r = failure(*name, size, "UNSUPPORTED_FORMAT",
                         fmt::format("Unsupported format \".{}\". Allowed: MP4, MOV, AVI, MKV, WEBM.", extension));
        r.extension = extension;
        return r;
    }
    VideoValidationResult r;
    r.valid = true;
    r.fileName = *name;
    r.fileSizeBytes = size;
    r.extension = extension;
    r.mimeType = mime_type_for(extension);
    return r;
}

// Spaces are trimmed before the rest become "_", so edge spaces vanish: "My Video (final)" becomes
// "My Video _final_", trimmed, then "My_Video__final_".
std::string stored_stem(std::string_view file_name) {
    const std::string stem = stem_of(file_name);
    if (stem.empty() || !is_valid_utf8(stem)) return "video";
    std::string kept;
    kept.reserve(stem.size());
    for (const char32_t cp : text::code_points(stem)) {
        if (cp == U' ' || cp == U'-' || cp == U'_' || text::is_alphanumeric(cp)) {
            text::append_utf8(kept, cp);
        } else {
            kept.push_back('_');
        }
    }
    std::string out(text::trim(kept));
    for (char& c : out) {
        if (c == ' ') c = '_';
    }
    return out.empty() ? "video" : out;
}

// Not lower-cased, so the stored name keeps the case the user wrote.
std::string stored_extension(std::string_view file_name) { return extension_of(file_name).value_or("mp4"); }

// place() tries n = 0, 1, 2 and so on until a name is free: "clip.mp4", "clip_1.mp4",
// "clip_2.mp4".
std::string stored_name_candidate(std::string_view stem, std::string_view extension, std::uint32_t n) {
    if (n == 0) return fmt::format("{}.{}", stem, extension);
    return fmt::format("{}_{}.{}", stem, n, extension);
}

// Built from size and name only, so two fast copies of different content with equal size and name
// get equal hashes and the duplicate check in the import treats the second as a duplicate.
std::string fast_file_hash(std::uint64_t size, std::string_view file_name) {
    return fmt::format("fast-{}-{}", size, file_name);
}

// Both operands become double before dividing, so 1 of 3 bytes gives 33.33…, not 0.
double progress_percent(std::uint64_t bytes_processed, std::uint64_t total_bytes) {
    if (total_bytes == 0) return 0.0;
    return static_cast<double>(bytes_processed) / static_cast<double>(total_bytes) * 100.0;
}

json::Json import_progress_payload(const ImportEventIds& ids, std::uint64_t bytes_processed, std::uint64_t total_bytes,
                                   std::string_view phase) {
    json::Json j = json::Json::object();
    j["jobId"] = ids.jobId;
    j["projectId"] = ids.projectId;
    j["fileName"] = ids.fileName;
    j["bytesProcessed"] = bytes_processed;
    j["totalBytes"] = total_bytes;
    j["phase"] = phase;
    j["progressPercent"] = progress_percent(bytes_processed, total_bytes);
    return j;
}

json::Json import_complete_payload(const ImportEventIds& ids, const ImportedVideo& video) {
    json::Json j = json::Json::object();
    j["jobId"] = ids.jobId;
    j["projectId"] = ids.projectId;
    j["video"] = to_json(video);
    return j;
}

json::Json import_error_payload(const ImportEventIds& ids, std::string_view code, std::string_view message) {
    json::Json j = json::Json::object();
    j["jobId"] = ids.jobId;
    j["projectId"] = ids.projectId;
    j["fileName"] = ids.fileName;
    j["code"] = code;
    j["message"] = message;
    return j;
}

// job_id may be empty; the missing-FFmpeg report in the import service passes "".
json::Json processor_error_payload(std::string_view job_id, std::string_view project_id, std::string_view video_id,
                                   std::string_view code, std::string_view message, std::uint32_t attempt) {
    json::Json j = json::Json::object();
    j["jobId"] = job_id;
    j["projectId"] = project_id;
    j["videoId"] = video_id;
    j["code"] = code;
    j["message"] = message;
    j["attempt"] = attempt;
    return j;
}

ImportedVideo new_imported_video(NewVideoFacts facts) {
    ImportedVideo v;
    v.id = std::move(facts.id);
    v.originalFileName = std::move(facts.originalFileName);
    // relativePath is built from storedFileName before the next line moves that string out of
    // facts.
    v.relativePath = "Original/" + facts.storedFileName;
    v.storedFileName = std::move(facts.storedFileName);
    v.absolutePath = std::move(facts.absolutePath);
    v.fileHash = std::move(facts.fileHash);
    v.fileSizeBytes = facts.fileSizeBytes;
    v.mimeType = std::move(facts.mimeType);
    v.extension = std::move(facts.extension);
    v.durationSeconds = facts.durationSeconds;
    v.importedAt = std::move(facts.importedAt);
    // Every new record starts pending with no retries, whatever facts hold.
    v.processingStatus = "pending";
    v.retryCount = 0;
    return v;
}

}  // namespace vantora
