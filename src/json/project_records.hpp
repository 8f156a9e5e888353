#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace vantora {

// The records of project.json. Member names are the stored keys; each to_json writes the keys in
// the stored order with absent optionals as `null`, each from_json applies the stored defaults.

struct ProjectSettings {
    bool autoSave = true;
    std::string defaultExportFormat = "mp4";
    std::string notes;

    static std::expected<ProjectSettings, std::string> from_json(const json::Json& j);
    bool operator==(const ProjectSettings&) const = default;
};

struct ProjectStatistics {
    std::uint32_t clipCount = 0;
    std::uint32_t exportCount = 0;
    std::uint32_t audioCount = 0;
    std::uint32_t captionCount = 0;
    std::uint32_t videoCount = 0;
    std::uint64_t totalSizeBytes = 0;

    static std::expected<ProjectStatistics, std::string> from_json(const json::Json& j);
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
    std::optional<std::string> audioCodec;
    std::int32_t rotation = 0;

    static std::expected<VideoTechnicalMetadata, std::string> from_json(const json::Json& j);
};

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
    std::optional<double> durationSeconds;
    std::string importedAt;
    std::optional<VideoTechnicalMetadata> technicalMetadata;
    std::optional<std::string> thumbnailPath;
    std::vector<std::string> thumbnailPaths;
    std::vector<std::string> previewPaths;
    std::optional<std::string> proxyPath;
    std::optional<std::string> waveformPath;
    std::string processingStatus;
    std::optional<std::string> processedAt;
    std::optional<std::string> processingError;
    std::uint32_t retryCount = 0;

    static std::expected<ImportedVideo, std::string> from_json(const json::Json& j);
};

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
    std::vector<ImportedVideo> videos;

    static std::expected<ProjectConfig, std::string> from_json(const json::Json& j);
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
};

json::Json to_json(const ProjectSettings& s);
json::Json to_json(const ProjectStatistics& s);
json::Json to_json(const VideoTechnicalMetadata& m);
json::Json to_json(const ImportedVideo& v);
json::Json to_json(const ProjectConfig& p);
json::Json to_json(const ProjectSummary& s);

// The summary of `config` as found in `folder` (its path) with the given statistics.
ProjectSummary make_summary(const ProjectConfig& config, std::string folder, ProjectStatistics statistics);

}  // namespace vantora
