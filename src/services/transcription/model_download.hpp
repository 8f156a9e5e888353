#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/job_runner.hpp"
#include "services/transcription/whisper_locator.hpp"

namespace vantora {

// Settings of the one-time download of the improved speech model. A plain value; the defaults
// fetch the public file, tests point `url` at a loopback server and lower `min_bytes`.
struct ModelDownloadSettings {
    std::string url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small-q5_1.bin";
    // A body of at most this many bytes is an incomplete download (the real file is ~190 MB).
    std::uint64_t min_bytes = 150'000'000;
    // A body past this size is refused, so a wrong answer cannot fill the disk.
    std::uint64_t max_bytes = 1'073'741'824;
    std::chrono::milliseconds connect_timeout{30'000};
    // Abort when fewer than low_speed_bytes arrive per second for low_speed_window, or when
    // the whole transfer takes longer than total_timeout.
    long low_speed_bytes = 1024;
    std::chrono::seconds low_speed_window{60};
    std::chrono::seconds total_timeout{3 * 3600};
};

enum class ModelDownloadOutcome {
    AlreadyPresent,  // ggml-small-q5_1.bin or ggml-small.bin is found by the model search
    NoDataFolder,    // no user data folder, or its models folder cannot be made
    RequestFailed,   // nothing received: "[Vantora] Speech model download failed: <reason>"
    Incomplete,      // short, broken off, unwritable or not renamed; the .part file is removed
    Cancelled,       // `cancel` was set during the transfer; the .part file is removed
    Installed,       // <user data>/models/ggml-small-q5_1.bin is in place
};

// Makes sure the improved model is present: when the model search finds neither
// "ggml-small-q5_1.bin" nor "ggml-small.bin", downloads the file into
// <user data>/models/ggml-small-q5_1.bin.part (an old one removed first) and renames it into place
// when it is larger than `min_bytes`. Messages go to `log` only, one line each:
// "[Vantora] Downloading improved speech model (one-time, ~190 MB)…",
// "[Vantora] Speech model download failed: <reason>",
// "[Vantora] Improved speech model installed (ggml-small-q5_1.bin).",
// "[Vantora] Speech model download incomplete - will retry next launch."
// TLS is verified; redirects are followed to https addresses only. Blocks for the whole transfer,
// or until `cancel` is set: the transfer then stops within about a second, the .part file is
// removed and the incomplete line is logged.
ModelDownloadOutcome ensure_improved_model(const WhisperSearchRoots& roots, const ModelDownloadSettings& settings,
                                           std::ostream& log, const std::atomic<bool>* cancel = nullptr);

// ensure_improved_model as a job of `jobs`, logging to standard error: nobody waits for it or
// hears of its result, and shutdown cancels it mid-transfer and waits for it. The values are
// copied into the job. When no job can be started, nothing happens (the next start tries again).
void start_improved_model_download(JobRunner& jobs, WhisperSearchRoots roots, ModelDownloadSettings settings);

}  // namespace vantora
