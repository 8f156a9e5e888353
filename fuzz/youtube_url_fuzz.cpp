// The address check: an accepted address always yields an 11-character id of the characters
// video ids use, and the canonical address built from it.
#include "fuzz_support.hpp"
#include "services/youtube/youtube_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    const auto check = youtube::check_url(fuzz::as_text(data, size));
    if (!check.valid) {
        fuzz::expect(check.error_message.has_value() && !check.video_id && !check.normalized_url,
                     "a refused address has only a message");
        return 0;
    }
    fuzz::expect(check.video_id && check.normalized_url && !check.error_message, "an accepted address has id and address");
    const auto& id = *check.video_id;
    fuzz::expect(id.size() == 11, "the id has 11 characters", id);
    for (char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        fuzz::expect(allowed, "the id uses only letters, digits, - and _", id);
    }
    fuzz::expect(*check.normalized_url == "https://www.youtube.com/watch?v=" + id, "the canonical address");
    return 0;
}
