#include "services/import/video_import_service.hpp"

#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "core/clock.hpp"
#include "core/job_registry.hpp"
#include "core/random_id.hpp"
#include "platform/file_copy.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/processing/video_processor.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCancelledMessage = "Import was cancelled.";
constexpr const char* kDuplicateMessage = "This video has already been imported to this project.";
constexpr const char* kFfmpegMissingMessage = "FFmpeg not installed. Run .\\scripts\\setup-ffmpeg.ps1 from vantora-desktop.";

AppError cancelled() { return AppError::plain("IMPORT_CANCELLED", kCancelledMessage); }

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// One import on its command thread: the request, its event identity and its cancellation flag.
class ImportJob {
public:
    ImportJob(AppContext& ctx, const ImportVideoRequest& request, const JobRegistry::CancelFlag& flag)
        : ctx_(ctx), request_(request), flag_(flag),
          ids_{request.jobId, request.projectId, event_file_name(request.sourcePath)} {}

    Result<ImportedVideo> run();

private:
    struct Copy {
        std::string storedFileName;
        fs::path path;
        std::string fileHash;
    };

    void progress(std::uint64_t done, std::uint64_t total, std::string_view phase) {
        ctx_.events.emit("video-import-progress", import_progress_payload(ids_, done, total, phase));
    }
    bool cancel_requested() const { return flag_->load(); }

    // Creates the first stored name from candidate `n` on that nothing in `folder` uses yet.
    // Taking the name and creating the file are one step, so two imports never share a name.
    Result<std::pair<std::string, platform::OutputFile>> create_destination(const fs::path& folder, std::uint32_t n,
                                                                           std::string_view context) const;
    Result<Copy> hashing_copy_to(const fs::path& folder, std::uint32_t first_candidate);
    Result<Copy> fast_copy_to(const fs::path& folder, std::uint32_t first_candidate);

    AppContext& ctx_;
    const ImportVideoRequest& request_;
    const JobRegistry::CancelFlag& flag_;
    ImportEventIds ids_;
    std::string stem_;
    std::string extension_;
};

Result<std::pair<std::string, platform::OutputFile>> ImportJob::create_destination(const fs::path& folder,
                                                                                   std::uint32_t n,
                                                                                   std::string_view context) const {
    while (true) {
        std::string name = stored_name_candidate(stem_, extension_, n);
        auto file = platform::OutputFile::create_new(folder / utf8_path(name));
        if (file) return std::pair{std::move(name), std::move(*file)};
        if (file.error() != std::errc::file_exists || n == std::numeric_limits<std::uint32_t>::max()) {
            return fail(AppError::os("WRITE_FAILED", context, file.error()));
        }
        ++n;
    }
}

Result<ImportJob::Copy> ImportJob::hashing_copy_to(const fs::path& folder, std::uint32_t first_candidate) {
    auto source = platform::InputFile::open(utf8_path(request_.sourcePath));
    if (!source) return fail(AppError::os("READ_FAILED", "Failed to open source file", source.error()));
    auto destination = create_destination(folder, first_candidate, "Failed to create destination file");
    if (!destination) return fail(destination.error());
    auto& [name, file] = *destination;
    const fs::path path = folder / utf8_path(name);

    auto total = source->size();
    if (!total) {
        file.close();
        remove_quietly(path);
        return fail(AppError::os("READ_FAILED", "Failed to read source file size", total.error()));
    }
    HashCopyOptions options;
    options.cancel = flag_.get();
    options.on_chunk = [&](std::uint64_t copied) { progress(copied, *total, "importing"); };
    auto copied = hashing_copy(*source, file, options);
    if (!copied) {
        // A partial copy is never left behind, whatever stopped it.
        file.close();
        remove_quietly(path);
        return fail(copied.error());
    }
    // The data reaches the device only here; a failure now (a full or failing disk, a network
    // share gone) loses it just as a failed write would.
    std::error_code ec = file.sync();
    if (auto closed = file.close(); !ec) ec = closed;
    if (ec) {
        remove_quietly(path);
        return fail(AppError::os("WRITE_FAILED", "Failed to write destination file", ec));
    }
    return Copy{name, path, copied->sha256};
}

Result<ImportJob::Copy> ImportJob::fast_copy_to(const fs::path& folder, std::uint32_t first_candidate) {
    constexpr std::string_view kContext = "Failed to copy video file";
    std::error_code ec;
    const std::uint64_t size = fs::file_size(utf8_path(request_.sourcePath), ec);
    if (ec) return fail(AppError::os("READ_FAILED", "Failed to read source file size", ec));
    if (cancel_requested()) return fail(cancelled());

    auto source = platform::InputFile::open(utf8_path(request_.sourcePath));
    if (!source) return fail(AppError::os("READ_FAILED", "Failed to open source file", source.error()));
    auto destination = create_destination(folder, first_candidate, kContext);
    if (!destination) return fail(destination.error());
    auto& [name, file] = *destination;
    const fs::path path = folder / utf8_path(name);
    ec = platform::copy_contents(*source, file);
    if (!ec) ec = file.close();
    if (ec) {
        file.close();
        remove_quietly(path);
        return fail(AppError::os("WRITE_FAILED", kContext, ec));
    }
    progress(size, size, "importing");
    return Copy{name, path, fast_file_hash(size, ids_.fileName)};
}

Result<ImportedVideo> ImportJob::run() {
    progress(0, 0, "validating");
    const auto validation = validate_video_file(request_.sourcePath, request_.maxFileSizeBytes);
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
    std::uint32_t candidate = 0;
    while (candidate < std::numeric_limits<std::uint32_t>::max() &&
           fs::exists(fs::symlink_status(original / utf8_path(stored_name_candidate(stem_, extension_, candidate)), ec))) {
        ++candidate;
    }

    const std::uint64_t size = validation.fileSizeBytes;
    progress(0, size, "importing");
    auto copy = request_.skipHash ? fast_copy_to(original, candidate) : hashing_copy_to(original, candidate);
    if (!copy) return fail(copy.error());

    const ImportedVideo video = new_imported_video(NewVideoFacts{
        .id = new_uuid_v4(),
        .originalFileName = validation.fileName,
        .storedFileName = copy->storedFileName,
        .absolutePath = copy->path.string(),
        .fileHash = copy->fileHash,
        .fileSizeBytes = size,
        .mimeType = validation.mimeType,
        .extension = validation.extension,
        .durationSeconds = request_.durationSeconds,
        .importedAt = now_rfc3339(),
    });
    // The duplicate check runs on the record as stored at the moment of the append, under the
    // project's lock, so two imports of the same content never both get in.
    bool duplicate = false;
    auto saved = update_project(ctx_.state.file_locks, folder, [&](ProjectConfig& stored) -> Result<void> {
        for (const auto& existing : stored.videos) {
            if (existing.fileHash == video.fileHash) {
                duplicate = true;
                return fail(AppError::plain("DUPLICATE_FILE", kDuplicateMessage));
            }
        }
        progress(size, size, "saving");
        stored.videos.push_back(video);
        stored.statistics = compute_statistics(folder);
        stored.statistics.videoCount = static_cast<std::uint32_t>(stored.videos.size());
        return {};
    });
    if (!saved) {
        if (duplicate) {
            remove_quietly(copy->path);
            ctx_.events.emit("video-import-error", import_error_payload(ids_, "DUPLICATE_FILE", kDuplicateMessage));
        }
        // Any other failure to save keeps the finished copy where it is.
        return fail(saved.error());
    }
    progress(size, size, "complete");
    ctx_.events.emit("video-import-complete", import_complete_payload(ids_, video));
    return video;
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

Result<ImportedVideo> import_video(AppContext& ctx, const ImportVideoRequest& request) {
    // The copy runs on this command's thread; the runner registers it in ImportState exactly while
    // the steps up to the complete event run, and shutdown waits for it.
    Result<ImportedVideo> imported = fail(AppError::plain("TASK_FAILED", "Import did not run"));
    const JobRunner::Spec spec{
        .registry = &ctx.state.imports, .job_id = request.jobId, .project_key = request.projectId};
    auto ran = ctx.state.jobs.run_here(spec,
                                       [&](const JobRunner::CancelFlag& cancel) {
                                           imported = ImportJob(ctx, request, cancel).run();
                                       });
    if (!ran) return fail(AppError::plain("TASK_FAILED", "Failed to start import: " + ran.error()));
    if (imported && request.autoProcess) hand_over_to_processing(ctx, request.projectId, *imported);
    return imported;
}

bool cancel_import(ImportState& imports, const std::string& job_id) { return imports.cancel(job_id); }

Result<std::vector<ImportedVideo>> list_project_videos(FileLocks& locks, const std::string& project_id) {
    auto project = find_project(locks, project_id);
    if (!project) return fail(project.error());
    return std::move(project->videos);
}

}  // namespace vantora
