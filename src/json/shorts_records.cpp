#include "json/shorts_records.hpp"

#include <limits>

#include "json/reader.hpp"
#include "json/record_fields.hpp"

namespace vantora {

namespace {

// A required number that the writer may have stored as null (non-finite).
void required_f64(json::ObjectReader& r, const char* key, double& out) {
    std::optional<double> value;
    r.required(key, value);
    out = value.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

std::expected<CaptionLine, std::string> CaptionLine::from_json(const json::Json& j) {
    CaptionLine out;
    json::ObjectReader r(j);
    r.required("startSec", out.startSec).required("endSec", out.endSec).required("text", out.text);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ShortsConfig, std::string> ShortsConfig::from_json(const json::Json& j) {
    ShortsConfig out;
    json::ObjectReader r(j);
    r.required("aspectRatio", out.aspectRatio)
        .required("backgroundMode", out.backgroundMode)
        .required("backgroundColor", out.backgroundColor)
        .nullable("backgroundImagePath", out.backgroundImagePath)
        .required("clipDurationSec", out.clipDurationSec)
        .required("captionStyle", out.captionStyle)
        .defaulted("maxClips", out.maxClips)
        .defaulted("autoCaptions", out.autoCaptions)
        .defaulted("videoFit", out.videoFit)
        .defaulted("captionLanguage", out.captionLanguage)
        .nullable("captionPosX", out.captionPosX)
        .nullable("captionPosY", out.captionPosY);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<GeneratedShort, std::string> GeneratedShort::from_json(const json::Json& j) {
    GeneratedShort out;
    json::ObjectReader r(j);
    r.required("id", out.id)
        .defaulted("videoId", out.videoId)
        .required("clipIndex", out.clipIndex)
        .required("fileName", out.fileName)
        .required("relativePath", out.relativePath)
        .required("absolutePath", out.absolutePath)
        .nullable("thumbnailPath", out.thumbnailPath);
    required_f64(r, "startSec", out.startSec);
    required_f64(r, "endSec", out.endSec);
    required_f64(r, "durationSec", out.durationSec);
    required_f64(r, "hotScore", out.hotScore);
    r.required("overlayText", out.overlayText)
        .required("captionStyle", out.captionStyle)
        .defaulted("baseAbsolutePath", out.baseAbsolutePath)
        .defaulted("captions", out.captions)
        .nullable("renderConfig", out.renderConfig)
        .nullable("cropPath", out.cropPath);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ShortsCatalog, std::string> ShortsCatalog::from_json(const json::Json& j) {
    ShortsCatalog out;
    json::ObjectReader r(j);
    r.required("version", out.version).defaulted("updatedAt", out.updatedAt).required("entries", out.entries);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::optional<CaptionPosition> caption_position(const ShortsConfig& config) {
    if (!config.captionPosX || !config.captionPosY) return std::nullopt;
    return CaptionPosition{*config.captionPosX, *config.captionPosY};
}

json::Json to_json(const CaptionLine& line) {
    json::Json j;
    j["startSec"] = line.startSec;
    j["endSec"] = line.endSec;
    j["text"] = line.text;
    return j;
}

json::Json to_json(const ShortsConfig& config) {
    json::Json j;
    j["aspectRatio"] = config.aspectRatio;
    j["backgroundMode"] = config.backgroundMode;
    j["backgroundColor"] = config.backgroundColor;
    j["backgroundImagePath"] = json::nullable(config.backgroundImagePath);
    j["clipDurationSec"] = config.clipDurationSec;
    j["captionStyle"] = config.captionStyle;
    j["maxClips"] = config.maxClips;
    j["autoCaptions"] = config.autoCaptions;
    j["videoFit"] = config.videoFit;
    j["captionLanguage"] = config.captionLanguage;
    j["captionPosX"] = json::nullable(config.captionPosX);
    j["captionPosY"] = json::nullable(config.captionPosY);
    return j;
}

json::Json to_json(const GeneratedShort& short_video) {
    json::Json j;
    j["id"] = short_video.id;
    j["videoId"] = short_video.videoId;
    j["clipIndex"] = short_video.clipIndex;
    j["fileName"] = short_video.fileName;
    j["relativePath"] = short_video.relativePath;
    j["absolutePath"] = short_video.absolutePath;
    j["thumbnailPath"] = json::nullable(short_video.thumbnailPath);
    j["startSec"] = short_video.startSec;
    j["endSec"] = short_video.endSec;
    j["durationSec"] = short_video.durationSec;
    j["hotScore"] = short_video.hotScore;
    j["overlayText"] = short_video.overlayText;
    j["captionStyle"] = short_video.captionStyle;
    j["baseAbsolutePath"] = short_video.baseAbsolutePath;
    json::Json captions = json::Json::array();
    for (const auto& line : short_video.captions) captions.push_back(to_json(line));
    j["captions"] = std::move(captions);
    j["renderConfig"] = short_video.renderConfig ? to_json(*short_video.renderConfig) : json::Json(nullptr);
    if (short_video.cropPath) j["cropPath"] = json::write_fields(*short_video.cropPath);
    return j;
}

json::Json to_json(const ShortsCatalog& catalog) {
    json::Json j;
    j["version"] = catalog.version;
    j["updatedAt"] = catalog.updatedAt;
    json::Json entries = json::Json::array();
    for (const auto& entry : catalog.entries) entries.push_back(to_json(entry));
    j["entries"] = std::move(entries);
    return j;
}

}  // namespace vantora
