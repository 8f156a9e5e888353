/*
 * Holds the steps the subcommands share, in the order they use them. check_request validates the
 * input, the project name, the tools and the output folder before any session starts. project_for
 * finds or makes the project. bring_in downloads an address and then imports the video. copy_out
 * places the results in the output folder. Each step returns a Result and stops at its first
 * failure, passing the service's AppError on. The download and import bars are ended here with
 * each step's success.
 */
#include "lib/cli/job_steps.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/random_id.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"
#include "platform/local_time.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/import/video_import_rules.hpp"
#include "services/import/video_import_service.hpp"
#include "services/projects/project_naming.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/projects/workspace.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/transcription/whisper_locator.hpp"
#include "services/youtube/youtube_rules.hpp"
#include "services/youtube/youtube_service.hpp"

namespace vantora::cli {

namespace fs = std::filesystem;

namespace {

// A scheme, "www." or a YouTube host: the user meant an address, not a file.
bool looks_like_address(std::string_view text) {
    const std::string lower = text::ascii_lower(text::trim(text));
    return lower.find("://") != std::string::npos || lower.starts_with("www.") ||
           lower.find("youtube.") != std::string::npos || lower.find("youtu.be") != std::string::npos;
}

// Scans the project's videos in order; a listing that fails reads as "not found".
std::optional<ImportedVideo> video_with_hash(FileLocks& locks, const std::string& project_id, std::string_view hash) {
    auto videos = list_project_videos(locks, project_id);
    if (!videos) return std::nullopt;
    const auto it = std::find_if(videos->begin(), videos->end(), [&](const ImportedVideo& v) { return v.fileHash == hash; });
    if (it == videos->end()) return std::nullopt;
    return *it;
}

// The hash an import of `source` records: the content's for a hashing copy (read again, as a job
// of the runner so Ctrl+C stops it), name and size for the fast copy.
Result<std::string> recorded_hash(AppContext& ctx, const fs::path& source, bool fast) {
    // The fast path builds the hash from the file size and the event's file name, without reading
    // the content.
    if (fast) {
        std::error_code ec;
        const auto size = fs::file_size(source, ec);
        if (ec) return fail(AppError::os("READ_FAILED", "Could not read file metadata", ec));
        return fast_file_hash(size, event_file_name(source.string()));
    }
    // This starts as the cancellation error, so it stays an error unless the lambda stores the
    // digest.
    Result<std::string> hash = fail(AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
    // The job's cancel flag goes into the hashing, so Ctrl+C can stop a long read partway.
    auto ran = ctx.state.jobs.run_here({}, [&](const JobRunner::CancelFlag& cancel) { hash = file_sha256(source, cancel.get()); });
    if (!ran) return fail(AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
    return hash;
}

// The import; a duplicate is answered with the project's video of the same content.
Result<ImportedVideo> import_into(CliSession& session, const ProjectRef& project, const std::string& path, bool fast) {
    AppContext& ctx = session.context();
    // Processing is left off, and hashing is skipped exactly when the fast copy is asked for.
    const ImportVideoRequest request{.projectId = project.id,
                                     .sourcePath = path,
                                     .jobId = new_uuid_v4(),
                                     .autoProcess = false,
                                     .skipHash = fast};
    auto video = import_video(ctx, request);
    // Only DUPLICATE_FILE starts the lookup; if no video carries the hash, the duplicate error is
    // returned.
    if (!video && video.error().code == "DUPLICATE_FILE") {
        auto hash = recorded_hash(ctx, utf8_path(path), fast);
        if (!hash) {
            video = fail(std::move(hash.error()));
        } else if (auto known = video_with_hash(ctx.state.file_locks, project.id, *hash)) {
            video = *known;
        }
    }
    // A duplicate resolved to a known video counts as success for the import bar.
    session.progress().end("import", video.has_value());
    return video;
}

}  // namespace

Result<Source> classify_source(std::string_view text, bool is_file) {
    // A regular file wins even when the text also looks like an address.
    if (is_file) return Source{.value = std::string(text)};
    const auto check = youtube::check_url(text);
    if (check.valid) return Source{.address = true, .value = check.normalized_url.value_or(""), .video_id = check.video_id};
    // Text that neither passes the check nor looks like an address falls through as a file path,
    // and validation reports it later.
    if (looks_like_address(text)) {
        return fail(AppError::plain("INVALID_YOUTUBE_URL",
                                    check.error_message.value_or(std::string(youtube::kInvalidUrlMessage))));
    }
    return Source{.value = std::string(text)};
}

Result<Source> check_source(std::string_view text, bool addresses) {
    std::error_code ec;
    // An error from the file check leaves ec set and counts as "not a file".
    auto source = classify_source(text, fs::is_regular_file(utf8_path(text), ec));
    if (!source) return source;
    if (source->address) {
        if (!addresses) return fail(AppError::plain("INVALID_SOURCE", "Give a video file: clips are found in files only."));
        return source;
    }
    // A file goes through the import's own validation, with the default size limit.
    const auto checked = validate_video_file(source->value, kDefaultMaxFileSizeBytes);
    if (!checked.valid) {
        return fail(AppError::plain(checked.errorCode.value_or("VALIDATION_FAILED"),
                                    checked.errorMessage.value_or("Validation failed.")));
    }
    return source;
}

Result<void> check_tools(const ToolSearchRoots& tools, const Source& source,
                         const std::optional<std::string>& caption_language) {
    // The tools are checked in order (FFmpeg, then yt-dlp, then the speech tool and model), so the
    // first missing one is the error reported.
    if (auto ffmpeg = locate_ffmpeg_tools(tools); !ffmpeg) return fail(std::move(ffmpeg.error()));
    if (source.address) {
        if (auto ytdlp = youtube::locate_ytdlp(tools); !ytdlp) return fail(std::move(ytdlp.error()));
    }
    if (caption_language) {
        const auto roots = WhisperSearchRoots::from_tools(tools);
        if (auto tool = locate_whisper_tool(roots); !tool) return fail(std::move(tool.error()));
        if (auto model = locate_whisper_model(roots, *caption_language); !model) return fail(std::move(model.error()));
    }
    return {};
}

Result<fs::path> prepare_out_folder(std::string_view folder) {
    // An empty folder means the current directory.
    const fs::path path = utf8_path(folder.empty() ? "." : folder);
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories also succeeds when the path already exists, so is_directory catches a
    // path that is a file; in that case ec stays clear and not_a_directory is reported.
    if (ec || !fs::is_directory(path, ec)) {
        return fail(AppError::os("WRITE_FAILED", "Failed to create output folder",
                                 ec ? ec : std::make_error_code(std::errc::not_a_directory)));
    }
    return path;
}

// The folder is made last, so nothing is created when an earlier check refuses.
Result<CheckedRequest> check_request(std::string_view input, bool addresses, const std::optional<std::string>& project,
                                     const std::optional<std::string>& caption_language, std::string_view out) {
    auto source = check_source(input, addresses);
    if (!source) return fail(std::move(source.error()));
    if (project) {
        if (auto name = validate_project_name(*project); !name) return fail(std::move(name.error()));
    }
    if (auto found = check_tools(ToolSearchRoots::from_platform(), *source, caption_language); !found) {
        return fail(std::move(found.error()));
    }
    auto folder = prepare_out_folder(out);
    if (!folder) return fail(std::move(folder.error()));
    return CheckedRequest{std::move(*source), std::move(*folder)};
}

Result<ProjectRef> project_for(FileLocks& locks, const std::optional<std::string>& name, const Source& source) {
    auto listed = list_workspace_projects(locks);
    if (!listed) return fail(std::move(listed.error()));
    auto ref = [](const auto& p) { return ProjectRef{p.id, p.name, utf8_path(p.path)}; };
    if (name) {
        auto valid = validate_project_name(*name);
        if (!valid) return fail(std::move(valid.error()));
        // Two commands naming the same new project at once make it once: the second, waiting here,
        // lists it again and finds it.
        auto root = ensure_workspace(locks);
        if (!root) return fail(std::move(root.error()));
        auto naming = locks.lock(*root / ".project-names");
        // The list is taken again under the lock, since the first listing may be out of date by
        // now.
        listed = list_workspace_projects(locks);
        if (!listed) return fail(std::move(listed.error()));
        if (auto found = project_named(*listed, *valid)) {
            auto opened = open_project(locks, found->id);
            if (!opened) return fail(std::move(opened.error()));
            return ref(*opened);
        }
        auto made = create_project(locks, *valid);
        if (!made) return fail(std::move(made.error()));
        return ref(*made);
    }
    // Without a name, the project is named after the video id for an address, or after the file
    // name and today's local date, made unique against the names listed.
    std::string wanted;
    if (source.address) {
        wanted = project_name_for_youtube(source.video_id);
    } else {
        const auto today = platform::local_date(std::chrono::system_clock::now());
        wanted = project_name_for_file(event_file_name(source.value), date_text(today.year, today.month, today.day));
    }
    std::vector<std::string> names;
    for (const auto& p : *listed) names.push_back(p.name);
    auto made = create_project(locks, unique_project_name(wanted, names));
    if (!made) return fail(std::move(made.error()));
    return ref(*made);
}

Result<ImportedVideo> bring_in(CliSession& session, const ProjectRef& project, const Source& source) {
    // A local file gets the hashing import; a downloaded file gets the fast one.
    if (!source.address) return import_into(session, project, source.value, false);
    auto downloaded = youtube::download_video(session.context(),
                                              {.url = source.value, .projectId = project.id, .jobId = new_uuid_v4()});
    // The download bar ends before the result is checked, so it never stays running after a
    // failure.
    session.progress().end("download", downloaded.has_value());
    if (!downloaded) return fail(std::move(downloaded.error()));
    return import_into(session, project, downloaded->filePath, true);
}

// Tries "-2", "-3", … before the last dot. "clip.mp4" with "clip-2.mp4" also taken gives
// "clip-3.mp4". A leading dot is not an extension, so ".hidden" gives ".hidden-2", and "a.tar.gz"
// gives "a.tar-2.gz".
std::string free_name(const std::string& file_name, const std::function<bool(const std::string&)>& taken) {
    if (!taken(file_name)) return file_name;
    const auto dot = file_name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? file_name.substr(0, dot) : file_name;
    const std::string extension = has_extension ? file_name.substr(dot) : "";
    for (unsigned n = 2;; ++n) {
        std::string candidate = fmt::format("{}-{}{}", stem, n, extension);
        if (!taken(candidate)) return candidate;
    }
}

Result<std::vector<fs::path>> copy_out(const std::vector<fs::path>& files, const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const auto& file : files) {
        // A name counts as taken when it exists or when the check itself fails, so an entry that
        // cannot be checked is not reused.
        const std::string name = free_name(file.filename().string(), [&](const std::string& candidate) {
            std::error_code ec;
            return fs::exists(folder / utf8_path(candidate), ec) || ec;
        });
        const fs::path target = folder / utf8_path(name);
        // The temporary name starts with a dot and carries random hex, for example
        // ".clip.mp4.<hex>.partial", so it stays hidden and does not clash.
        const fs::path temp = folder / utf8_path(fmt::format(".{}.{}.partial", name, random_hex(6)));
        std::error_code ec;
        fs::copy_file(file, temp, ec);
        // The rename happens only after a full copy, so the target name shows up only for a whole
        // file.
        if (!ec) fs::rename(temp, target, ec);
        // Only the current temporary file is removed; copies already made stay, and the step stops
        // at this file.
        if (ec) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return fail(AppError::os("COPY_FAILED", fmt::format("Failed to copy {} to the output folder", name), ec));
        }
        copies.push_back(target);
    }
    // The copies come back in the same order as `files`, which the listing relies on when pairing
    // them by index.
    return copies;
}

std::string shown_folder(const fs::path& folder) {
    std::error_code ec;
    // With /work as the current folder, "out/./" becomes "/work/out/", and the empty last part is
    // dropped to give "/work/out".
    auto shown = fs::absolute(folder, ec).lexically_normal();
    // If the folder cannot be made absolute, it is shown as given.
    if (ec) return folder.string();
    if (!shown.has_filename() && shown.has_parent_path()) shown = shown.parent_path();
    return shown.string();
}

}  // namespace vantora::cli
