/*
 * Edits shorts already in a project's catalog: burns new overlay text onto a short's base video,
 * re-renders captions from the source video with new lines or a new position, lists shorts, and
 * copies one out. Each edit finds the short with find_short and builds the new video under a
 * hidden or unused name. Only then does it point the catalog entry at that video and store the
 * catalog. update_short_text burns outside the ctx.state.shorts_catalog lock and re-reads the
 * catalog under it, while caption re-renders do all their work under it. A position change is
 * stored at once and rendered on a detached thread counted by caption_rerenders.
 */
#include "services/shorts_editing.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "lib/random_id.hpp"
#include "services/ass_writer.hpp"
#include "services/project_store.hpp"
#include "services/short_captions.hpp"
#include "services/short_render.hpp"
#include "services/shorts_catalog.hpp"
#include "services/tool_locator.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

AppError no_catalog() { return AppError::plain("NOT_FOUND", "No shorts catalog."); }
AppError no_short() { return AppError::plain("NOT_FOUND", "Short not found."); }

// Errors are ignored; used for cleanup on failure paths, where the file may not exist.
void remove_quietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// symlink_status makes a dangling link count as taken; a status that cannot be read counts as
// absent.
bool exists_any(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// An all-blank or empty text yields an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

Result<fs::path> project_folder(AppContext& ctx, const std::string& project_id) {
    auto project = find_project(ctx.state.file_locks, project_id);
    if (!project) return fail(project.error());
    return fs::path(project->path);
}

// The stored catalog and the index of the short in it.
struct FoundShort {
    ShortsCatalog catalog;
    std::size_t index = 0;
    GeneratedShort& entry() { return catalog.entries[index]; }
};

Result<FoundShort> find_short(const fs::path& folder, const std::string& short_id) {
    auto stored = load_shorts_catalog(folder);
    if (!stored) return fail(stored.error());
    // An absent catalog becomes NOT_FOUND; a load error passes through as it is.
    if (!*stored) return fail(no_catalog());
    auto& entries = (*stored)->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const GeneratedShort& s) { return s.id == short_id; });
    if (it == entries.end()) return fail(no_short());
    // An index, unlike an iterator, stays meaningful after the catalog is moved into FoundShort.
    const auto index = static_cast<std::size_t>(it - entries.begin());
    return FoundShort{std::move(**stored), index};
}

// A fresh name in `folder` for a file that will be renamed over another: hidden, and ending in
// ".mp4" so FFmpeg picks the MP4 muxer for it.
fs::path temp_video_path(const fs::path& folder, std::string_view stem) {
    // Stem "short_001" gives ".short_001.<random>.tmp.mp4"; the random part keeps two edits from
    // sharing a temp name.
    return folder / fmt::format(".{}.{}.tmp.mp4", stem, random_hex(6));
}

std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "<stem>.mp4" and "<stem>.ass" that exist under neither name; "_2", "_3", … when a re-render of
// the same short already used this second.
std::string unused_edit_stem(const fs::path& export_folder, const std::string& stem) {
    std::string candidate = stem;
    // For stem S this tries S, then S_2, S_3 and so on; a taken name under either extension skips
    // it.
    for (int n = 2; exists_any(export_folder / (candidate + ".mp4")) || exists_any(export_folder / (candidate + ".ass"));
         ++n) {
        candidate = fmt::format("{}_{}", stem, n);
    }
    return candidate;
}

Result<fs::path> locate_ffmpeg(AppContext& ctx) {
    auto ffmpeg = find_tool_executable("ffmpeg", ctx.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    // Being found is not enough: the path must also pass verify_tool_executable.
    if (auto ok = verify_tool_executable(*ffmpeg, "ffmpeg"); !ok) return fail(ok.error());
    return *ffmpeg;
}

// The project video the short was cut from, resolved inside the project folder.
std::optional<fs::path> source_video(const fs::path& folder, const std::string& video_id) {
    // An empty id cannot match any video, so no project file is read.
    if (video_id.empty()) return std::nullopt;
    auto project = read_project_config(project_json_path(folder));
    if (!project) return std::nullopt;
    for (const auto& video : project->videos) {
        if (video.id != video_id) continue;
        // A stored relative path wins and is joined to the project folder; absolutePath is used
        // only when none is stored. A matching video whose file is missing is skipped, and the
        // search goes on.
        const fs::path path = video.relativePath.empty() ? fs::path(video.absolutePath) : folder / video.relativePath;
        if (is_file(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

// Keeps caption positions within 0–100 percent: 130 becomes 100, and −5 becomes 0.
double clamp_percent(double value) { return std::clamp(value, 0.0, 100.0); }

std::string edit_file_stem(std::uint32_t clip_index, std::int64_t unix_seconds) {
    // Clip indexes are zero-based, names one-based and padded to three digits: index 4 at second T
    // gives "short_005_edit_T". Widening to 64 bits keeps the +1 from wrapping at the 32-bit
    // maximum.
    return fmt::format("short_{:03}_edit_{}", std::uint64_t{clip_index} + 1, unix_seconds);
}

std::string overlay_file_name(std::string_view short_id, std::string_view random) {
    std::string safe;
    for (char c : short_id) {
        // Only ASCII letters, digits, '-' and '_' are kept, so an id like "a/b c" becomes "ab" and
        // cannot name another folder.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            safe += c;
        }
    }
    return fmt::format("overlay_{}_{}.ass", safe, random);
}

Result<ShortsCatalog> list_project_shorts(AppContext& ctx, const std::string& project_id, std::string_view video_id) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    return list_shorts(*folder, video_id);
}

Result<GeneratedShort> update_short_text(AppContext& ctx, const std::string& project_id, const std::string& short_id,
                                         const std::string& overlay_text) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    // The video is made from a snapshot without the lock (a burn takes seconds); the catalog is
    // read again under the lock before the new video and text are put in place together.
    auto snapshot = find_short(*folder, short_id);
    if (!snapshot) return fail(snapshot.error());
    // A copy, since the snapshot is dropped; everything up to the rename uses it, not the entry
    // read again later.
    const GeneratedShort before = snapshot->entry();
    if (before.baseAbsolutePath.empty() || !is_file(before.baseAbsolutePath)) {
        return fail(AppError::plain("NOT_FOUND", "Base short video not found."));
    }

    const fs::path short_folder = fs::path(before.absolutePath).parent_path();
    // Blank or whitespace-only text means a reset: the base video is copied back instead of
    // burning anything.
    const bool reset = trimmed(overlay_text).empty();
    // Never write a temp or overlay file into whatever folder the process happens to be in.
    if (short_folder.empty()) {
        if (reset) return fail(AppError::plain("COPY_FAILED", "Failed to reset short video: the short has no folder"));
        return fail(AppError::plain("CAPTION_FAILED", "Invalid caption path"));
    }
    // The temp file sits beside the short's current file, so the later rename stays within one
    // folder.
    const fs::path temp = temp_video_path(short_folder, fs::path(before.fileName).stem().string());
    if (reset) {
        std::error_code ec;
        fs::copy_file(before.baseAbsolutePath, temp, ec);
        if (ec) {
            remove_quietly(temp);
            return fail(AppError::os("COPY_FAILED", "Failed to reset short video", ec));
        }
    } else {
        auto ffmpeg = locate_ffmpeg(ctx);
        if (!ffmpeg) return fail(ffmpeg.error());
        const fs::path overlay = short_folder / overlay_file_name(short_id, random_hex(6));
        // A non-finite duration falls back to one second for the overlay's timing.
        const double duration = std::isfinite(before.durationSec) ? before.durationSec : 1.0;
        if (auto written = write_overlay_ass(overlay, overlay_text, duration); !written) return fail(written.error());
        auto burned = burn_overlay(*ffmpeg, before.baseAbsolutePath, overlay, temp, VideoEncoder::libx264(), std::cerr);
        // The overlay file goes whether or not the burn succeeded.
        remove_quietly(overlay);
        if (!burned) {
            remove_quietly(temp);
            return fail(burned.error());
        }
    }

    // The lock is held to the end of the function, so the re-read, rename and store cannot
    // interleave with another catalog write.
    auto held = ctx.state.shorts_catalog.acquire();
    auto current = find_short(*folder, short_id);
    if (!current) {
        remove_quietly(temp);
        return fail(current.error());
    }
    GeneratedShort& entry = current->entry();
    std::error_code ec;
    // The rename targets the path of the entry read under the lock, which can differ from the
    // snapshot's if the short was re-rendered in between.
    fs::rename(temp, entry.absolutePath, ec);
    if (ec) {
        remove_quietly(temp);
        if (reset) return fail(AppError::os("COPY_FAILED", "Failed to reset short video", ec));
        return fail(AppError::os("WRITE_FAILED", "Write failed", ec));
    }
    // The stored text is the input as given; only the reset test trims it.
    entry.overlayText = overlay_text;
    if (auto stored = store_shorts_catalog(*folder, current->catalog); !stored) return fail(stored.error());
    return entry;
}

namespace {

// The re-render's work, all of it under the catalog lock.
Result<GeneratedShort> rerender_locked(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                       const CaptionRerender& change) {
    // Held for the whole re-render, including the FFmpeg run, so re-renders and catalog writes
    // wait for one another.
    auto held = ctx.state.shorts_catalog.acquire();
    auto ffmpeg = locate_ffmpeg(ctx);
    if (!ffmpeg) return fail(ffmpeg.error());
    auto found = find_short(folder, short_id);
    if (!found) return fail(found.error());
    // A copy: changes are made here and written back into the catalog only after the render
    // succeeds.
    GeneratedShort entry = found->entry();

    auto source = source_video(folder, entry.videoId);
    if (!source) return fail(AppError::plain("NOT_FOUND", "Original video not found — cannot re-render captions."));

    // Without new lines, the stored captions are rendered again.
    const std::vector<CaptionLine>& lines = change.lines ? *change.lines : entry.captions;
    // A short with no stored render config starts from ShortsConfig defaults; a given position
    // replaces only X and Y.
    ShortsConfig settings = entry.renderConfig.value_or(ShortsConfig{});
    if (change.position) {
        settings.captionPosX = change.position->posX;
        settings.captionPosY = change.position->posY;
    }

    const fs::path export_folder = folder / "Export";
    std::error_code ec;
    fs::create_directories(export_folder, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Mkdir failed", ec));

    // The seconds stamp plus unused_edit_stem keep the new files apart from those the catalog
    // still points at.
    const std::string stem = unused_edit_stem(export_folder, edit_file_stem(entry.clipIndex, unix_seconds()));
    const fs::path video_out = export_folder / (stem + ".mp4");
    const fs::path subtitle_out = export_folder / (stem + ".ass");
    auto discard_new_files = [&] {
        remove_quietly(video_out);
        remove_quietly(subtitle_out);
    };

    const ShortCaptionPlan plan = plan_short_captions(lines, settings.captionStyle);
    std::optional<fs::path> subtitle;
    // With no subtitle lines planned, no .ass file is written and the short renders without
    // captions.
    if (!plan.subtitle_lines.empty()) {
        const AssFrame frame = short_output_size(settings.aspectRatio);
        auto written = write_ass_captions(subtitle_out, plan.subtitle_lines, settings.captionStyle,
                                          settings.captionLanguage, frame.width, frame.height,
                                          caption_position(settings));
        if (!written) return fail(written.error());
        subtitle = subtitle_out;
    }

    ShortRenderRequest request{.source = *source,
                               .start_sec = entry.startSec,
                               .duration_sec = entry.durationSec,
                               .output = video_out,
                               .config = settings,
                               .encoder = VideoEncoder::libx264(),
                               .subtitle_file = subtitle};
    if (auto rendered = render_short(*ffmpeg, request); !rendered) {
        discard_new_files();
        return fail(rendered.error());
    }
    // A render that reports success is still checked for its output file.
    if (!is_file(video_out)) {
        discard_new_files();
        return fail(AppError::plain("RENDER_FAILED", "Re-render produced no file."));
    }

    const GeneratedShort previous = entry;
    entry.fileName = stem + ".mp4";
    entry.relativePath = "Export/" + entry.fileName;
    entry.absolutePath = video_out.string();
    // The planned lines, not the input lines, are stored, so the catalog holds what was rendered.
    entry.captions = plan.lines;
    entry.renderConfig = settings;
    found->entry() = entry;
    if (auto stored = store_shorts_catalog(folder, found->catalog); !stored) {
        discard_new_files();
        return fail(stored.error());
    }
    // Only now that the catalog points at the new files may the earlier edit's go.
    if (previous.fileName.find("_edit_") != std::string::npos && previous.absolutePath != entry.absolutePath) {
        const fs::path old_video = previous.absolutePath;
        remove_quietly(old_video);
        fs::path old_subtitle = old_video;
        old_subtitle.replace_extension(".ass");
        // This keeps the old subtitle's path from being the one just written.
        if (old_subtitle != subtitle_out) remove_quietly(old_subtitle);
    }
    return entry;
}

}  // namespace

Result<GeneratedShort> rerender_short_captions(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                               const CaptionRerender& change) {
    auto entry = rerender_locked(ctx, folder, short_id, change);
    // Sent only on success, after rerender_locked has released the lock.
    if (entry) ctx.events.emit("shorts-short-updated", to_json(*entry));
    return entry;
}

Result<GeneratedShort> update_short_captions(AppContext& ctx, const std::string& project_id,
                                             const std::string& short_id, const std::vector<CaptionLine>& captions) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    // No position is given, so the stored render config's position is used.
    return rerender_short_captions(ctx, *folder, short_id, CaptionRerender{.lines = captions, .position = {}});
}

Result<GeneratedShort> update_caption_position(AppContext& ctx, const std::string& project_id,
                                               const std::string& short_id, double pos_x, double pos_y) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    const CaptionPosition position{clamp_percent(pos_x), clamp_percent(pos_y)};

    GeneratedShort updated;
    {
        auto held = ctx.state.shorts_catalog.acquire();
        // Set before the lookup, so it stays even when the short is not found below.
        held.overrides()[short_id] = position;
        auto found = find_short(*folder, short_id);
        if (!found) return fail(found.error());
        GeneratedShort& entry = found->entry();
        // A short without a render config gets defaults so the position can be stored.
        if (!entry.renderConfig) entry.renderConfig = ShortsConfig{};
        entry.renderConfig->captionPosX = position.posX;
        entry.renderConfig->captionPosY = position.posY;
        if (auto stored = store_shorts_catalog(*folder, found->catalog); !stored) return fail(stored.error());
        updated = entry;
    }

    // Counted before the thread exists, so caption_rerenders_running never misses a re-render
    // about to begin; each path below takes it back down once.
    ++ctx.state.caption_rerenders;
    try {
        // ctx is captured by reference, while the folder and short id are copied into the thread.
        std::thread([&ctx, folder = *folder, short_id] {
            // No position passed: the stored one is the user's latest move even when a later
            // move's re-render ran first.
            auto rendered = rerender_short_captions(ctx, folder, short_id, CaptionRerender{});
            if (!rendered) {
                std::cerr << "[shorts] caption re-render: " << rendered.error().message << "\n" << std::flush;
            }
            --ctx.state.caption_rerenders;
        }).detach();
    } catch (const std::system_error& e) {
        // The position is stored; only its render could not start.
        --ctx.state.caption_rerenders;
        std::cerr << "[shorts] caption re-render: " << e.what() << "\n" << std::flush;
    }
    // Returns the entry with its new position before its video has been re-rendered.
    return updated;
}

std::size_t caption_rerenders_running(const AppContext& ctx) { return ctx.state.caption_rerenders.load(); }

Result<void> save_short_copy(const fs::path& source, const fs::path& destination) {
    // A hidden name such as ".clip.mp4.<random>.tmp" beside the destination, so the rename
    // replaces the destination within one folder.
    const fs::path temp = destination.parent_path() /
                          fmt::format(".{}.{}.tmp", destination.filename().string(), random_hex(6));
    std::error_code ec;
    fs::copy_file(source, temp, ec);
    // The rename runs only if the copy succeeded; either failure removes the temp file and reports
    // COPY_FAILED.
    if (!ec) fs::rename(temp, destination, ec);
    if (ec) {
        remove_quietly(temp);
        return fail(AppError::os("COPY_FAILED", "Failed to save short", ec));
    }
    return {};
}

}  // namespace vantora
