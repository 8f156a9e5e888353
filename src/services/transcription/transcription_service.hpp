#pragma once
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/project_records.hpp"
#include "json/shorts_records.hpp"
#include "services/captions/caption_language.hpp"
#include "services/tools/tool_locator.hpp"
#include "services/transcription/whisper_locator.hpp"
#include "services/transcription/whisper_runner.hpp"

// Speech of a project video as timed single words, chunk by chunk, through whisper.cpp.
// Everything here blocks the calling thread (the generation job's thread) and runs one tool
// process at a time.
namespace vantora {

// What transcription needs from the application. A plain value: copy it into the job.
struct TranscriptionEnv {
    ToolSearchRoots tools;           // FFmpeg and FFprobe
    WhisperSearchRoots whisper;      // whisper-cli and the ggml models
    TranslationRequests translation; // the caption language step's web requests
    // The job's cancel flag: once set, running tools are ended and no new one starts.
    const std::atomic<bool>* cancel = nullptr;

    // The application's tool roots, the user's data folder and the public translation service.
    static TranscriptionEnv from_tools(const ToolSearchRoots& tools);
};

// FFmpeg arguments that cut [start, start + duration] of `video` to 16 kHz mono 16-bit WAV:
// -hide_banner -y -ss <start> -i <video> -t <duration> -vn -acodec pcm_s16le -ar 16000 -ac 1 <wav>,
// times with three decimals ("12.500").
std::vector<std::string> extract_audio_arguments(const std::filesystem::path& video, double start_sec,
                                                 double duration_sec, const std::filesystem::path& wav);

// Runs that FFmpeg command (FFmpeg located as everywhere else). Errors: FFMPEG_NOT_FOUND from
// the search; FFMPEG_FAILED "Extract audio failed: <reason>" when FFmpeg cannot start,
// "Could not extract audio for captions." when it fails.
Result<void> extract_audio(const TranscriptionEnv& env, const std::filesystem::path& video, double start_sec,
                           double duration_sec, const std::filesystem::path& wav);

// Length of a media file in seconds through FFprobe's format=duration. Errors: FFPROBE_FAILED
// "Failed to run ffprobe: <reason>" / "ffprobe could not read video duration.",
// FFPROBE_PARSE_FAILED "Invalid duration from ffprobe".
Result<double> query_video_duration(const std::filesystem::path& ffprobe, const std::filesystem::path& video);

// The language code to transcribe `video` with: "ur", "hi", "en" or the caption language's first
// candidate (language_candidates). A sample of at most 45 s from the middle is written to
// <temp_dir>/transcribe_sample.wav and heard with each candidate in turn (outputs
// <temp_dir>/whisper_sample_<code>.json); the first whose words pass accept_probe_words wins, an
// accepted "auto" becoming script_language_code of its words. Never fails: any problem (tool,
// model, FFmpeg, FFprobe) gives the first candidate.
std::string detect_spoken_language(const TranscriptionEnv& env, std::string_view caption_language,
                                   const std::filesystem::path& video, const std::filesystem::path& temp_dir);

// Words of [chunk_start, chunk_start + chunk_length] of `video`, times relative to the video and
// kept inside the chunk (words_within), after the caption language step (translation /
// romanisation, hallucination filter).
// The audio goes to <temp_dir>/transcribe_chunk_<n>.wav (n = chunk_start rounded), deleted
// afterwards; the tool writes <temp_dir>/whisper_chunk_<n>_<code>.json. When that run fails or
// hears no word and `language_code` is not "auto", the chunk is heard once more with "auto"
// (whisper_chunk_<n>_auto.json) and that second result, words or error, is the answer.
// `progress` may be null; its chunk_start is replaced by this chunk's start.
// Errors: the temp folder (WRITE_FAILED "Failed to create temp folder: <reason>"), the tool and
// model search, extract_audio and run_whisper errors.
Result<std::vector<CaptionLine>> transcribe_chunk(const TranscriptionEnv& env, const std::filesystem::path& video,
                                                  const std::filesystem::path& temp_dir, double chunk_start,
                                                  double chunk_length, std::string_view language_code,
                                                  std::string_view caption_language,
                                                  const WhisperProgress* progress = nullptr);

// Cache key naming one video's transcript in one caption language: the caption language
// (letters, digits and "-" kept, other characters as "_") + "_" + 16 hex digits of SHA-256 over
// the video's id, file hash and size. Two videos of a project never share a key, and a video
// whose file changed under the same id gets a new one.
std::string transcript_cache_key(const ImportedVideo& video, std::string_view caption_language);

// <dir>/transcript_v4_<key>.json
std::filesystem::path transcript_cache_path(const std::filesystem::path& dir, std::string_view key);

// The cached words of a video (times relative to the video). None when the file does not exist;
// READ_FAILED "Read cache: <reason>", PARSE_FAILED <parser message>; a key that is not a plain
// file-name part ([A-Za-z0-9_.-], not starting with ".") is PARSE_FAILED "Invalid cache key".
Result<std::optional<std::vector<CaptionLine>>> load_transcript_cache(const std::filesystem::path& dir,
                                                                     std::string_view key);
// The same with every error treated as a miss: the caller transcribes again.
std::optional<std::vector<CaptionLine>> read_transcript_cache(const std::filesystem::path& dir, std::string_view key);

// Writes the words as a pretty-printed JSON array, atomically (a reader sees the old file or the
// new one). The caller may ignore the error: WRITE_FAILED "Write cache: <reason>" or "Invalid cache key".
Result<void> write_transcript_cache(const std::filesystem::path& dir, std::string_view key,
                                    const std::vector<CaptionLine>& lines);

}  // namespace vantora
