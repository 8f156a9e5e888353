/*
 * Brings caption lines into the requested caption language. plan_caption_language checks which
 * scripts are present to decide whether to translate and whether to romanise.
 * apply_caption_language runs translation first, then romanisation of the translated text, then
 * drops lines that are not real speech. Both network steps try one batched request for several
 * lines, then fall back to per-line requests or to local transliteration.
 */
#include "services/captions/caption_language.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "services/captions/caption_text.hpp"
#include "services/captions/transliteration.hpp"
#include "core/unicode_text.hpp"

namespace vantora {

namespace {

// Code points of the Unicode Arabic, Arabic Supplement and Arabic Presentation Forms-A and -B
// blocks.
bool is_arabic_script(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_devanagari(char32_t c) { return c >= 0x0900 && c <= 0x097F; }

bool contains(std::string_view s, bool (*test)(char32_t)) {
    return std::ranges::any_of(text::code_points(s), test);
}

// True as soon as one line has no matching code point; an empty line counts as lacking.
bool any_line_lacks(const std::vector<CaptionLine>& lines, bool (*test)(char32_t)) {
    return std::ranges::any_of(lines, [&](const CaptionLine& l) { return !contains(l.text, test); });
}

std::string join_texts(const std::vector<CaptionLine>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i].text;
    }
    return joined;
}

// The pieces of a batch answer when it holds exactly `expected` lines, each trimmed.
std::optional<std::vector<std::string>> split_answer(std::string_view answer, std::size_t expected) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (true) {
        const auto nl = answer.find('\n', pos);
        pieces.emplace_back(text::trim(answer.substr(pos, nl == std::string_view::npos ? answer.npos : nl - pos)));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    if (pieces.size() != expected) return std::nullopt;
    return pieces;
}

// A blank answer leaves the original text in place.
void take_translation(CaptionLine& line, std::string_view translated) {
    const auto trimmed = text::trim(translated);
    if (!trimmed.empty()) line.text = std::string(trimmed);
}

void translate_lines(std::vector<CaptionLine>& lines, const std::string& target, const TranslationRequests& requests) {
    // A one-line list skips the batch and goes straight to the per-line loop.
    if (lines.size() > 1) {
        auto batch = requests.translate(join_texts(lines), target);
        if (batch) {
            // A batch with the wrong line count falls through to the per-line loop without a log
            // message; a failed per-line request silently keeps the text.
            if (auto pieces = split_answer(*batch, lines.size())) {
                for (std::size_t i = 0; i < lines.size(); ++i) take_translation(lines[i], (*pieces)[i]);
                return;
            }
        } else {
            fmt::print(stderr, "[translate] batch failed: {}\n", batch.error().message);
            std::fflush(stderr);
        }
    }
    for (auto& line : lines) {
        if (auto one = requests.translate(line.text, target)) take_translation(line, *one);
    }
}

// A romanised line: the service's text when non-empty, else the local tables.
void take_romanization(CaptionLine& line, std::string_view romanized, const std::string& source) {
    const auto trimmed = text::trim(romanized);
    line.text = trimmed.empty() ? transliterate_local(line.text, source) : std::string(trimmed);
}

void romanize_lines(std::vector<CaptionLine>& lines, const std::string& source, const TranslationRequests& requests) {
    // Unlike translation, a failed or miscounted romanisation batch is not retried per line; every
    // line goes to the local tables instead.
    if (lines.size() > 1) {
        if (auto batch = requests.romanize(join_texts(lines), source)) {
            if (auto pieces = split_answer(*batch, lines.size())) {
                for (std::size_t i = 0; i < lines.size(); ++i) take_romanization(lines[i], (*pieces)[i], source);
                return;
            }
        }
    } else if (auto one = requests.romanize(lines.front().text, source)) {
        take_romanization(lines.front(), *one, source);
        return;
    }
    for (auto& line : lines) line.text = transliterate_local(line.text, source);
}

}  // namespace

CaptionLanguagePlan plan_caption_language(const std::vector<CaptionLine>& lines, std::string_view language) {
    CaptionLanguagePlan plan;
    if (lines.empty()) return plan;
    if (language == "english") {
        const bool foreign = std::ranges::any_of(lines, [](const CaptionLine& l) {
            return contains(l.text, is_arabic_script) || contains(l.text, is_devanagari);
        });
        if (foreign) plan.translate_to = "en";
    } else if (language == "urdu" || language == "roman-urdu") {
        // Translation is asked for when any line lacks the target script, and then every line is
        // sent, including lines already in that script.
        if (any_line_lacks(lines, is_arabic_script)) plan.translate_to = "ur";
        if (language == "roman-urdu") plan.romanize_from = "ur";
    } else if (language == "hindi" || language == "roman-hindi") {
        if (any_line_lacks(lines, is_devanagari)) plan.translate_to = "hi";
        if (language == "roman-hindi") plan.romanize_from = "hi";
    }
    return plan;
}

std::vector<CaptionLine> apply_caption_language(std::vector<CaptionLine> lines, std::string_view language,
                                                const TranslationRequests& requests) {
    if (lines.empty()) return lines;
    const auto plan = plan_caption_language(lines, language);
    // Romanisation runs after translation so it reads text already in the source script it
    // romanises from.
    if (plan.translate_to) translate_lines(lines, *plan.translate_to, requests);
    if (plan.romanize_from) romanize_lines(lines, *plan.romanize_from, requests);
    // Filtering comes last, so lines that became empty or non-speech through translation are
    // removed too.
    std::erase_if(lines, [](const CaptionLine& l) { return !is_real_speech(l.text); });
    return lines;
}

}  // namespace vantora
