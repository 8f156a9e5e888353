/*
 * Runs the whisper.cpp tool once as a child process and turns its JSON output file into words. The
 * run first checks that every path is UTF-8, removes any old <prefix>.json, and builds the
 * argument list with whisper_arguments. When a WhisperProgress is given, the tool's standard
 * output lines are converted into fractions of the video. After a successful exit the JSON file is
 * read and handed to words_from_whisper_output. Failures carry the tail of standard error, cut by
 * error_tail.
 */
#include "services/transcription/whisper_runner.hpp"

#include <cmath>
#include <system_error>
#include <thread>

#include "core/utf8.hpp"
#include "platform/process.hpp"
#include "platform/file_store.hpp"
#include "core/unicode_text.hpp"
#include "services/transcription/whisper_output.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// whisper-cli writes model and timing reports to standard error; the end holds the failure.
constexpr std::size_t kErrorTailBytes = 4000;

// Keeps only the last kErrorTailBytes bytes, then skips UTF-8 continuation bytes (10xxxxxx) so the
// text starts on a lead byte. Lossy decoding covers any other invalid bytes.
std::string error_tail(std::string_view err) {
    if (err.size() > kErrorTailBytes) {
        err.remove_prefix(err.size() - kErrorTailBytes);
        // Start on a character boundary rather than inside a multi-byte sequence.
        while (!err.empty() && (static_cast<unsigned char>(err.front()) & 0xC0) == 0x80) err.remove_prefix(1);
    }
    return std::string(text::trim(decode_utf8_lossy(err)));
}

bool is_text_path(const fs::path& path) {
    // A path with no UTF-8 form (empty optional) counts as not text.
    const auto text = path_utf8(path);
    return text && is_valid_utf8(*text);
}

}  // namespace

Result<std::vector<CaptionLine>> run_whisper(const fs::path& tool, const fs::path& model, const fs::path& wav,
                                             const fs::path& output_prefix, std::string_view language_code,
                                             bool suppress_non_speech, const WhisperProgress* progress,
                                             const std::atomic<bool>* cancel) {
    if (!is_text_path(tool) || !is_text_path(model) || !is_text_path(wav) || !is_text_path(output_prefix)) {
        return fail(AppError::plain("WHISPER_FAILED", "Invalid whisper path"));
    }
    fs::path json_path = output_prefix;
    // Appending keeps any dot in the prefix: "out.part" becomes "out.part.json", which matches how
    // -of names the file.
    json_path += ".json";
    std::error_code ec;
    // The error_code overload keeps a missing file from being an error.
    fs::remove(json_path, ec);

    platform::ProcessRequest request;
    request.program = tool;
    request.args = whisper_arguments(model, wav, output_prefix, language_code, suppress_non_speech,
                                     whisper_thread_count(std::thread::hardware_concurrency()));
    request.capture_limit = 256 * 1024;
    request.cancel = cancel;
    if (progress) {
        request.stream_lines = platform::OutputStream::Stdout;
        // Captures the pointer. run_process blocks until the tool ends, so `progress` outlives
        // every call. Lines without a readable "--> " time are ignored.
        request.on_line = [progress](std::string_view line) {
            const auto seconds = progress_line_seconds(line);
            if (!seconds) return;
            const double f = transcription_fraction(*seconds, progress->chunk_start, progress->video_duration);
            // Truncated to per mille, and stored before on_fraction runs: 0.4567 → 456.
            if (progress->per_mille) progress->per_mille->store(static_cast<std::uint32_t>(f * 1000.0));
            if (progress->on_fraction) progress->on_fraction(f);
        };
    }

    auto run = platform::run_process(request);
    // This branch means the process could not be run at all; a non-zero exit is handled separately
    // below with the exit code.
    if (!run) return fail(AppError::plain("WHISPER_FAILED", "Failed to run Whisper: " + run.error()));
    if (!run->success()) {
        return fail(AppError::formatted("WHISPER_FAILED", "Speech-to-text failed (exit {}): {}", run->exit_code,
                                        error_tail(run->err)));
    }

    auto text = read_text_file(json_path);
    // Read only after a successful exit, and the stale file was removed above, so this is this
    // run's output.
    if (!text) return fail(AppError::os("READ_FAILED", "Read whisper output", text.error()));
    return words_from_whisper_output(*text);
}

}  // namespace vantora
