#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"

namespace vantora {

// The caption languages. Any other value is neither translated nor romanised.
inline constexpr std::string_view kCaptionLanguageIds[] = {"english", "urdu", "hindi", "roman-urdu", "roman-hindi"};

// The two web requests of the language step. Kept as callables so the step itself stays pure;
// `translation_requests(client)` (translation_client.hpp) binds them to the HTTPS client.
// Both are called on the caller's thread and may block for up to the client's time-out.
struct TranslationRequests {
    std::function<Result<std::string>(std::string_view text, std::string_view target_code)> translate;
    std::function<Result<std::string>(std::string_view text, std::string_view source_code)> romanize;
};

// What the language step will do for a list of lines.
struct CaptionLanguagePlan {
    std::optional<std::string> translate_to;   // target code, when a translation is needed
    std::optional<std::string> romanize_from;  // source code for "roman-urdu" / "roman-hindi"
    bool operator==(const CaptionLanguagePlan&) const = default;
};

// "english" translates to "en" when any line holds Arabic-script or Devanagari characters;
// "urdu"/"roman-urdu" to "ur" when any line lacks an Arabic-script character; "hindi"/"roman-hindi"
// to "hi" when any line lacks a Devanagari character; other values do nothing. Empty input: nothing.
CaptionLanguagePlan plan_caption_language(const std::vector<CaptionLine>& lines, std::string_view caption_language);

// Translates and/or romanises the lines as planned, then drops every line that fails
// is_real_speech. Never fails: a failed translation keeps the line's text, a failed romanisation
// uses the local transliteration tables. Several lines go out as one request joined by "\n";
// a failed batch is reported on standard error ("[translate] batch failed: …") and, like a batch
// answered with the wrong number of lines, retried line by line.
std::vector<CaptionLine> apply_caption_language(std::vector<CaptionLine> lines, std::string_view caption_language,
                                                const TranslationRequests& requests);

}  // namespace vantora
