#pragma once
// The records of <project>/AI/exports.json. Every key is required on read; unknown keys are
// ignored; keys are written in the order of each fields() list.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/record_fields.hpp"

namespace vantora {

// One suggested clip rendered to a file in the project's Export folder.
struct ExportedClip {
    std::string id;      // fresh UUID v4 per rendering
    std::string clipId;  // the suggested clip it was cut from
    std::string videoId;
    std::string fileName;
    std::string relativePath;  // "Export/" + fileName
    std::string absolutePath;
    double startSec = 0;
    double endSec = 0;
    double durationSec = 0;  // endSec − startSec, at least 0.1
    std::uint32_t targetDurationSec = 0;
    double aiScore = 0;
    std::string exportedAt;  // RFC 3339 UTC

    static constexpr auto fields() {
        using C = ExportedClip;
        return std::tuple{json::field("id", &C::id),
                          json::field("clipId", &C::clipId),
                          json::field("videoId", &C::videoId),
                          json::field("fileName", &C::fileName),
                          json::field("relativePath", &C::relativePath),
                          json::field("absolutePath", &C::absolutePath),
                          json::field("startSec", &C::startSec),
                          json::field("endSec", &C::endSec),
                          json::field("durationSec", &C::durationSec),
                          json::field("targetDurationSec", &C::targetDurationSec),
                          json::field("aiScore", &C::aiScore),
                          json::field("exportedAt", &C::exportedAt)};
    }
    bool operator==(const ExportedClip&) const = default;
};

// The whole file: at most one entry per clipId.
struct ClipExportCatalog {
    std::uint32_t version = 1;  // 1 for a new file, otherwise kept as read
    std::string updatedAt;
    std::vector<ExportedClip> entries;

    static constexpr auto fields() {
        using C = ClipExportCatalog;
        return std::tuple{json::field("version", &C::version), json::field("updatedAt", &C::updatedAt),
                          json::field("entries", &C::entries)};
    }
    bool operator==(const ClipExportCatalog&) const = default;
};

// Keys in the stored order.
inline json::Json to_json(const ExportedClip& clip) { return json::write_fields(clip); }
inline json::Json to_json(const ClipExportCatalog& catalog) { return json::write_fields(catalog); }

}  // namespace vantora
