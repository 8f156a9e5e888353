#include "json/shorts_records.hpp"

#include "json/reader.hpp"

namespace vantora {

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

}  // namespace vantora
