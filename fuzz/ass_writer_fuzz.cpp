// Caption and overlay subtitle files from any caption text, times, style and position: always
// the header and sound Dialogue lines (no text turned into tags or line breaks).
#include <fuzzer/FuzzedDataProvider.h>

#include "ass_check.hpp"
#include "fuzz_support.hpp"
#include "services/captions/ass_writer.hpp"

namespace {

// The styles end with "unknown", a name outside the others, and the languages with an empty name,
// so the writer also meets those.
constexpr const char* kStyles[] = {"bold-center", "capcut-box",  "tiktok-yellow", "neon-glow",     "subtitle-bar",
                                   "word-pop",    "outline-pop", "karaoke",       "minimal-bottom", "unknown"};
constexpr const char* kLanguages[] = {"english", "hindi", "urdu", "roman-urdu", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    FuzzedDataProvider in(data, size);
    const std::string style = in.PickValueInArray(kStyles);
    const std::string language = in.PickValueInArray(kLanguages);
    const auto frame = ass_frame_for_aspect(in.PickValueInArray({"9:16", "16:9", "1:1"}));
    std::optional<CaptionPosition> position;
    // Half the inputs have no position. The coordinates and scale are any doubles the provider
    // yields, huge and negative ones included.
    if (in.ConsumeBool()) position = CaptionPosition{in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()};
    const double scale = in.ConsumeFloatingPoint<double>();
    // Up to eight captions, with start and end times in no set order and any text up to 48 bytes.
    std::vector<CaptionLine> captions(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& c : captions) {
        c.startSec = in.ConsumeFloatingPoint<double>();
        c.endSec = in.ConsumeFloatingPoint<double>();
        c.text = in.ConsumeRandomLengthString(48);
    }
    // Whatever bytes remain become the overlay's text.
    const std::string overlay = in.ConsumeRemainingBytesAsString();

    const auto file = build_ass_captions(captions, style, language, frame.width, frame.height, position, scale);
    const auto problem = fuzz::ass_file_problem(file);
    fuzz::expect(problem.empty(), "caption file events are sound", problem);

    // The overlay runs to the first caption's end, or to 1 s when there are no captions.
    const auto overlay_file = build_overlay_ass(overlay, captions.empty() ? 1.0 : captions.front().endSec);
    const auto overlay_problem = fuzz::ass_file_problem(overlay_file);
    fuzz::expect(overlay_problem.empty(), "overlay file events are sound", overlay_problem);
    return 0;
}
