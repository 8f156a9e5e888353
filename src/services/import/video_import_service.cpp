#include "services/import/video_import_service.hpp"

#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "core/clock.hpp"
#include "core/job_registry.hpp"
#include "core/random_id.hpp"
#include "platform/file_checks.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_io.hpp"
#include "platform/file_store.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/import/fast_copy.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/processing/video_processor.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::remove_quietly;

constexpr const char* kCancelledMessage = "Import was cancelled.";
constexpr const char* kDuplicateMessage = "This video has already been imported to this project.";
constexpr const char* kFfmpegMissingMessage = "FFmpeg not installed. Run .\\scripts\\setup-ffmpeg.ps1 from vantora-desktop.";

AppError cancelled() { return AppError::plain("IMPORT_CANCELLED", kCancelledMessage); }

// One import on its command thread: the request, its event identity and its cancellation flag.
class ImportJob {
public:
    ImportJob(AppContext& ctx, const ImportVideoRequest& request, const JobRegistry::CancelFlag& flag)
        : ctx_(ctx), request_(request), flag_(flag),
          ids_{request.jobId, request.projectId, event_file_name(request.sourcePath)} {}

    Result<ImportedVideo> run();

private:
    // A finished copy under its hidden partial name: whole, and on the storage device.
    struct Copy {
        fs::path partial;
        std::string fileHash;
    };

    void progress(std::uint64_t done, std::uint64_t total, std::string_view phase) {
        ctx_.events.emit("video-import-progress", import_progress_payload(ids_, done, total, phase));
    }
    bool cancel_requested() const { return flag_->load(); }

    // The copy is written under a hidden name of its own beside the stored names, so a copy that
    // fails, is cancelled or is cut short by a crash is never taken for an imported video.
    Result<std::pair<fs::path, platform::OutputFile>> create_partial(const fs::path& folder,
                                                                    std::string_view context) const;
    Result<Copy> hashing_copy_to(const fs::path& folder);
    Result<Copy> upload_to(const fs::path& folder, std::uint64_t size);
    // Syncs and closes the finished copy; on failure it goes.
    Result<Copy> finish(const fs::path& partial, platform::OutputFile& file, std::string hash, std::string_view context) const;
    Result<Copy> fast_copy_to(const fs::path& folder);
    // Moves the finished copy to the first stored name from candidate 0 on that nothing in `folder`
    // has. Taking the name and moving are one step, so two imports never share a name.
    Result<std::string> place(const fs::path& folder, const fs::path& partial, std::string_view context) const;

    AppContext& ctx_;
    const ImportVideoRequest& request_;
    const JobRegistry::CancelFlag& flag_;
    ImportEventIds ids_;
    std::string stem_;
    std::string extension_;
};

Result<std::pair<fs::path, platform::OutputFile>> ImportJob::create_partial(const fs::path& folder,
                                                                           std::string_view context) const {
    const fs::path first_name = folder / utf8_path(stored_name_candidate(stem_, extension_, 0));
    for (int attempt = 1;; ++attempt) {
        fs::path partial = partial_path_beside(first_name);
        auto file = platform::OutputFile::create_new(partial);
        if (file) return std::pair{std::move(partial), std::move(*file)};
        // Only a name already taken (by chance) is worth another random one.
        if (file.error() != std::errc::file_exists || attempt == 3) {
            return fail(AppError::os("WRITE_FAILED", context, file.error()));
        }
    }
}

Result<std::string> ImportJob::place(const fs::path& folder, const fs::path& partial, std::string_view context) const {
    for (std::uint32_t n = 0;; ++n) {
        std::string name = stored_name_candidate(stem_, extension_, n);
        const std::error_code ec = platform::rename_new(partial, folder / utf8_path(name));
        if (!ec) {
            // The name reaches the device before project.json refers to it.
            (void)platform::sync_folder(folder);
            return name;
        }
        if (ec != std::errc::file_exists || n == std::numeric_limits<std::uint32_t>::max()) {
            return fail(AppError::os("WRITE_FAILED", context, ec));
        }
    }
}

Result<ImportJob::Copy> ImportJob::hashing_copy_to(const fs::path& folder) {
    auto source = platform::InputFile::open(utf8_path(request_.sourcePath));
    if (!source) return fail(AppError::os("READ_FAILED", "Failed to open source file", source.error()));
    auto created = create_partial(folder, "Failed to create destination file");
    if (!created) return fail(created.error());
    auto& [partial, file] = *created;

    auto total = source->size();
    if (!total) {
        file.close();
        remove_quietly(partial);
        return fail(AppError::os("READ_FAILED", "Failed to read source file size", total.error()));
    }
    HashCopyOptions options;
    options.cancel = flag_.get();
    options.on_chunk = [&](std::uint64_t copied) { progress(copied, *total, "importing"); };
    auto copied = hashing_copy(*source, file, options);
    if (!copied) {
        file.close();
        remove_quietly(partial);
        return fail(copied.error());
    }
    return finish(partial, file, copied->sha256, "Failed to write destination file");
}

Result<ImportJob::Copy> ImportJob::finish(const fs::path& partial, platform::OutputFile& file, std::string hash,
                                          std::string_view context) const {
    // The data reaches the device only here; a failure now (a full or failing disk, a network
    // share gone) loses it just as a failed write would.
    std::error_code ec = file.sync();
    if (auto closed = file.close(); !ec) ec = closed;
    if (ec) {
        remove_quietly(partial);
        return fail(AppError::os("WRITE_FAILED", context, ec));
    }
    return Copy{partial, std::move(hash)};
}

Result<ImportJob::Copy> ImportJob::upload_to(const fs::path& folder, std::uint64_t size) {
    auto created = create_partial(folder, "Failed to create destination file");
    if (!created) return fail(created.error());
    auto& [partial, file] = *created;
    HashCopyOptions options;
    options.cancel = flag_.get();
    options.on_chunk = [&](std::uint64_t copied) { progress(copied, size, "importing"); };
    auto copied = hashing_copy(*request_.body, file, options);
    // A body shorter than announced is a connection that broke off, not a smaller video.
    if (copied && copied->bytes != size) {
        copied = fail(AppError::os("READ_FAILED", "Failed to read source file", std::make_error_code(std::errc::io_error)));
    }
    if (!copied) {
        file.close();
        remove_quietly(partial);
        return fail(copied.error());
    }
    return finish(partial, file, request_.skipHash ? fast_file_hash(size, ids_.fileName) : copied->sha256,
                  "Failed to write destination file");
}

Result<ImportJob::Copy> ImportJob::fast_copy_to(const fs::path& folder) {
    constexpr std::string_view kContext = "Failed to copy video file";
    std::error_code ec;
    const std::uint64_t size = fs::file_size(utf8_path(request_.sourcePath), ec);
    if (ec) return fail(AppError::os("READ_FAILED", "Failed to read source file size", ec));
    if (cancel_requested()) return fail(cancelled());

    auto source = platform::InputFile::open(utf8_path(request_.sourcePath));
    if (!source) return fail(AppError::os("READ_FAILED", "Failed to open source file", source.error()));
    auto created = create_partial(folder, kContext);
    if (!created) return fail(created.error());
    auto& [partial, file] = *created;
    auto copied = fast_copy(*source, file, size,
                            {.cancel = flag_.get(),
                             .on_step = [&](std::uint64_t done) { progress(done, size, "importing"); }});
    if (!copied) {
        file.close();
        remove_quietly(partial);
        return fail(copied.error());
    }
    // As for the hashing copy: the import counts as done only once the copy is on the device.
    return finish(partial, file, fast_file_hash(size, ids_.fileName), kContext);
}

Result<ImportedVideo> ImportJob::run() {
    progress(0, 0, "validating");
    const auto validation =
        request_.body != nullptr ? validate_upload(request_.sourcePath, request_.body->size(), request_.maxFileSizeBytes)
                                 : validate_video_file(request_.sourcePath, request_.maxFileSizeBytes);
    if (!validation.valid) {
        return fail(AppError::plain(validation.errorCode.value_or("VALIDATION_FAILED"),
                                    validation.errorMessage.value_or("Validation failed.")));
    }
    if (cancel_requested()) return fail(cancelled());

    auto project = find_project(ctx_.state.file_locks, request_.projectId);
    if (!project) return fail(project.error());
    const fs::path folder = utf8_path(project->path);
    const fs::path original = folder / "Original";
    // Only a missing folder is made; anything else in its place fails the copy, with the copy's
    // own error.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(original, ec))) {
        fs::create_directories(original, ec);
        if (ec) return fail(AppError::os("CREATE_FAILED", "Failed to create Original folder", ec));
    }

    stem_ = stored_stem(validation.fileName);
    extension_ = stored_extension(validation.fileName);
    const std::uint64_t size = validation.fileSizeBytes;
    progress(0, size, "importing");
    auto copy = request_.body != nullptr ? upload_to(original, size)
                : request_.skipHash         ? fast_copy_to(original)
                                            : hashing_copy_to(original);
    if (!copy) return fail(copy.error());
    const std::string_view place_context = request_.skipHash && request_.body == nullptr ? "Failed to copy video file"
                                                                                        : "Failed to write destination file";

    // The duplicate check runs on the record as stored at the moment of the append, under the
    // project's lock, so two imports of the same content never both get in; a duplicate never
    // appears under a stored name.
    std::optional<ImportedVideo> video;
    bool duplicate = false;
    auto saved = update_project(ctx_.state.file_locks, folder, [&](ProjectConfig& stored) -> Result<void> {
        for (const auto& existing : stored.videos) {
            if (existing.fileHash == copy->fileHash) {
                duplicate = true;
                return fail(AppError::plain("DUPLICATE_FILE", kDuplicateMessage));
            }
        }
        auto name = place(original, copy->partial, place_context);
        if (!name) return fail(name.error());
        const fs::path placed = original / utf8_path(*name);
        video = new_imported_video(NewVideoFacts{
            .id = new_uuid_v4(),
            .originalFileName = validation.fileName,
            .storedFileName = *name,
            .absolutePath = path_utf8(placed).value_or(placed.string()),
            .fileHash = copy->fileHash,
            .fileSizeBytes = size,
            .mimeType = validation.mimeType,
            .extension = validation.extension,
            .durationSeconds = request_.durationSeconds,
            .importedAt = now_rfc3339(),
        });
        progress(size, size, "saving");
        stored.videos.push_back(*video);
        stored.statistics = compute_statistics(folder);
        stored.statistics.videoCount = static_cast<std::uint32_t>(stored.videos.size());
        return {};
    });
    if (!saved) {
        // A copy that never got its name goes; one that did stays when only the record could not
        // be written.
        if (!video) remove_quietly(copy->partial);
        if (duplicate) {
            ctx_.events.emit("video-import-error", import_error_payload(ids_, "DUPLICATE_FILE", kDuplicateMessage));
        }
        return fail(saved.error());
    }
    progress(size, size, "complete");
    ctx_.events.emit("video-import-complete", import_complete_payload(ids_, *video));
    return *video;
}

// Starts processing of a freshly imported video, or reports from a thread of its own that FFmpeg
// is missing. Never changes the import's result.
void hand_over_to_processing(AppContext& ctx, const std::string& project_id, const ImportedVideo& video) {
    if (locate_ffmpeg_tools(ctx.tools)) {
        start_video_processing(ctx, project_id, video.id, new_uuid_v4(), std::nullopt);
        return;
    }
    json::Json payload = processor_error_payload("", project_id, video.id, "FFMPEG_NOT_FOUND", kFfmpegMissingMessage, 0);
    EventSink& events = ctx.events;
    auto sent = ctx.state.jobs.start({}, [&events, payload](const JobRunner::CancelFlag&) {
        events.emit("video-processor-error", payload);
    });
    // No thread to spare: the event still goes out, from here.
    if (!sent) events.emit("video-processor-error", payload);
}

}  // namespace

VideoValidationResult validate_video_file(const std::string& source_path, std::uint64_t max_file_size_bytes) {
    SourceFacts facts;
    const auto name = final_component(source_path);
    if (name && !name->empty()) {
        const fs::path path = utf8_path(source_path);
        std::error_code ec;
        // Links are followed, as for any file the user picks; any failure to look counts as missing.
        const auto status = fs::status(path, ec);
        if (!fs::exists(status)) {
            facts.kind = SourceFacts::Kind::Missing;
        } else if (!fs::is_regular_file(status)) {
            facts.kind = SourceFacts::Kind::NotRegular;
        } else {
            facts.kind = SourceFacts::Kind::Regular;
            const auto size = fs::file_size(path, ec);
            if (!ec) facts.size = size;
        }
    }
    return decide_validation(source_path, facts, max_file_size_bytes);
}

VideoValidationResult validate_upload(const std::string& file_name, std::optional<std::uint64_t> size,
                                      std::uint64_t max_file_size_bytes) {
    // The name alone: a path the browser might send is no path on this machine.
    return decide_validation(file_name, SourceFacts{.kind = SourceFacts::Kind::Regular, .size = size}, max_file_size_bytes);
}

Result<ImportedVideo> import_video(AppContext& ctx, const ImportVideoRequest& request) {
    // The copy runs on this command's thread; the runner registers it in AppState::import_jobs exactly while
    // the steps up to the complete event run, and shutdown waits for it.
    Result<ImportedVideo> imported = fail(AppError::plain("TASK_FAILED", "Import did not run"));
    const JobRunner::Spec spec{
        .registry = &ctx.state.import_jobs, .job_id = request.jobId, .project_key = request.projectId};
    auto ran = ctx.state.jobs.run_here(spec,
                                       [&](const JobRunner::CancelFlag& cancel) {
                                           imported = ImportJob(ctx, request, cancel).run();
                                       });
    if (!ran) return fail(AppError::plain("TASK_FAILED", "Failed to start import: " + ran.error()));
    if (imported && request.autoProcess) hand_over_to_processing(ctx, request.projectId, *imported);
    return imported;
}

bool cancel_import(JobRegistry& imports, const std::string& job_id) { return imports.cancel(job_id); }

Result<std::vector<ImportedVideo>> list_project_videos(FileLocks& locks, const std::string& project_id) {
    auto project = find_project(locks, project_id);
    if (!project) return fail(project.error());
    return std::move(project->videos);
}

}  // namespace vantora
