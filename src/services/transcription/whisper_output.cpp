/*
 * Turns the whisper.cpp tool's JSON output and progress lines into caption words and progress
 * figures, and supplies the pure rules for probing a video's language. The from_json readers build
 * a WhisperJson from either the `transcription` shape or the `segments` shape.
 * words_from_whisper_output chains whisper_segment_words, which prefers `transcription`, then
 * drop_consecutive_repeats, then normalize_words. parse_whisper_timestamp is shared by segment
 * timing and progress_line_seconds. The probe helpers (language_candidates,
 * language_sample_window, accept_probe_words, script_language_code) are separate pure functions
 * with no shared state.
 */
#include "services/transcription/whisper_output.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "json/reader.hpp"
#include "core/utf8.hpp"
#include "services/captions/caption_text.hpp"
#include "core/unicode_text.hpp"

namespace vantora {

namespace {

// Shortest span a word is given in seconds: a segment timed 2.0–2.0 becomes 2.0–2.08, and one
// timed 3.0–2.5 becomes 3.0–3.08.
constexpr double kMinWordSpan = 0.08;

// The whole text as a finite decimal number ("12", "1.5", "-0.25", "1e2"); none otherwise.
std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1.5s" fails. from_chars accepts "inf" and "nan", which
    // isfinite then rejects, and it does not accept a leading '+' or spaces.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Start and end of one `transcription` element, or none when it carries no usable time.
std::optional<std::pair<double, double>> segment_times(const WhisperSegment& segment) {
    // Timestamp texts win when both parse. If either fails, the millisecond offsets are used (1500
    // → 1.5 s). With neither usable, the segment still gets 0–1 s rather than being dropped.
    if (segment.timestamps) {
        const auto from = parse_whisper_timestamp(segment.timestamps->from);
        const auto to = parse_whisper_timestamp(segment.timestamps->to);
        if (from && to) return std::pair{*from, *to};
        if (segment.offsets) return std::pair{segment.offsets->from / 1000.0, segment.offsets->to / 1000.0};
        return std::pair{0.0, 1.0};
    }
    // Without timestamps only offsets can time the segment, so a segment with neither is skipped
    // by the caller.
    if (!segment.offsets) return std::nullopt;
    return std::pair{segment.offsets->from / 1000.0, segment.offsets->to / 1000.0};
}

std::vector<CaptionLine> transcription_words(const std::vector<WhisperSegment>& segments) {
    std::vector<CaptionLine> words;
    for (const auto& segment : segments) {
        const auto text = text::trim(segment.text);
        // The trimmed text is both the filter input and the stored word, so surrounding spaces
        // never reach the captions.
        if (!is_real_speech(text)) continue;
        const auto times = segment_times(segment);
        if (!times) continue;
        words.push_back({times->first, std::max(times->second, times->first + kMinWordSpan), std::string(text)});
    }
    return words;
}

std::vector<CaptionLine> alternative_words(const std::vector<WhisperSegmentAlt>& segments) {
    std::vector<CaptionLine> words;
    for (const auto& segment : segments) {
        const auto text = text::trim(segment.text);
        if (!is_real_speech(text)) continue;
        // A missing start counts as 0, and a missing end as one second after the start: start 2.0
        // with no end gives 2.0–3.0.
        const double start = segment.start.value_or(0.0);
        const double end = segment.end.value_or(start + 1.0);
        words.push_back({start, std::max(end, start + kMinWordSpan), std::string(text)});
    }
    return words;
}

}  // namespace

std::expected<WhisperOffsets, std::string> WhisperOffsets::from_json(const json::Json& j) {
    WhisperOffsets out;
    json::ObjectReader r(j);
    r.required("from", out.from).required("to", out.to);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<WhisperTimestamps, std::string> WhisperTimestamps::from_json(const json::Json& j) {
    WhisperTimestamps out;
    json::ObjectReader r(j);
    r.required("from", out.from).required("to", out.to);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<WhisperSegment, std::string> WhisperSegment::from_json(const json::Json& j) {
    WhisperSegment out;
    json::ObjectReader r(j);
    // Only text is required. offsets and timestamps fill the optionals, and segment_times handles
    // either or both being empty.
    r.required("text", out.text).nullable("offsets", out.offsets).nullable("timestamps", out.timestamps);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<WhisperSegmentAlt, std::string> WhisperSegmentAlt::from_json(const json::Json& j) {
    WhisperSegmentAlt out;
    json::ObjectReader r(j);
    r.required("text", out.text).nullable("start", out.start).nullable("end", out.end);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

namespace {

// A list that may be absent or null (both read as empty).
template <typename T>
bool read_optional_list(const json::Json& object, const char* key, std::vector<T>& out, std::string& error) {
    // An absent or null key leaves `out` empty and succeeds. Any other value goes through
    // read_value, which fills `error` on failure.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    return json::read_value(*it, out, key, error);
}

}  // namespace

std::expected<WhisperJson, std::string> WhisperJson::from_json(const json::Json& j) {
    // Checked first so that find is only used on an object.
    if (!j.is_object()) return std::unexpected("invalid type: expected an object");
    WhisperJson out;
    std::string error;
    // Short-circuits: `segments` is not read once `transcription` fails, so `error` holds the
    // first failure.
    if (!read_optional_list(j, "transcription", out.transcription, error) ||
        !read_optional_list(j, "segments", out.segments, error)) {
        return std::unexpected(error);
    }
    return out;
}

unsigned whisper_thread_count(unsigned logical_processors) {
    // Replacing 0 before subtracting keeps logical − 1 from wrapping around. With 1 processor, 1 −
    // 1 = 0 is lifted to 2.
    const unsigned logical = logical_processors == 0 ? 4 : logical_processors;
    return std::min(std::max(logical - 1, 2u), 8u);
}

std::vector<std::string> whisper_arguments(const std::filesystem::path& model, const std::filesystem::path& wav,
                                           const std::filesystem::path& output_prefix, std::string_view language_code,
                                           bool suppress_non_speech, unsigned threads) {
    std::vector<std::string> args = {"-m",  model.string(), "-f",  wav.string(), "-oj",  "-of",
                                     output_prefix.string(), "-l", std::string(language_code),
                                     "-ml", "1",            "-sow", "-t",        std::to_string(threads),
                                     "-bs", "1"};
    if (suppress_non_speech) args.emplace_back("-sns");
    return args;
}

std::optional<double> parse_whisper_timestamp(std::string_view raw) {
    const auto text = text::trim(raw);
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        // Splits on every colon. Only exactly three parts are read as h:m:s, so "1:30" falls
        // through to parse_decimal and yields none.
        const auto colon = text.find(':', begin);
        parts.push_back(text.substr(begin, colon == std::string_view::npos ? std::string_view::npos : colon - begin));
        if (colon == std::string_view::npos) break;
        begin = colon + 1;
    }
    if (parts.size() == 3) {
        std::string seconds(parts[2]);
        // Only the seconds part may use a comma: "00:01:02,500" gives 0·3600 + 1·60 + 2.5 = 62.5.
        std::ranges::replace(seconds, ',', '.');
        const auto h = parse_decimal(parts[0]);
        const auto m = parse_decimal(parts[1]);
        const auto s = parse_decimal(seconds);
        if (!h || !m || !s) return std::nullopt;
        const double total = *h * 3600 + *m * 60 + *s;
        // Finite parts can still sum to infinity (a huge hour value), so the total is checked
        // again.
        if (!std::isfinite(total)) return std::nullopt;
        return total;
    }
    return parse_decimal(text);
}

std::optional<double> progress_line_seconds(std::string_view line) {
    constexpr std::string_view kArrow = "--> ";
    const auto arrow = line.find(kArrow);
    if (arrow == std::string_view::npos) return std::nullopt;
    auto rest = line.substr(arrow + kArrow.size());
    // When no ']' follows, find gives npos and substr keeps the rest of the line. Only the first
    // "--> " counts, so the segment's end time drives progress.
    rest = rest.substr(0, rest.find(']'));
    std::string stamp(rest);
    std::ranges::replace(stamp, ',', '.');
    return parse_whisper_timestamp(stamp);
}

double transcription_fraction(double seconds, double chunk_start, double video_duration) {
    // Written as !(d > 0) so a NaN duration also gives 0. Example: 30 s heard into a chunk
    // starting at 60 s of a 180 s video gives 0.5.
    if (!(video_duration > 0) || !std::isfinite(video_duration)) return 0.0;
    const double f = (seconds + chunk_start) / video_duration;
    // NaN can still arise from NaN seconds or chunk_start, and clamp would pass NaN through, so it
    // is caught here.
    if (std::isnan(f)) return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

std::string listening_message(double fraction) {
    return fmt::format("Listening to speech… {:.0f}% (shorts appear as they finish)", fraction * 100.0);
}

double listening_percent(double fraction, std::uint32_t finished_shorts, std::uint32_t total_clips) {
    const double finished_share = total_clips == 0 ? 0.0 : static_cast<double>(finished_shorts) / total_clips;
    // Results run from 4 (nothing done) to 98. Example: 3 of 6 shorts finished, fraction 0.8:
    // (0.25 + 0.4)·94 + 4 = 65.1.
    return (finished_share * 0.5 + fraction * 0.5) * 94.0 + 4.0;
}

Result<WhisperJson> parse_whisper_json(std::string_view text) {
    // Lossy decoding comes before the strict parse, so a cut multi-byte character cannot fail the
    // whole file.
    auto parsed = json::parse_strict(decode_utf8_lossy(text));
    if (!parsed) return fail(AppError::plain("PARSE_FAILED", parsed.error()));
    auto output = WhisperJson::from_json(*parsed);
    if (!output) return fail(AppError::plain("PARSE_FAILED", output.error()));
    return std::move(*output);
}

std::vector<CaptionLine> whisper_segment_words(const WhisperJson& output) {
    // Falls back to `segments` also when `transcription` exists but all of its entries were
    // filtered out.
    auto words = transcription_words(output.transcription);
    if (!words.empty()) return words;
    return alternative_words(output.segments);
}

std::vector<CaptionLine> drop_consecutive_repeats(const std::vector<CaptionLine>& words) {
    std::vector<CaptionLine> kept;
    std::string last;
    for (const auto& word : words) {
        const auto text = text::trim(word.text);
        if (!is_real_speech(text)) continue;
        std::string lower = text::ascii_lower(text);
        // Compares only with the last kept word, so A, B, A keeps all three. `last` changes only
        // when a word is kept.
        if (!kept.empty() && lower == last) continue;
        kept.push_back({word.startSec, word.endSec, std::string(text)});
        last = std::move(lower);
    }
    return kept;
}

Result<std::vector<CaptionLine>> words_from_whisper_output(std::string_view json_text) {
    auto output = parse_whisper_json(json_text);
    if (!output) return fail(std::move(output.error()));
    // Repeats are dropped before normalize_words re-times, so the re-timing sees only the
    // surviving words.
    return normalize_words(drop_consecutive_repeats(whisper_segment_words(*output)));
}

std::vector<CaptionLine> words_within(const std::vector<CaptionLine>& words, double length) {
    std::vector<CaptionLine> kept;
    for (const auto& word : words) {
        // Written as !(start < length) so a NaN start is dropped too.
        if (!(word.startSec < length)) continue;
        kept.push_back({word.startSec, std::min(word.endSec, length), word.text});
    }
    return kept;
}

std::vector<std::string> language_candidates(std::string_view caption_language) {
    if (caption_language == "urdu" || caption_language == "roman-urdu") return {"ur", "hi", "auto", "en"};
    if (caption_language == "hindi" || caption_language == "roman-hindi") return {"hi", "auto", "en"};
    if (caption_language == "english") return {"auto", "en", "hi"};
    return {"auto", "hi", "en"};
}

AudioWindow language_sample_window(double duration) {
    const double d = std::isfinite(duration) ? duration : 0.0;
    // The window starts 22 s before the middle, and its length is the duration capped at 45 s, at
    // least 1 s. 240 → 98 + 45; 20 → start max(−12, 0) = 0, length 20; a non-finite or 0 duration
    // → 0 + 1.
    return {std::max(0.5 * d - 22.0, 0.0), std::min(std::max(d, 1.0), 45.0)};
}

bool accept_probe_words(const std::vector<CaptionLine>& words) {
    const std::size_t n = words.size();
    if (n == 0) return false;
    if (n <= 5) return true;
    std::map<std::string, std::size_t> counts;
    std::size_t most = 0;
    // `most` tracks the highest count seen so far as each ASCII-lower-cased word is tallied.
    for (const auto& word : words) most = std::max(most, ++counts[text::ascii_lower(word.text)]);
    const std::size_t distinct = counts.size();
    // Integer percent: 5 of 9 gives 55 and passes, 7 of 10 gives 70 and fails. With 8 or more
    // words, 3 or fewer distinct words fail even when no word dominates: 8 words split 4/4 give 50
    // % but only 2 distinct.
    return 100 * most / n < 56 && (n < 8 || distinct > 3);
}

std::string script_language_code(const std::vector<CaptionLine>& words) {
    std::size_t devanagari = 0;
    std::size_t arabic = 0;
    for (const auto& word : words) {
        for (char32_t cp : text::code_points(word.text)) {
            if (cp >= 0x0900 && cp <= 0x097F) ++devanagari;
            if ((cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F)) ++arabic;
        }
    }
    // Only the listed ranges count; Latin letters add to neither, so plain English text gives
    // "en".
    const std::string hindi_or_english = devanagari > 5 ? "hi" : "en";
    if (arabic < 6) return hindi_or_english;
    // Example: 10 Arabic-script and 3 Devanagari → "ur"; 10 Arabic and 12 Devanagari → "hi"; 4
    // Arabic and no Devanagari → "en".
    return devanagari < arabic ? "ur" : hindi_or_english;
}

}  // namespace vantora
