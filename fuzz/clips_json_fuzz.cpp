// clips.json: the strict reader never fails other than by its error text, and what it reads
// writes back to an equal record.
#include "fuzz_support.hpp"
#include "json/clips_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantora::fuzz::check_round_trip<vantora::ClipDetectionCatalog>(vantora::fuzz::as_text(data, size));
    return 0;
}
