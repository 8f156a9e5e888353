#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/record_fields.hpp"

namespace vantora {

// One caption shown from startSec to endSec, seconds relative to the start of the short.
struct CaptionLine {
    double startSec = 0;
    double endSec = 0;
    std::string text;

    static constexpr auto fields() {
        return std::tuple{json::field("startSec", &CaptionLine::startSec), json::field("endSec", &CaptionLine::endSec),
                          json::field("text", &CaptionLine::text)};
    }
    bool operator==(const CaptionLine&) const = default;
};

// Settings of one generation run; a default-constructed value is the default configuration
// used wherever a short carries no stored renderConfig.
struct ShortsConfig {
    std::string aspectRatio = "9:16";
    std::string backgroundMode = "blur";
    std::string backgroundColor = "#0f0f14";
    std::optional<std::string> backgroundImagePath;
    std::uint32_t clipDurationSec = 30;
    std::string captionStyle = "bold-center";
    // 0 means no bound; the record default is 12, not 0.
    std::uint32_t maxClips = 12;
    bool autoCaptions = true;
    // "fill", "fit", "cover" or "track" (the crop follows the main face); anything else renders
    // as "fill", which is also what a build without "track" makes of it.
    std::string videoFit = "fill";
    std::string captionLanguage = "english";
    std::optional<double> captionPosX;
    std::optional<double> captionPosY;

    static constexpr auto fields() {
        using C = ShortsConfig;
        return std::tuple{json::field("aspectRatio", &C::aspectRatio),
                          json::field("backgroundMode", &C::backgroundMode),
                          json::field("backgroundColor", &C::backgroundColor),
                          json::nullable_field("backgroundImagePath", &C::backgroundImagePath),
                          json::field("clipDurationSec", &C::clipDurationSec),
                          json::field("captionStyle", &C::captionStyle),
                          json::defaulted_field("maxClips", &C::maxClips),
                          json::defaulted_field("autoCaptions", &C::autoCaptions),
                          json::defaulted_field("videoFit", &C::videoFit),
                          json::defaulted_field("captionLanguage", &C::captionLanguage),
                          json::nullable_field("captionPosX", &C::captionPosX),
                          json::nullable_field("captionPosY", &C::captionPosY)};
    }
    bool operator==(const ShortsConfig&) const = default;
};

// Caption centre as percentages of the frame (0–100 expected, callers clamp where they place it).
struct CaptionPosition {
    double posX = 0;
    double posY = 0;
    bool operator==(const CaptionPosition&) const = default;
};

// A position exists only when both coordinates are set: captionPosX 55.5 with captionPosY null is none.
std::optional<CaptionPosition> caption_position(const ShortsConfig& config);

// One point of a face-tracked crop: `t` seconds into the short the crop window's top-left corner
// is at (x, y) in source pixels. Between points the window moves in a straight line; two points
// at the same time are a cut.
struct CropPoint {
    double t = 0;
    double x = 0;
    double y = 0;

    static constexpr auto fields() {
        return std::tuple{json::field("t", &CropPoint::t), json::field("x", &CropPoint::x),
                          json::field("y", &CropPoint::y)};
    }
    bool operator==(const CropPoint&) const = default;
};

// The window a "track" short shows of its source over time: cropWidth × cropHeight (the output's
// aspect) out of sourceWidth × sourceHeight, placed by `points` (sorted by time; before the
// first point the first applies, after the last the last).
struct CropPath {
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t cropWidth = 0;
    std::int32_t cropHeight = 0;
    std::vector<CropPoint> points;

    static constexpr auto fields() {
        using P = CropPath;
        return std::tuple{json::field("sourceWidth", &P::sourceWidth), json::field("sourceHeight", &P::sourceHeight),
                          json::field("cropWidth", &P::cropWidth), json::field("cropHeight", &P::cropHeight),
                          json::field("points", &P::points)};
    }
    bool operator==(const CropPath&) const = default;
};

// One rendered short. Times are seconds in the source video; non-finite numbers are stored as
// null and read back as NaN.
struct GeneratedShort {
    std::string id;       // UUID v4 for generated shorts, the file stem for rebuilt ones
    std::string videoId;  // empty when not known (rebuilt from the Export folder)
    std::uint32_t clipIndex = 0;
    std::string fileName;
    std::string relativePath;  // "Export/" + fileName
    std::string absolutePath;
    std::optional<std::string> thumbnailPath;  // always none for shorts
    double startSec = 0;
    double endSec = 0;
    double durationSec = 0;
    double hotScore = 0;
    std::string overlayText;
    std::string captionStyle;
    std::string baseAbsolutePath;  // the render without overlay text; empty when not known
    std::vector<CaptionLine> captions;
    std::optional<ShortsConfig> renderConfig;
    // Where a "track" short's crop window goes, kept so re-renders reuse it. Written only when
    // present: readers that do not know the key ignore it.
    std::optional<CropPath> cropPath;

    static constexpr auto fields() {
        using S = GeneratedShort;
        return std::tuple{json::field("id", &S::id),
                          json::defaulted_field("videoId", &S::videoId),
                          json::field("clipIndex", &S::clipIndex),
                          json::field("fileName", &S::fileName),
                          json::field("relativePath", &S::relativePath),
                          json::field("absolutePath", &S::absolutePath),
                          json::nullable_field("thumbnailPath", &S::thumbnailPath),
                          json::number_or_nan_field("startSec", &S::startSec),
                          json::number_or_nan_field("endSec", &S::endSec),
                          json::number_or_nan_field("durationSec", &S::durationSec),
                          json::number_or_nan_field("hotScore", &S::hotScore),
                          json::field("overlayText", &S::overlayText),
                          json::field("captionStyle", &S::captionStyle),
                          json::defaulted_field("baseAbsolutePath", &S::baseAbsolutePath),
                          json::defaulted_field("captions", &S::captions),
                          json::nullable_field("renderConfig", &S::renderConfig),
                          json::omittable_field("cropPath", &S::cropPath)};
    }
    bool operator==(const GeneratedShort&) const = default;
};

// The content of <project>/AI/shorts.json: the shorts of every video of the project.
struct ShortsCatalog {
    std::uint32_t version = 1;  // always written as 1; required on read, never examined
    std::string updatedAt;
    std::vector<GeneratedShort> entries;

    static constexpr auto fields() {
        using C = ShortsCatalog;
        return std::tuple{json::field("version", &C::version), json::defaulted_field("updatedAt", &C::updatedAt),
                          json::field("entries", &C::entries)};
    }
};

// Keys in the stored order; absent optionals are written as null (cropPath alone is left out).
inline json::Json to_json(const CaptionLine& line) { return json::write_fields(line); }
inline json::Json to_json(const ShortsConfig& config) { return json::write_fields(config); }
inline json::Json to_json(const GeneratedShort& short_video) { return json::write_fields(short_video); }
inline json::Json to_json(const ShortsCatalog& catalog) { return json::write_fields(catalog); }

}  // namespace vantora
