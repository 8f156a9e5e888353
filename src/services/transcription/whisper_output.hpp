#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/shorts_records.hpp"

// Pure pieces of the whisper.cpp command-line tool: the argument list, the "-->" lines it prints
// while it works, the JSON file it writes, and the rules that turn its words into captions and
// pick the spoken language. No file or process access here.
namespace vantora {

// `offsets` of a segment: milliseconds from the start of the audio.
struct WhisperOffsets {
    std::int64_t from = 0;
    std::int64_t to = 0;
    static std::expected<WhisperOffsets, std::string> from_json(const json::Json& j);
};

// `timestamps` of a segment: "00:00:01,500" texts, parsed only when used.
struct WhisperTimestamps {
    std::string from;
    std::string to;
    static std::expected<WhisperTimestamps, std::string> from_json(const json::Json& j);
};

// One element of `transcription` (what whisper-cli -oj writes).
struct WhisperSegment {
    std::string text;
    std::optional<WhisperOffsets> offsets;
    std::optional<WhisperTimestamps> timestamps;
    static std::expected<WhisperSegment, std::string> from_json(const json::Json& j);
};

// One element of `segments` (the other shape: seconds as numbers).
struct WhisperSegmentAlt {
    std::string text;
    std::optional<double> start;
    std::optional<double> end;
    static std::expected<WhisperSegmentAlt, std::string> from_json(const json::Json& j);
};

// The tool's output file; both keys optional (absent or null reads as empty: an empty list and a
// missing one are treated alike), every other key ignored.
struct WhisperJson {
    std::vector<WhisperSegment> transcription;
    std::vector<WhisperSegmentAlt> segments;
    static std::expected<WhisperJson, std::string> from_json(const json::Json& j);
};

// min(max(logical − 1, 2), 8); 0 (unknown) counts as 4 processors: 0 → 3, 1 → 2, 3 → 2, 16 → 8.
unsigned whisper_thread_count(unsigned logical_processors);

// Exactly: -m <model> -f <wav> -oj -of <prefix> -l <code> -ml 1 -sow -t <threads> -bs 1 [-sns].
// The prefix is the output path without ".json".
std::vector<std::string> whisper_arguments(const std::filesystem::path& model, const std::filesystem::path& wav,
                                           const std::filesystem::path& output_prefix, std::string_view language_code,
                                           bool suppress_non_speech, unsigned threads);

// Seconds of "h:m:s,ms" ("00:01:02,500" → 62.5; "." works as well as ",") or of a plain decimal
// number ("1.25"); surrounding whitespace ignored. None for anything else, non-finite values included.
std::optional<double> parse_whisper_timestamp(std::string_view text);

// The end time of a segment line the tool prints while it works:
// "[00:00:01.000 --> 00:00:01.480]   hello" → 1.48. The text after "--> " up to the next "]"
// (or the line end) is parsed; none for lines without "--> " or with an unreadable time.
std::optional<double> progress_line_seconds(std::string_view line);

// Share of the whole video heard so far: clamp((seconds + chunk_start) / video_duration, 0, 1);
// 0 when the duration is not a positive number.
double transcription_fraction(double seconds, double chunk_start, double video_duration);

// The "transcribing" progress event of the generation job, for a fraction f of the video heard:
// message "Listening to speech… 42% (shorts appear as they finish)" (f·100 rounded) and percent
// (finished/total·0.5 + f·0.5)·94 + 4 (total 0 counts as no finished share).
std::string listening_message(double fraction);
double listening_percent(double fraction, std::uint32_t finished_shorts, std::uint32_t total_clips);

// The tool's JSON file read as a WhisperJson. Invalid UTF-8 is replaced first (the tool can cut a
// multi-byte character); other problems are PARSE_FAILED with the parser's or reader's message.
Result<WhisperJson> parse_whisper_json(std::string_view text);

// Words of the output: `transcription` when it yields any, else `segments`; texts trimmed and
// kept only when is_real_speech; every end at least start + 0.08. Not yet de-duplicated or re-timed.
std::vector<CaptionLine> whisper_segment_words(const WhisperJson& output);

// Keeps a word only when its ASCII-lower-cased trimmed text differs from the last kept word's
// (texts failing is_real_speech are dropped too): Hello, hello, HELLO, there → Hello, there.
std::vector<CaptionLine> drop_consecutive_repeats(const std::vector<CaptionLine>& words);

// The whole conversion of one output file: segment words, repeats dropped, re-timed by
// normalize_words. Times are relative to the audio the tool heard.
Result<std::vector<CaptionLine>> words_from_whisper_output(std::string_view json_text);

// Words of a run kept inside the audio the tool heard, `length` seconds: a word starting at or
// after the end is dropped, an end past it is cut to it. The tool places its last time stamp where
// the model says, which can be after the audio ends (4.5 s heard, last word 4.66–5.0: dropped;
// 4.2–4.6: becomes 4.2–4.5); left there, that word would sit in the next chunk's time.
std::vector<CaptionLine> words_within(const std::vector<CaptionLine>& words, double length);

// Language codes to try for a caption language, best first: urdu/roman-urdu → ur, hi, auto, en;
// hindi/roman-hindi → hi, auto, en; english → auto, en, hi; anything else → auto, hi, en.
std::vector<std::string> language_candidates(std::string_view caption_language);

// Audio used to probe the language of a video of `duration` seconds: at most 45 s from the
// middle. 240 s → 98–143 s; 20 s → 0–20 s.
struct AudioWindow {
    double start = 0;
    double length = 0;
    bool operator==(const AudioWindow&) const = default;
};
AudioWindow language_sample_window(double duration);

// Whether a probe run's words look like real speech in that language: 1–5 words pass; more pass
// when the most frequent word (ASCII-lower-cased) is under 56 % (integer percent) and there are
// fewer than 8 words or more than 3 distinct ones. 10 words with 7 "you" fail.
bool accept_probe_words(const std::vector<CaptionLine>& words);

// "ur", "hi" or "en" from the scripts in the words: A = Arabic-script characters
// (U+0600–06FF, U+0750–077F), D = Devanagari (U+0900–097F). A < 6 → "hi" if D > 5 else "en";
// otherwise "ur" if D < A, else "hi" if D > 5 else "en".
std::string script_language_code(const std::vector<CaptionLine>& words);

}  // namespace vantora
