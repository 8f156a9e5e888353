#include "services/transcription/model_download.hpp"

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_copy.hpp"
#include "platform/file_io.hpp"
#include "platform/http_get.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModelName = "ggml-small-q5_1.bin";

// Receives the body. The temporary file is created with the first byte, so a request that
// fails before any body arrives leaves no file behind.
struct BodySink {
    fs::path part;
    std::uint64_t max_bytes = 0;
    std::optional<platform::OutputFile> file;
    std::uint64_t written = 0;
    bool write_failed = false;  // the file could not be created or written, or the body was too big

    std::size_t take(const char* data, std::size_t bytes) {
        if (written + bytes > max_bytes) {
            write_failed = true;
            return 0;
        }
        if (!file) {
            auto created = platform::OutputFile::create_new(part);
            if (!created) {
                write_failed = true;
                return 0;
            }
            file.emplace(std::move(*created));
        }
        if (file->write_all(std::as_bytes(std::span(data, bytes)))) {
            write_failed = true;
            return 0;
        }
        written += bytes;
        return bytes;
    }
};

// One whole line per write, so lines from other threads on the same stream do not cut into it.
void say(std::ostream& log, std::string_view line) {
    log << (std::string(line) + "\n") << std::flush;
}

}  // namespace

ModelDownloadOutcome ensure_improved_model(const WhisperSearchRoots& roots, const ModelDownloadSettings& settings,
                                           std::ostream& log, const std::atomic<bool>* cancel) {
    if (find_whisper_model(roots, {kModelName, "ggml-small.bin"})) return ModelDownloadOutcome::AlreadyPresent;
    if (!roots.user_data_dir) return ModelDownloadOutcome::NoDataFolder;
    const fs::path models = *roots.user_data_dir / "models";
    std::error_code ec;
    fs::create_directories(models, ec);
    if (ec) return ModelDownloadOutcome::NoDataFolder;
    const fs::path target = models / kModelName;
    fs::path part = target;
    part += ".part";
    fs::remove(part, ec);

    say(log, "[Vantora] Downloading improved speech model (one-time, ~190 MB)…");

    BodySink sink{.part = part, .max_bytes = settings.max_bytes};
    const platform::HttpGetRequest request{
        .url = settings.url,
        .limits = {
            .connect_timeout = settings.connect_timeout,
            .total_timeout = settings.total_timeout,
            .low_speed_bytes = settings.low_speed_bytes,
            .low_speed_window = settings.low_speed_window,
            // The public file answers with a redirect to its storage host.
            .max_redirects = 10,
        },
        // An error status is a failed request, not a body to save.
        .fail_on_error_status = true,
        .on_body = [&sink](std::string_view piece) { return sink.take(piece.data(), piece.size()) == piece.size(); },
        .cancel = cancel,
    };
    const platform::HttpGetResult answer = platform::http_get(request);
    // A transfer that finished before the cancel arrived is still installed below.
    if (answer.error && cancel != nullptr && cancel->load()) {
        sink.file.reset();
        fs::remove(part, ec);
        say(log, "[Vantora] Speech model download incomplete - will retry next launch.");
        return ModelDownloadOutcome::Cancelled;
    }
    const bool body_started = sink.written > 0 || sink.write_failed;
    if (answer.error && !body_started) {
        fs::remove(part, ec);
        say(log, "[Vantora] Speech model download failed: " + answer.error->text);
        return ModelDownloadOutcome::RequestFailed;
    }

    bool complete = !answer.error && !sink.write_failed && sink.file.has_value();
    if (sink.file) {
        // The data reaches the device before the name does: a crash leaves no torn model.
        if (sink.file->sync()) complete = false;
        if (sink.file->close()) complete = false;
        sink.file.reset();
    }
    const std::uint64_t size = complete ? fs::file_size(part, ec) : 0;
    if (complete && !ec && size > settings.min_bytes) {
        fs::rename(part, target, ec);
        if (!ec) {
            (void)platform::sync_folder(models);
            say(log, "[Vantora] Improved speech model installed (ggml-small-q5_1.bin).");
            return ModelDownloadOutcome::Installed;
        }
    }
    fs::remove(part, ec);
    say(log, "[Vantora] Speech model download incomplete - will retry next launch.");
    return ModelDownloadOutcome::Incomplete;
}

void start_improved_model_download(JobRunner& jobs, WhisperSearchRoots roots, ModelDownloadSettings settings) {
    // Not started (no thread to spare, or already shutting down): start-up goes on.
    (void)jobs.start({}, [roots = std::move(roots), settings = std::move(settings)](const JobRunner::CancelFlag& cancel) {
        ensure_improved_model(roots, settings, std::cerr, cancel.get());
    });
}

}  // namespace vantora
