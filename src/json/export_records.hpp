#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/record_fields.hpp"

// The records of <project>/AI/exports.json. Every key is required on read; unknown keys are ignored.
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
    std::string exportedAt;

    static constexpr auto fields() {
        using json::field;
        using C = ExportedClip;
        return std::tuple{field("id", &C::id),
                          field("clipId", &C::clipId),
                          field("videoId", &C::videoId),
                          field("fileName", &C::fileName),
                          field("relativePath", &C::relativePath),
                          field("absolutePath", &C::absolutePath),
                          field("startSec", &C::startSec),
                          field("endSec", &C::endSec),
                          field("durationSec", &C::durationSec),
                          field("targetDurationSec", &C::targetDurationSec),
                          field("aiScore", &C::aiScore),
                          field("exportedAt", &C::exportedAt)};
    }
    static std::expected<ExportedClip, std::string> from_json(const json::Json& j) {
        return json::read_fields<ExportedClip>(j);
    }
    bool operator==(const ExportedClip&) const = default;
};

// The whole file: at most one entry per clipId.
struct ClipExportCatalog {
    std::uint32_t version = 1;  // 1 for a new file, otherwise kept as read
    std::string updatedAt;
    std::vector<ExportedClip> entries;

    static constexpr auto fields() {
        using json::field;
        using C = ClipExportCatalog;
        return std::tuple{field("version", &C::version), field("updatedAt", &C::updatedAt),
                          field("entries", &C::entries)};
    }
    static std::expected<ClipExportCatalog, std::string> from_json(const json::Json& j) {
        return json::read_fields<ClipExportCatalog>(j);
    }
    bool operator==(const ClipExportCatalog&) const = default;
};

inline json::Json to_json(const ExportedClip& clip) { return json::write_fields(clip); }
inline json::Json to_json(const ClipExportCatalog& catalog) { return json::write_fields(catalog); }

}  // namespace vantora
