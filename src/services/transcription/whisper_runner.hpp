#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"

namespace vantora {

// Live progress of one tool run, reported from the segment lines the tool prints.
struct WhisperProgress {
    // Where the heard audio starts in the video, and the video's length, in seconds.
    double chunk_start = 0;
    double video_duration = 0;
    // Shared per-mille counter (0–1000) of the whole video; set before each on_fraction call.
    // May be null. Other threads (render workers) read it.
    std::atomic<std::uint32_t>* per_mille = nullptr;
    // Called on the running thread with the fraction 0–1 of the video heard so far.
    std::function<void(double fraction)> on_fraction;
};

// Runs the whisper.cpp command-line tool once on a 16 kHz mono WAV and returns its words:
// re-timed single words (times relative to the WAV), hallucinations and consecutive repeats
// removed. Arguments are whisper_arguments() with whisper_thread_count() of this machine;
// "-sns" exactly when `language_code` is "auto" is the caller's choice through
// `suppress_non_speech`. Blocks until the tool ends.
//
// A stale <prefix>.json is removed first, so an old file is never taken for this run's output.
// Errors: WHISPER_FAILED "Invalid whisper path" (a path that is not UTF-8), "Failed to run Whisper:
// <reason>", "Speech-to-text failed (exit <code>): <tail of standard error>" (-1 when killed by a
// signal); READ_FAILED "Read whisper output: <reason>"; PARSE_FAILED <parser message>. Once
// `cancel` is set the tool is ended and the run fails.
Result<std::vector<CaptionLine>> run_whisper(const std::filesystem::path& tool, const std::filesystem::path& model,
                                             const std::filesystem::path& wav,
                                             const std::filesystem::path& output_prefix,
                                             std::string_view language_code, bool suppress_non_speech,
                                             const WhisperProgress* progress = nullptr,
                                             const std::atomic<bool>* cancel = nullptr);

}  // namespace vantora
