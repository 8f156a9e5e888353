// whisper-cli's JSON file and its "-->" progress lines. What comes out must be caption words:
// one word each, not ending before they start, and inside the heard audio once cut to it.
#include <cmath>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.hpp"
#include "services/transcription/whisper_output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    FuzzedDataProvider in(data, size);
    const double heard = in.ConsumeFloatingPointInRange<double>(0, 7200);
    const std::string text = in.ConsumeRemainingBytesAsString();

    for (auto line : fuzz::lines_of(text)) {
        if (auto seconds = progress_line_seconds(line)) {
            fuzz::expect(std::isfinite(*seconds), "progress times are finite", line);
        }
    }

    auto words = words_from_whisper_output(text);
    if (!words) return 0;
    // The speech filter applies to whole segments: "I" inside "I think so" is a word of real speech.
    for (const auto& w : *words) {
        fuzz::expect(!w.text.empty() && w.text.find(' ') == std::string::npos, "one word per entry", w.text);
        fuzz::expect(!(w.endSec < w.startSec), "a word does not end before it starts", w.text);
    }
    for (const auto& w : words_within(*words, heard)) {
        fuzz::expect(w.startSec < heard && w.endSec <= heard, "words cut to the heard audio stay inside it", w.text);
    }
    return 0;
}
