#include "json/project_records.hpp"

#include <limits>

#include "json/reader.hpp"

namespace vantora {

namespace {

using json::Json;

// A required f64 that the writer may have stored as `null` (non-finite): present, number or null.
void required_f64(json::ObjectReader& r, const char* key, double& out) {
    std::optional<double> value;
    r.required(key, value);
    out = value.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

std::expected<ProjectSettings, std::string> ProjectSettings::from_json(const Json& j) {
    ProjectSettings out;
    json::ObjectReader r(j);
    r.required("autoSave", out.autoSave)
        .required("defaultExportFormat", out.defaultExportFormat)
        .required("notes", out.notes);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ProjectStatistics, std::string> ProjectStatistics::from_json(const Json& j) {
    ProjectStatistics out;
    json::ObjectReader r(j);
    r.required("clipCount", out.clipCount)
        .required("exportCount", out.exportCount)
        .required("audioCount", out.audioCount)
        .required("captionCount", out.captionCount)
        .required("videoCount", out.videoCount)
        .required("totalSizeBytes", out.totalSizeBytes);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<VideoTechnicalMetadata, std::string> VideoTechnicalMetadata::from_json(const Json& j) {
    VideoTechnicalMetadata out;
    json::ObjectReader r(j);
    required_f64(r, "durationSeconds", out.durationSeconds);
    r.required("width", out.width).required("height", out.height);
    required_f64(r, "fps", out.fps);
    r.required("bitrate", out.bitrate)
        .required("videoCodec", out.videoCodec)
        .nullable("audioCodec", out.audioCodec)
        .required("rotation", out.rotation);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ImportedVideo, std::string> ImportedVideo::from_json(const Json& j) {
    ImportedVideo out;
    json::ObjectReader r(j);
    r.required("id", out.id)
        .required("originalFileName", out.originalFileName)
        .required("storedFileName", out.storedFileName)
        .required("relativePath", out.relativePath)
        .required("absolutePath", out.absolutePath)
        .required("fileHash", out.fileHash)
        .required("fileSizeBytes", out.fileSizeBytes)
        .required("mimeType", out.mimeType)
        .required("extension", out.extension)
        .nullable("durationSeconds", out.durationSeconds)
        .required("importedAt", out.importedAt)
        .nullable("technicalMetadata", out.technicalMetadata)
        .nullable("thumbnailPath", out.thumbnailPath)
        .defaulted("thumbnailPaths", out.thumbnailPaths)
        .defaulted("previewPaths", out.previewPaths)
        .nullable("proxyPath", out.proxyPath)
        .nullable("waveformPath", out.waveformPath)
        .defaulted("processingStatus", out.processingStatus)
        .nullable("processedAt", out.processedAt)
        .nullable("processingError", out.processingError)
        .defaulted("retryCount", out.retryCount);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ProjectConfig, std::string> ProjectConfig::from_json(const Json& j) {
    ProjectConfig out;
    json::ObjectReader r(j);
    r.required("id", out.id)
        .required("name", out.name)
        .required("version", out.version)
        .required("path", out.path)
        .required("createdAt", out.createdAt)
        .required("updatedAt", out.updatedAt)
        .required("lastOpenedAt", out.lastOpenedAt)
        .required("favorite", out.favorite)
        .required("settings", out.settings)
        .required("statistics", out.statistics)
        .defaulted("videos", out.videos);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Json to_json(const ProjectSettings& s) {
    Json j = Json::object();
    j["autoSave"] = s.autoSave;
    j["defaultExportFormat"] = s.defaultExportFormat;
    j["notes"] = s.notes;
    return j;
}

Json to_json(const ProjectStatistics& s) {
    Json j = Json::object();
    j["clipCount"] = s.clipCount;
    j["exportCount"] = s.exportCount;
    j["audioCount"] = s.audioCount;
    j["captionCount"] = s.captionCount;
    j["videoCount"] = s.videoCount;
    j["totalSizeBytes"] = s.totalSizeBytes;
    return j;
}

Json to_json(const VideoTechnicalMetadata& m) {
    Json j = Json::object();
    j["durationSeconds"] = m.durationSeconds;
    j["width"] = m.width;
    j["height"] = m.height;
    j["fps"] = m.fps;
    j["bitrate"] = m.bitrate;
    j["videoCodec"] = m.videoCodec;
    j["audioCodec"] = json::nullable(m.audioCodec);
    j["rotation"] = m.rotation;
    return j;
}

Json to_json(const ImportedVideo& v) {
    Json j = Json::object();
    j["id"] = v.id;
    j["originalFileName"] = v.originalFileName;
    j["storedFileName"] = v.storedFileName;
    j["relativePath"] = v.relativePath;
    j["absolutePath"] = v.absolutePath;
    j["fileHash"] = v.fileHash;
    j["fileSizeBytes"] = v.fileSizeBytes;
    j["mimeType"] = v.mimeType;
    j["extension"] = v.extension;
    j["durationSeconds"] = json::nullable(v.durationSeconds);
    j["importedAt"] = v.importedAt;
    j["technicalMetadata"] = v.technicalMetadata ? to_json(*v.technicalMetadata) : Json(nullptr);
    j["thumbnailPath"] = json::nullable(v.thumbnailPath);
    j["thumbnailPaths"] = v.thumbnailPaths;
    j["previewPaths"] = v.previewPaths;
    j["proxyPath"] = json::nullable(v.proxyPath);
    j["waveformPath"] = json::nullable(v.waveformPath);
    j["processingStatus"] = v.processingStatus;
    j["processedAt"] = json::nullable(v.processedAt);
    j["processingError"] = json::nullable(v.processingError);
    j["retryCount"] = v.retryCount;
    return j;
}

Json to_json(const ProjectConfig& p) {
    Json j = Json::object();
    j["id"] = p.id;
    j["name"] = p.name;
    j["version"] = p.version;
    j["path"] = p.path;
    j["createdAt"] = p.createdAt;
    j["updatedAt"] = p.updatedAt;
    j["lastOpenedAt"] = p.lastOpenedAt;
    j["favorite"] = p.favorite;
    j["settings"] = to_json(p.settings);
    j["statistics"] = to_json(p.statistics);
    Json videos = Json::array();
    for (const auto& v : p.videos) videos.push_back(to_json(v));
    j["videos"] = std::move(videos);
    return j;
}

Json to_json(const ProjectSummary& s) {
    Json j = Json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["path"] = s.path;
    j["createdAt"] = s.createdAt;
    j["updatedAt"] = s.updatedAt;
    j["lastOpenedAt"] = s.lastOpenedAt;
    j["favorite"] = s.favorite;
    j["statistics"] = to_json(s.statistics);
    j["posterPath"] = s.posterPath ? Json(*s.posterPath) : Json(nullptr);
    return j;
}

ProjectSummary make_summary(const ProjectConfig& config, std::string folder, ProjectStatistics statistics) {
    return ProjectSummary{config.id,           config.name,         std::move(folder), config.createdAt,
                          config.updatedAt, config.lastOpenedAt, config.favorite,   statistics, std::nullopt};
}

}  // namespace vantora
