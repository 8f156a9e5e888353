/*
 * Describes the records of project.json and the project listing. Each struct's fields() tuple
 * drives both read_fields and write_fields, so the tuple order is the stored key order.
 * ProjectConfig nests settings, statistics and a list of ImportedVideo, and each video may nest
 * VideoTechnicalMetadata. ProjectSummary is built from a config by make_summary.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/record_fields.hpp"

namespace vantora {

// The records of project.json. Each fields() list holds the stored keys in the stored order: the
// writer puts absent optionals as `null`, the reader applies the stored defaults.

struct ProjectSettings {
    // All three keys are listed as required, so these defaults apply only to records built in
    // code, not to a file missing the key.
    bool autoSave = true;
    std::string defaultExportFormat = "mp4";
    std::string notes;

    // A missing key inside settings reaches the caller qualified by its parent, for example
    // "missing field `settings.autoSave`".
    static constexpr auto fields() {
        using S = ProjectSettings;
        return std::tuple{json::field("autoSave", &S::autoSave),
                          json::field("defaultExportFormat", &S::defaultExportFormat),
                          json::field("notes", &S::notes)};
    }
    bool operator==(const ProjectSettings&) const = default;
};

// Every counter is required. A negative value, or a value above 4294967295 for the 32-bit ones,
// fails with "expected a non-negative integer".
struct ProjectStatistics {
    std::uint32_t clipCount = 0;
    std::uint32_t exportCount = 0;
    std::uint32_t audioCount = 0;
    std::uint32_t captionCount = 0;
    std::uint32_t videoCount = 0;
    // Read as a 64-bit unsigned value, so any non-negative total up to 2^64−1 is accepted.
    std::uint64_t totalSizeBytes = 0;

    static constexpr auto fields() {
        using S = ProjectStatistics;
        return std::tuple{json::field("clipCount", &S::clipCount),
                          json::field("exportCount", &S::exportCount),
                          json::field("audioCount", &S::audioCount),
                          json::field("captionCount", &S::captionCount),
                          json::field("videoCount", &S::videoCount),
                          json::field("totalSizeBytes", &S::totalSizeBytes)};
    }
    bool operator==(const ProjectStatistics&) const = default;
};

struct VideoTechnicalMetadata {
    // A non-finite duration or frame rate is stored as `null` and reads back as NaN, so a record
    // written once can always be read again.
    double durationSeconds = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 0;
    std::uint64_t bitrate = 0;
    std::string videoCodec;
    // Written as null when empty. A null or missing key also reads back as empty.
    std::optional<std::string> audioCodec;
    // Signed, so negative stored rotations read back; values outside the int32 range fail.
    std::int32_t rotation = 0;

    static constexpr auto fields() {
        using M = VideoTechnicalMetadata;
        return std::tuple{json::number_or_nan_field("durationSeconds", &M::durationSeconds),
                          json::field("width", &M::width),
                          json::field("height", &M::height),
                          json::number_or_nan_field("fps", &M::fps),
                          json::field("bitrate", &M::bitrate),
                          json::field("videoCodec", &M::videoCodec),
                          json::nullable_field("audioCodec", &M::audioCodec),
                          json::field("rotation", &M::rotation)};
    }
};

// One imported video file. Only id through extension and importedAt are required; every other key
// may be missing, so lists read back empty, optionals as empty and retryCount as 0.
struct ImportedVideo {
    std::string id;
    std::string originalFileName;
    std::string storedFileName;
    std::string relativePath;
    std::string absolutePath;
    std::string fileHash;
    std::uint64_t fileSizeBytes = 0;
    std::string mimeType;
    std::string extension;
    // Unlike technicalMetadata.durationSeconds, a null here reads as an empty optional, not as
    // NaN.
    std::optional<double> durationSeconds;
    std::string importedAt;
    // When present, this must be a full object. Inside the videos list an error reads like
    // "missing field `videos[0].technicalMetadata.width`".
    std::optional<VideoTechnicalMetadata> technicalMetadata;
    std::optional<std::string> thumbnailPath;
    std::vector<std::string> thumbnailPaths;
    std::vector<std::string> previewPaths;
    std::optional<std::string> proxyPath;
    std::optional<std::string> waveformPath;
    // Defaulted with no initial value, so an entry without this key reads as an empty string.
    std::string processingStatus;
    std::optional<std::string> processedAt;
    std::optional<std::string> processingError;
    std::uint32_t retryCount = 0;

    static constexpr auto fields() {
        using V = ImportedVideo;
        return std::tuple{json::field("id", &V::id),
                          json::field("originalFileName", &V::originalFileName),
                          json::field("storedFileName", &V::storedFileName),
                          json::field("relativePath", &V::relativePath),
                          json::field("absolutePath", &V::absolutePath),
                          json::field("fileHash", &V::fileHash),
                          json::field("fileSizeBytes", &V::fileSizeBytes),
                          json::field("mimeType", &V::mimeType),
                          json::field("extension", &V::extension),
                          json::nullable_field("durationSeconds", &V::durationSeconds),
                          json::field("importedAt", &V::importedAt),
                          json::nullable_field("technicalMetadata", &V::technicalMetadata),
                          json::nullable_field("thumbnailPath", &V::thumbnailPath),
                          json::defaulted_field("thumbnailPaths", &V::thumbnailPaths),
                          json::defaulted_field("previewPaths", &V::previewPaths),
                          json::nullable_field("proxyPath", &V::proxyPath),
                          json::nullable_field("waveformPath", &V::waveformPath),
                          json::defaulted_field("processingStatus", &V::processingStatus),
                          json::nullable_field("processedAt", &V::processedAt),
                          json::nullable_field("processingError", &V::processingError),
                          json::defaulted_field("retryCount", &V::retryCount)};
    }
};

// The project.json root. Every key but videos is required, so "1.0.0" serves only records built in
// code. A file without videos reads with an empty list.
struct ProjectConfig {
    std::string id;
    std::string name;
    std::string version = "1.0.0";
    std::string path;
    std::string createdAt;
    std::string updatedAt;
    std::string lastOpenedAt;
    bool favorite = false;
    ProjectSettings settings;
    ProjectStatistics statistics;
    // An error in any element is reported with its index, as in `videos[3].fileHash`.
    std::vector<ImportedVideo> videos;

    static constexpr auto fields() {
        using P = ProjectConfig;
        return std::tuple{json::field("id", &P::id),
                          json::field("name", &P::name),
                          json::field("version", &P::version),
                          json::field("path", &P::path),
                          json::field("createdAt", &P::createdAt),
                          json::field("updatedAt", &P::updatedAt),
                          json::field("lastOpenedAt", &P::lastOpenedAt),
                          json::field("favorite", &P::favorite),
                          json::field("settings", &P::settings),
                          json::field("statistics", &P::statistics),
                          json::defaulted_field("videos", &P::videos)};
    }
};

// The list form of a project; built by the listing, never stored.
struct ProjectSummary {
    std::string id;
    std::string name;
    std::string path;
    std::string createdAt;
    std::string updatedAt;
    std::string lastOpenedAt;
    bool favorite = false;
    ProjectStatistics statistics;
    // The poster a screen shows for the project (absolute path of its first video's first
    // thumbnail), so a listing needs no second look at each project; none before processing.
    std::optional<std::string> posterPath;

    // Written only: nothing reads a summary back.
    static constexpr auto fields() {
        using S = ProjectSummary;
        // Keeps the config's key order where the two overlap, leaving out version, settings and
        // videos. posterPath is always written, as null when empty.
        return std::tuple{json::field("id", &S::id),
                          json::field("name", &S::name),
                          json::field("path", &S::path),
                          json::field("createdAt", &S::createdAt),
                          json::field("updatedAt", &S::updatedAt),
                          json::field("lastOpenedAt", &S::lastOpenedAt),
                          json::field("favorite", &S::favorite),
                          json::field("statistics", &S::statistics),
                          json::nullable_field("posterPath", &S::posterPath)};
    }
};

// Each conversion returns the write_fields object, with keys in field-list order.
inline json::Json to_json(const ProjectSettings& s) { return json::write_fields(s); }
inline json::Json to_json(const ProjectStatistics& s) { return json::write_fields(s); }
inline json::Json to_json(const VideoTechnicalMetadata& m) { return json::write_fields(m); }
inline json::Json to_json(const ImportedVideo& v) { return json::write_fields(v); }
inline json::Json to_json(const ProjectConfig& p) { return json::write_fields(p); }
inline json::Json to_json(const ProjectSummary& s) { return json::write_fields(s); }

// The summary of `config` as found in `folder` (its path) with the given statistics.
ProjectSummary make_summary(const ProjectConfig& config, std::string folder, ProjectStatistics statistics);

}  // namespace vantora
