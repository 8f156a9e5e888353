#include "services/shorts/shorts_editing.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/random_id.hpp"
#include "platform/file_checks.hpp"
#include "platform/file_store.hpp"
#include "services/captions/ass_writer.hpp"
#include "services/projects/project_files.hpp"
#include "services/projects/project_store.hpp"
#include "services/shorts/short_captions.hpp"
#include "services/shorts/short_render.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/tool_locator.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::entry_exists;
using platform::is_file;
using platform::remove_quietly;

AppError no_catalog() { return AppError::plain("NOT_FOUND", "No shorts catalog."); }
AppError no_short() { return AppError::plain("NOT_FOUND", "Short not found."); }

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

Result<fs::path> project_folder(AppContext& ctx, const std::string& project_id) {
    auto project = find_project(ctx.state.file_locks, project_id);
    if (!project) return fail(project.error());
    return utf8_path(project->path);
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
    if (!*stored) return fail(no_catalog());
    auto& entries = (*stored)->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const GeneratedShort& s) { return s.id == short_id; });
    if (it == entries.end()) return fail(no_short());
    const auto index = static_cast<std::size_t>(it - entries.begin());
    return FoundShort{std::move(**stored), index};
}

// A fresh name in `folder` for a file that will be renamed over another: hidden, and ending in
// ".mp4" so FFmpeg picks the MP4 muxer for it.
fs::path temp_video_path(const fs::path& folder, std::string_view stem) {
    return folder / utf8_path(fmt::format(".{}.{}.tmp.mp4", stem, random_hex(6)));
}

std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stem whose "<stem>.mp4", "<stem>_base.mp4", "<stem>.ass" and partial render all do not exist;
// "_2", "_3", … when a re-render of the same short already used this second.
std::string unused_edit_stem(const fs::path& export_folder, const std::string& stem) {
    auto used = [&](const std::string& candidate) {
        const fs::path video = export_folder / utf8_path(candidate + ".mp4");
        return entry_exists(video) || entry_exists(export_folder / utf8_path(candidate + "_base.mp4")) ||
               entry_exists(export_folder / utf8_path(candidate + ".ass")) || entry_exists(partial_output_path(video));
    };
    std::string candidate = stem;
    for (int n = 2; used(candidate); ++n) candidate = fmt::format("{}_{}", stem, n);
    return candidate;
}

Result<fs::path> locate_ffmpeg(AppContext& ctx) {
    auto ffmpeg = find_tool_executable("ffmpeg", ctx.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    if (auto ok = verify_tool_executable(*ffmpeg, "ffmpeg"); !ok) return fail(ok.error());
    return *ffmpeg;
}

// The project video the short was cut from, resolved inside the project folder.
std::optional<fs::path> source_video(const fs::path& folder, const std::string& video_id) {
    if (video_id.empty()) return std::nullopt;
    auto project = read_project_config(project_json_path(folder));
    if (!project) return std::nullopt;
    for (const auto& video : project->videos) {
        if (video.id != video_id) continue;
        if (auto path = project_video_file(folder, video); path && is_file(*path)) return path;
    }
    return std::nullopt;
}

// Re-renders of one short run one at a time: a newer one cancels the running one and starts once
// it has stopped. Keyed by folder too, as a folder copied by hand holds the same short ids.
JobRunner::Spec short_render_spec(const std::string& project_id, const fs::path& folder, const std::string& short_id) {
    return {.exclusive_key = "short-render:" + path_utf8(folder).value_or(std::string()) + "\n" + short_id,
            .project_key = project_id};
}

}  // namespace

double clamp_percent(double value) { return std::clamp(value, 0.0, 100.0); }

std::string edit_file_stem(std::uint32_t clip_index, std::int64_t unix_seconds) {
    return fmt::format("short_{:03}_edit_{}", std::uint64_t{clip_index} + 1, unix_seconds);
}

std::string overlay_file_name(std::string_view short_id, std::string_view random) {
    std::string safe;
    for (char c : short_id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            safe += c;
        }
    }
    return fmt::format("overlay_{}_{}.ass", safe, random);
}

Result<ShortsCatalog> list_project_shorts(AppContext& ctx, const std::string& project_id,
                                          const std::optional<std::string>& video_id) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    return list_shorts(*folder, video_id);
}

namespace {

// The short's new video in `temp`: the base copied back when `reset`, else the text burned onto it.
Result<void> make_text_video(AppContext& ctx, const std::string& short_id, const GeneratedShort& entry,
                             const fs::path& base, const fs::path& temp, const std::string& overlay_text, bool reset,
                             const std::atomic<bool>* cancel) {
    if (reset) {
        std::error_code ec;
        fs::copy_file(base, temp, ec);
        if (ec) return fail(AppError::os("COPY_FAILED", "Failed to reset short video", ec));
        return {};
    }
    auto ffmpeg = locate_ffmpeg(ctx);
    if (!ffmpeg) return fail(ffmpeg.error());
    const fs::path overlay = temp.parent_path() / utf8_path(overlay_file_name(short_id, random_hex(6)));
    const double duration = std::isfinite(entry.durationSec) ? entry.durationSec : 1.0;
    if (auto written = write_overlay_ass(overlay, overlay_text, duration); !written) return fail(written.error());
    auto burned = burn_overlay(*ffmpeg, base, overlay, temp, VideoEncoder::libx264(), std::cerr,
                               CaptionFonts::from_platform(), cancel);
    remove_quietly(overlay);
    return burned;
}

// A caption re-render that commits while the text is burned brings a new base; the burn is then
// made again on it, this many times at most.
constexpr int kTextBurnAttempts = 3;

Result<GeneratedShort> burn_short_text(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                       const std::string& overlay_text, const std::atomic<bool>* cancel) {
    const bool reset = trimmed(overlay_text).empty();
    for (int attempt = 1;; ++attempt) {
        // The video is made from a snapshot without the lock (a burn takes seconds); the catalog is
        // read again under the lock before the new video and text are put in place together.
        auto snapshot = find_short(folder, short_id);
        if (!snapshot) return fail(snapshot.error());
        const GeneratedShort before = snapshot->entry();
        const auto base = short_base_file(folder, before);
        if (!base || !is_file(*base)) return fail(AppError::plain("NOT_FOUND", "Base short video not found."));
        const auto target = short_video_file(folder, before);
        if (!target) {
            if (reset) return fail(AppError::plain("COPY_FAILED", "Failed to reset short video: the short has no place in the project"));
            return fail(AppError::plain("CAPTION_FAILED", "Invalid caption path"));
        }
        const fs::path temp = temp_video_path(target->parent_path(), target->stem().string());
        if (auto made = make_text_video(ctx, short_id, before, *base, temp, overlay_text, reset, cancel); !made) {
            remove_quietly(temp);
            return fail(made.error());
        }

        auto held = lock_shorts_catalog(ctx.state.shorts_catalog, folder);
        auto current = find_short(folder, short_id);
        if (!current) {
            remove_quietly(temp);
            return fail(current.error());
        }
        GeneratedShort& entry = current->entry();
        if (short_base_file(folder, entry) != base || short_video_file(folder, entry) != target) {
            remove_quietly(temp);
            if (attempt < kTextBurnAttempts) continue;
            return fail(AppError::plain("TASK_FAILED", "The short kept changing while its text was burned; try again."));
        }
        std::error_code ec;
        fs::rename(temp, *target, ec);
        if (ec) {
            remove_quietly(temp);
            if (reset) return fail(AppError::os("COPY_FAILED", "Failed to reset short video", ec));
            return fail(AppError::os("WRITE_FAILED", "Write failed", ec));
        }
        entry.overlayText = overlay_text;
        if (auto stored = store_shorts_catalog(folder, current->catalog); !stored) return fail(stored.error());
        return entry;
    }
}

}  // namespace

Result<GeneratedShort> update_short_text(AppContext& ctx, const std::string& project_id, const std::string& short_id,
                                         const std::string& overlay_text) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    // Runs on the command's thread as a job, so shutdown ends its FFmpeg and waits for it.
    Result<GeneratedShort> result = fail(AppError::plain("TASK_FAILED", "Text burn did not run"));
    auto ran = ctx.state.jobs.run_here({.project_key = project_id}, [&](const JobRunner::CancelFlag& cancel) {
        result = burn_short_text(ctx, *folder, short_id, overlay_text, cancel.get());
    });
    if (!ran) return fail(AppError::plain("TASK_FAILED", ran.error()));
    return result;
}

namespace {

// What a re-render decided under the lock before FFmpeg runs.
struct RerenderPlan {
    std::uint64_t ticket = 0;
    GeneratedShort entry;
    fs::path ffmpeg;
    fs::path source;
    ShortsConfig settings;
    ShortCaptionPlan captions;
    fs::path video_out;
    fs::path base_out;  // a copy of the new video: what a later text edit is burned on
    fs::path subtitle_out;
    std::optional<fs::path> subtitle;
    CaptionFonts fonts = CaptionFonts::from_platform();
};

void discard_rerender_files(const RerenderPlan& plan) {
    remove_quietly(plan.video_out);
    remove_quietly(partial_output_path(plan.video_out));
    remove_quietly(plan.base_out);
    remove_quietly(plan.subtitle_out);
}

// Under the catalog lock: reads the entry, takes a ticket, reserves the new file names (the
// caption file, or the empty partial video) so a concurrent re-render picks others.
Result<RerenderPlan> plan_rerender(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                   const CaptionRerender& change) {
    auto held = lock_shorts_catalog(ctx.state.shorts_catalog, folder);
    auto ffmpeg = locate_ffmpeg(ctx);
    if (!ffmpeg) return fail(ffmpeg.error());
    auto found = find_short(folder, short_id);
    if (!found) return fail(found.error());

    RerenderPlan plan;
    plan.entry = found->entry();
    plan.ffmpeg = *ffmpeg;
    auto source = source_video(folder, plan.entry.videoId);
    if (!source) return fail(AppError::plain("NOT_FOUND", "Original video not found — cannot re-render captions."));
    plan.source = *source;

    const std::vector<CaptionLine>& lines = change.lines ? *change.lines : plan.entry.captions;
    plan.settings = plan.entry.renderConfig.value_or(ShortsConfig{});
    if (change.position) {
        plan.settings.captionPosX = change.position->posX;
        plan.settings.captionPosY = change.position->posY;
    }

    const fs::path export_folder = folder / "Export";
    std::error_code ec;
    fs::create_directories(export_folder, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Mkdir failed", ec));

    const std::string stem = unused_edit_stem(export_folder, edit_file_stem(plan.entry.clipIndex, unix_seconds()));
    plan.video_out = export_folder / utf8_path(stem + ".mp4");
    plan.base_out = export_folder / utf8_path(stem + "_base.mp4");
    plan.subtitle_out = export_folder / utf8_path(stem + ".ass");
    plan.captions = plan_short_captions(lines, plan.settings.captionStyle);
    if (!plan.captions.subtitle_lines.empty()) {
        const AssFrame frame = short_output_size(plan.settings.aspectRatio);
        auto written = write_ass_captions(plan.subtitle_out, plan.captions.subtitle_lines, plan.settings.captionStyle,
                                          plan.settings.captionLanguage, frame.width, frame.height,
                                          caption_position(plan.settings),
                                          plan.fonts.size_scale(plan.settings.captionLanguage));
        if (!written) return fail(written.error());
        plan.subtitle = plan.subtitle_out;
    } else if (auto reserved = write_file_atomic(partial_output_path(plan.video_out), ""); !reserved) {
        return fail(AppError::os("WRITE_FAILED", "Write failed", reserved.error()));
    }
    plan.ticket = ++edit_tickets(held, folder, short_id).issued;
    return plan;
}

// Under the catalog lock again: points the freshly read entry at the new files, unless a
// later-asked re-render has committed meanwhile.
Result<GeneratedShort> commit_rerender(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                       const RerenderPlan& plan) {
    auto held = lock_shorts_catalog(ctx.state.shorts_catalog, folder);
    auto found = find_short(folder, short_id);
    if (!found) {
        discard_rerender_files(plan);
        return fail(found.error());
    }
    EditTickets& tickets = edit_tickets(held, folder, short_id);
    if (tickets.committed > plan.ticket) {
        discard_rerender_files(plan);
        return found->entry();
    }
    GeneratedShort& entry = found->entry();
    const GeneratedShort previous = entry;
    entry.fileName = plan.video_out.filename().string();
    entry.relativePath = "Export/" + entry.fileName;
    entry.absolutePath = path_utf8(plan.video_out).value_or(std::string());
    if (is_file(plan.base_out)) entry.baseAbsolutePath = path_utf8(plan.base_out).value_or(std::string());
    entry.captions = plan.captions.lines;
    entry.renderConfig = plan.settings;
    if (auto stored = store_shorts_catalog(folder, found->catalog); !stored) {
        discard_rerender_files(plan);
        return fail(stored.error());
    }
    tickets.committed = plan.ticket;
    // Only now that the catalog points at the new files may the earlier edit's go; files are found
    // inside this folder, never where a stored path says.
    if (previous.fileName.find("_edit_") != std::string::npos) {
        if (auto old_video = short_video_file(folder, previous); old_video && *old_video != plan.video_out) {
            remove_quietly(*old_video);
            fs::path old_subtitle = *old_video;
            old_subtitle.replace_extension(".ass");
            if (old_subtitle != plan.subtitle_out) remove_quietly(old_subtitle);
        }
    }
    if (auto old_base = short_base_file(folder, previous);
        old_base && old_base->filename().string().find("_edit_") != std::string::npos && *old_base != plan.base_out) {
        remove_quietly(*old_base);
    }
    return entry;
}

}  // namespace

Result<GeneratedShort> rerender_short_captions(AppContext& ctx, const fs::path& folder, const std::string& short_id,
                                               const CaptionRerender& change, const std::atomic<bool>* cancel) {
    auto plan = plan_rerender(ctx, folder, short_id, change);
    if (!plan) return fail(plan.error());

    // FFmpeg runs without the catalog lock: other saves (a running generation's too) go on.
    ShortRenderRequest request{.source = plan->source,
                               .start_sec = plan->entry.startSec,
                               .duration_sec = plan->entry.durationSec,
                               .output = plan->video_out,
                               .config = plan->settings,
                               .encoder = VideoEncoder::libx264(),
                               .subtitle_file = plan->subtitle,
                               .cancel = cancel,
                               .fonts = plan->fonts,
                               .crop_path = plan->entry.cropPath};
    if (auto log = ffmpeg_log_path(folder, "shorts_" + plan->entry.videoId)) request.log_path = *log;
    if (auto rendered = render_short(plan->ffmpeg, request); !rendered) {
        discard_rerender_files(*plan);
        return fail(rendered.error());
    }
    if (!is_file(plan->video_out)) {
        discard_rerender_files(*plan);
        return fail(AppError::plain("RENDER_FAILED", "Re-render produced no file."));
    }
    // A text edit that follows burns onto this copy, so it keeps these captions.
    std::error_code ec;
    fs::copy_file(plan->video_out, plan->base_out, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        discard_rerender_files(*plan);
        return fail(AppError::os("WRITE_FAILED", "Write failed", ec));
    }

    auto entry = commit_rerender(ctx, folder, short_id, *plan);
    if (entry) ctx.events.emit("shorts-short-updated", to_json(*entry));
    return entry;
}

Result<GeneratedShort> update_short_captions(AppContext& ctx, const std::string& project_id,
                                             const std::string& short_id, const std::vector<CaptionLine>& captions) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    // Runs on the command's thread as a job, so shutdown ends its FFmpeg and waits for it.
    Result<GeneratedShort> result = fail(AppError::plain("TASK_FAILED", "Caption re-render did not run"));
    auto ran = ctx.state.jobs.run_here(short_render_spec(project_id, *folder, short_id), [&](const JobRunner::CancelFlag& cancel) {
        result = rerender_short_captions(ctx, *folder, short_id, CaptionRerender{.lines = captions, .position = {}},
                                         cancel.get());
    });
    if (!ran) return fail(AppError::plain("TASK_FAILED", ran.error()));
    return result;
}

Result<GeneratedShort> update_caption_position(AppContext& ctx, const std::string& project_id,
                                               const std::string& short_id, double pos_x, double pos_y) {
    auto folder = project_folder(ctx, project_id);
    if (!folder) return fail(folder.error());
    const CaptionPosition position{clamp_percent(pos_x), clamp_percent(pos_y)};

    GeneratedShort updated;
    {
        auto held = lock_shorts_catalog(ctx.state.shorts_catalog, *folder);
        position_overrides(held, *folder)[short_id] = position;
        auto found = find_short(*folder, short_id);
        if (!found) return fail(found.error());
        GeneratedShort& entry = found->entry();
        if (!entry.renderConfig) entry.renderConfig = ShortsConfig{};
        entry.renderConfig->captionPosX = position.posX;
        entry.renderConfig->captionPosY = position.posY;
        if (auto stored = store_shorts_catalog(*folder, found->catalog); !stored) return fail(stored.error());
        updated = entry;
    }

    auto started = ctx.state.jobs.start(short_render_spec(project_id, *folder, short_id), [&ctx, folder = *folder, short_id](
                                                                                  const JobRunner::CancelFlag& cancel) {
        if (cancel->load()) return;  // a newer move came before this one could start
        // No position passed: the stored one is the user's latest move even when a later move's
        // re-render ran first.
        auto rendered = rerender_short_captions(ctx, folder, short_id, CaptionRerender{}, cancel.get());
        if (!rendered && !cancel->load()) {
            std::cerr << "[shorts] caption re-render: " << rendered.error().message << "\n" << std::flush;
        }
    });
    // The position is stored; only its render could not start.
    if (!started) std::cerr << "[shorts] caption re-render: " << started.error() << "\n" << std::flush;
    return updated;
}

Result<void> save_short_copy(const fs::path& source, const fs::path& destination) {
    const fs::path temp = destination.parent_path() /
                          utf8_path(fmt::format(".{}.{}.tmp", destination.filename().string(), random_hex(6)));
    std::error_code ec;
    fs::copy_file(source, temp, ec);
    if (!ec) fs::rename(temp, destination, ec);
    if (ec) {
        remove_quietly(temp);
        return fail(AppError::os("COPY_FAILED", "Failed to save short", ec));
    }
    return {};
}

}  // namespace vantora
