/*
 * Connects clip-detection records to JSON by passing each one to the generic field helpers. Those
 * helpers use each type's fields() list both to write keys and to read them strictly.
 */
#include "json/clips_records.hpp"

#include "json/reader.hpp"

namespace vantora {

json::Json to_json(const ClipDetectionResult& result) { return json::write_fields(result); }

json::Json to_json(const ClipDetectionCatalog& catalog) { return json::write_fields(catalog); }

std::expected<ClipDetectionResult, std::string> clip_detection_result_from_json(const json::Json& j) {
    return json::read_fields<ClipDetectionResult>(j);
}

std::expected<ClipDetectionCatalog, std::string> clip_detection_catalog_from_json(const json::Json& j) {
    return json::read_fields<ClipDetectionCatalog>(j);
}

}  // namespace vantora
