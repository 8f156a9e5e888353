// Caption lines from the recogniser or the editor, however odd their texts and times, planned
// into a short's captions: speech filter, word split, re-timing, grouping into display lines.
#include <cmath>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.hpp"
#include "services/captions/caption_text.hpp"
#include "services/shorts/short_captions.hpp"

namespace {
constexpr const char* kStyles[] = {"bold-center", "word-pop", "karaoke", "subtitle-bar", "capcut-box", "x"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    FuzzedDataProvider in(data, size);
    const std::string style = in.PickValueInArray(kStyles);
    const bool plain_times = in.ConsumeBool();
    std::vector<CaptionLine> lines(in.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (auto& l : lines) {
        // Either times as a transcript has them or anything a hand-edited file can hold.
        l.startSec = plain_times ? in.ConsumeFloatingPointInRange<double>(0, 3600) : in.ConsumeFloatingPoint<double>();
        l.endSec = plain_times ? in.ConsumeFloatingPointInRange<double>(0, 3600) : in.ConsumeFloatingPoint<double>();
        l.text = in.ConsumeRandomLengthString(40);
        (void)is_real_speech(l.text);
        (void)natural_word_duration(l.text);
    }

    const auto plan = plan_short_captions(lines, style);
    (void)joined_caption_text(plan.lines);
    (void)split_words_evenly(lines);
    const unsigned width = style_line_width(style);
    for (const auto& g : group_lines(normalize_words(lines), width)) {
        std::size_t words = 0;
        bool in_word = false;
        for (char c : g.text) {
            const bool space = c == ' ';
            if (!space && !in_word) ++words;
            in_word = !space;
        }
        fuzz::expect(words <= 3, "a display line holds at most three words", g.text);
    }
    if (plain_times) {
        for (const auto& w : normalize_words(lines)) {
            fuzz::expect(std::isfinite(w.startSec) && std::isfinite(w.endSec) && w.startSec <= w.endSec,
                         "words of plain times have finite, ordered times", w.text);
        }
    }
    return 0;
}
