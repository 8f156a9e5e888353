/*
 * Turns a window's caption lines into the lines stored on a short and the lines its subtitle file
 * shows, and joins line texts into one string.
 */
#include "services/shorts/short_captions.hpp"

#include "services/captions/caption_text.hpp"

namespace vantora {

ShortCaptionPlan plan_short_captions(const std::vector<CaptionLine>& window_lines, std::string_view caption_style) {
    const bool word_pop = caption_style == "word-pop";
    auto words = normalize_words(window_lines);
    ShortCaptionPlan plan;
    plan.lines = word_pop ? std::move(words) : group_lines(words, style_line_width(caption_style));
    plan.subtitle_lines = word_pop ? split_words_evenly(plan.lines) : plan.lines;
    return plan;
}

std::string joined_caption_text(const std::vector<CaptionLine>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // A space is added only once something has been written, e.g. "Hello" and "world" give
        // "Hello world".
        if (!text.empty()) text += ' ';
        text += line.text;
    }
    return text;
}

}  // namespace vantora
