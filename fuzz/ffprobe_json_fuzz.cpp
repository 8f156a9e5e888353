// FFprobe's JSON report: read, turned into the stored metadata, and that metadata must be a
// record project.json can hold and read back.
#include "fuzz_support.hpp"
#include "json/project_records.hpp"
#include "services/processing/media_probe_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    auto report = FfprobeOutput::parse(fuzz::as_text(data, size));
    if (!report) return 0;
    const auto metadata = metadata_from_probe(*report);
    const std::string written = json::write_pretty(to_json(metadata));
    auto again = json::read_record<VideoTechnicalMetadata>(written);
    fuzz::expect(again.has_value(), "probed metadata reads back from its stored form", written);
    fuzz::expect(json::write_pretty(to_json(*again)) == written, "probed metadata writes back the same", written);
    return 0;
}
