/*
 * Turns a project video's speech into timed words. It locates FFmpeg, FFprobe, whisper-cli and a
 * model, cuts audio windows to WAV with FFmpeg, and runs whisper on each window. It then shifts
 * the word times from chunk-relative to video-relative and passes them through the caption
 * language step. Every process runs with env.cancel, so one flag stops the whole chain. A WAV must
 * be fully extracted before whisper reads it, and it is deleted once whisper has run. The cache
 * functions name, read and atomically write a video's finished transcript as a JSON array, under a
 * key built from the caption language and the video's identity.
 */
#include "services/transcription/transcription_service.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "json/json.hpp"
#include "platform/process.hpp"
#include "services/import/file_hash_service.hpp"
#include "platform/file_store.hpp"
#include "services/captions/translation_client.hpp"
#include "core/unicode_text.hpp"
#include "services/transcription/whisper_output.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// The search accepts any existing entry, even a dangling link or a folder. The verify step then
// requires a regular file, so such an entry ends in the "binary not found at <path>" error instead
// of the search going on to later candidates.
Result<fs::path> locate_tool(const ToolSearchRoots& tools, std::string_view name) {
    auto found = find_tool_executable(name, tools);
    if (!found) return fail(std::move(found.error()));
    if (auto ok = verify_tool_executable(*found, name); !ok) return fail(std::move(ok.error()));
    return *found;
}

// Keeps cache keys to file-name characters, so a key cannot name a path outside `dir`. For
// example, "en_ab12" passes, "../x" fails on its leading ".", and "a/b" fails at "/".
bool is_valid_cache_key(std::string_view key) {
    if (key.empty() || key.front() == '.') return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Chunk number used in file names: the start rounded to whole seconds (never negative).
unsigned long long chunk_number(double chunk_start) {
    // Rounds to the nearest whole second: 29.6 gives 30, 12.4 gives 12, and negative, zero or NaN
    // starts give 0.
    if (!std::isfinite(chunk_start) || chunk_start <= 0) return 0;
    return static_cast<unsigned long long>(std::llround(chunk_start));
}

}  // namespace

TranscriptionEnv TranscriptionEnv::from_tools(const ToolSearchRoots& tools) {
    // `cancel` stays null here; the caller sets it on its copy when a job should be able to stop
    // the tools.
    return {tools, WhisperSearchRoots::from_tools(tools), translation_requests(TranslationClient{})};
}

std::vector<std::string> extract_audio_arguments(const fs::path& video, double start_sec, double duration_sec,
                                                 const fs::path& wav) {
    // -ss is placed before -i, so FFmpeg seeks the input before decoding. -y overwrites a leftover
    // WAV instead of prompting. The times are formatted with three decimals, so 12.5 becomes
    // "12.500".
    return {"-hide_banner", "-y",  "-ss",       fmt::format("{:.3f}", start_sec),
            "-i",           video.string(), "-t", fmt::format("{:.3f}", duration_sec),
            "-vn",          "-acodec", "pcm_s16le", "-ar",
            "16000",        "-ac",  "1",         wav.string()};
}

Result<void> extract_audio(const TranscriptionEnv& env, const fs::path& video, double start_sec, double duration_sec,
                           const fs::path& wav) {
    auto ffmpeg = locate_tool(env.tools, "ffmpeg");
    if (!ffmpeg) return fail(std::move(ffmpeg.error()));
    // The 256 KiB limit bounds how much of FFmpeg's output is kept in memory, and the cancel flag
    // lets the job end FFmpeg mid-run.
    auto run = platform::run_process({.program = *ffmpeg,
                                      .args = extract_audio_arguments(video, start_sec, duration_sec, wav),
                                      .cancel = env.cancel,
                                      .capture_limit = 256 * 1024});
    // There are two failure cases: the process could not be run at all, which carries its reason,
    // or it ran and reported failure.
    if (!run) return fail(AppError::plain("FFMPEG_FAILED", "Extract audio failed: " + run.error()));
    if (!run->success()) return fail(AppError::plain("FFMPEG_FAILED", "Could not extract audio for captions."));
    return {};
}

Result<double> query_video_duration(const fs::path& ffprobe, const fs::path& video) {
    auto run = platform::run_process({.program = ffprobe,
                                      .args = {"-v", "error", "-show_entries", "format=duration", "-of",
                                               "default=noprint_wrappers=1:nokey=1", video.string()},
                                      .capture_limit = 64 * 1024});
    if (!run) return fail(AppError::plain("FFPROBE_FAILED", "Failed to run ffprobe: " + run.error()));
    if (!run->success()) return fail(AppError::plain("FFPROBE_FAILED", "ffprobe could not read video duration."));
    // The trim drops the trailing newline. from_chars must then consume the whole text:
    // "123.456\n" gives 123.456, while "N/A", "12s" or "inf" (rejected by isfinite) give
    // FFPROBE_PARSE_FAILED.
    const auto text = text::trim(run->out);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return fail(AppError::plain("FFPROBE_PARSE_FAILED", "Invalid duration from ffprobe"));
    }
    return value;
}

std::string detect_spoken_language(const TranscriptionEnv& env, std::string_view caption_language,
                                   const fs::path& video, const fs::path& temp_dir) {
    const auto candidates = language_candidates(caption_language);
    // Depends on language_candidates returning at least one code. This first code is the answer
    // for every failure below.
    const std::string& first = candidates.front();
    auto tool = locate_whisper_tool(env.whisper);
    auto model = locate_whisper_model(env.whisper, caption_language);
    if (!tool || !model) return first;

    auto ffprobe = locate_tool(env.tools, "ffprobe");
    if (!ffprobe) return first;
    auto duration = query_video_duration(*ffprobe, video);
    if (!duration) return first;
    // The sample window is derived from the full duration, so the probe hears a part of the video
    // rather than always its opening seconds.
    const auto window = language_sample_window(*duration);
    std::error_code ec;
    fs::create_directories(temp_dir, ec);
    const fs::path sample = temp_dir / "transcribe_sample.wav";
    if (!extract_audio(env, video, window.start, window.length, sample)) {
        // A failed or cancelled extraction leaves part of a file.
        fs::remove(sample, ec);
        return first;
    }

    // Candidates are heard one at a time, each writing to its own whisper_sample_<code> output, so
    // runs do not overwrite each other. No progress is reported for the probe.
    for (const auto& code : candidates) {
        auto words = run_whisper(*tool, *model, sample, temp_dir / ("whisper_sample_" + code), code, code == "auto",
                                 nullptr, env.cancel);
        // A failed run, an empty result or words that accept_probe_words rejects all move on to
        // the next candidate.
        if (!words || words->empty() || !accept_probe_words(*words)) continue;
        return code == "auto" ? script_language_code(*words) : code;
    }
    return first;
}

Result<std::vector<CaptionLine>> transcribe_chunk(const TranscriptionEnv& env, const fs::path& video,
                                                  const fs::path& temp_dir, double chunk_start, double chunk_length,
                                                  std::string_view language_code, std::string_view caption_language,
                                                  const WhisperProgress* progress) {
    std::error_code ec;
    // The folder must exist before FFmpeg writes the WAV into it; unlike detection, a failure here
    // is an error.
    fs::create_directories(temp_dir, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create temp folder", ec));
    auto tool = locate_whisper_tool(env.whisper);
    if (!tool) return fail(std::move(tool.error()));
    auto model = locate_whisper_model(env.whisper, caption_language);
    if (!model) return fail(std::move(model.error()));

    // Chunks starting at 60.0 s and 60.4 s both get n = "60", so they use the same WAV and output
    // names.
    const std::string n = std::to_string(chunk_number(chunk_start));
    const fs::path wav = temp_dir / ("transcribe_chunk_" + n + ".wav");
    auto extracted = extract_audio(env, video, chunk_start, chunk_length, wav);
    if (!extracted) {
        fs::remove(wav, ec);
        return fail(std::move(extracted.error()));
    }

    // The caller's progress is copied, so only the copy's chunk_start changes. `live` stays null
    // when no progress was given.
    std::optional<WhisperProgress> chunk_progress;
    if (progress) {
        chunk_progress = *progress;
        chunk_progress->chunk_start = chunk_start;
    }
    const WhisperProgress* live = chunk_progress ? &*chunk_progress : nullptr;
    const std::string code(language_code);
    auto words = run_whisper(*tool, *model, wav, temp_dir / ("whisper_chunk_" + n + "_" + code), code, code == "auto",
                             live, env.cancel);
    // The cancel check comes first, so a cancelled run never starts a second whisper process.
    const bool cancelled = env.cancel != nullptr && env.cancel->load();
    // For example, with code "ur" the run may hear nothing. The chunk is then run again with
    // "auto" into whisper_chunk_60_auto, and that result replaces the first one even when it is an
    // error.
    if ((!words || words->empty()) && code != "auto" && !cancelled) {
        words = run_whisper(*tool, *model, wav, temp_dir / ("whisper_chunk_" + n + "_auto"), "auto", true, live,
                            env.cancel);
    }
    // The WAV is removed before the error check, so it is gone on both paths.
    fs::remove(wav, ec);
    if (!words) return fail(std::move(words.error()));

    // words_within keeps words inside [0, chunk_length]. Adding chunk_start then makes the times
    // video-relative: a word at 2.5 s in a chunk starting at 60 s becomes 62.5 s.
    auto heard = words_within(*words, chunk_length);
    for (auto& word : heard) {
        word.startSec += chunk_start;
        word.endSec += chunk_start;
    }
    return apply_caption_language(std::move(heard), caption_language, env.translation);
}

std::string transcript_cache_key(const ImportedVideo& video, std::string_view caption_language) {
    std::string language;
    for (char c : caption_language) {
        // For example, "pt-BR" is kept as is, "zh hans" becomes "zh_hans", and "." becomes "_".
        // Because of this, the key never starts with "." and passes is_valid_cache_key.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        language.push_back(keep ? c : '_');
    }
    if (language.empty()) language = "_";
    // The newlines separate the fields, so id "a1" with hash "b" cannot collide with id "a" and
    // hash "1b". The key ends with the first 16 hex digits of the digest.
    const std::string identity = fmt::format("{}\n{}\n{}", video.id, video.fileHash, video.fileSizeBytes);
    return language + "_" + sha256_hex(identity).substr(0, 16);
}

fs::path transcript_cache_path(const fs::path& dir, std::string_view key) {
    return dir / ("transcript_v4_" + std::string(key) + ".json");
}

Result<std::optional<std::vector<CaptionLine>>> load_transcript_cache(const fs::path& dir, std::string_view key) {
    if (!is_valid_cache_key(key)) return fail(AppError::plain("PARSE_FAILED", "Invalid cache key"));
    const fs::path path = transcript_cache_path(dir, key);
    auto text = read_text_file(path);
    if (!text) {
        // A missing file is a cache miss, not an error. Any other read error, such as a permission
        // problem, becomes READ_FAILED.
        if (text.error() == std::errc::no_such_file_or_directory) return std::nullopt;
        return fail(AppError::os("READ_FAILED", "Read cache", text.error()));
    }
    auto parsed = json::parse_strict(*text);
    if (!parsed) return fail(AppError::plain("PARSE_FAILED", parsed.error()));
    if (!parsed->is_array()) return fail(AppError::plain("PARSE_FAILED", "invalid type: expected an array"));
    std::vector<CaptionLine> lines;
    lines.reserve(parsed->size());
    // One malformed element fails the whole load, so callers never get a partly read transcript.
    for (const auto& element : *parsed) {
        auto line = json::read_fields<CaptionLine>(element);
        if (!line) return fail(AppError::plain("PARSE_FAILED", line.error()));
        lines.push_back(std::move(*line));
    }
    return lines;
}

std::optional<std::vector<CaptionLine>> read_transcript_cache(const fs::path& dir, std::string_view key) {
    auto loaded = load_transcript_cache(dir, key);
    // Any failure, including a bad key or a corrupt file, looks the same as a missing cache, so
    // the caller simply transcribes again.
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
}

Result<void> write_transcript_cache(const fs::path& dir, std::string_view key, const std::vector<CaptionLine>& lines) {
    if (!is_valid_cache_key(key)) return fail(AppError::plain("WRITE_FAILED", "Invalid cache key"));
    json::Json array = json::Json::array();
    for (const auto& line : lines) array.push_back(to_json(line));
    std::error_code ec;
    // If the folder cannot be made, the failure shows up as the write's error below.
    fs::create_directories(dir, ec);
    if (auto written = write_file_atomic(transcript_cache_path(dir, key), json::write_pretty(array)); !written) {
        return fail(AppError::os("WRITE_FAILED", "Write cache", written.error()));
    }
    return {};
}

}  // namespace vantora
