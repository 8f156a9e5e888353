/*
 * Builds and runs the FFmpeg commands that cut a short from a source video and that burn a caption
 * overlay into a finished short. The filter builders turn a ShortsConfig into a video filter for
 * the chosen fit and background, and render_short_arguments assembles the full argument list.
 * render_short runs FFmpeg into a hidden partial file, reports progress from FFmpeg's progress
 * output, and renames the file into place only after a successful run. Rendering and burning both
 * retry once with libx264 when another encoder fails and the job was not cancelled.
 */
#include "services/shorts/short_render.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/process.hpp"
#include "services/framing/crop_filter.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/tools/ffmpeg_log.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// Colour digits used whenever the configured colour is not six or eight hex digits.
constexpr std::string_view kDefaultColorDigits = "0f0f14";

std::string seconds_arg(double seconds) { return fmt::format("{:.3f}", seconds); }

// The first six lines of FFmpeg's standard error joined by single spaces.
std::string first_error_lines(std::string_view err_bytes) {
    const std::string text = decode_utf8_lossy(err_bytes);
    std::string joined;
    std::size_t pos = 0;
    // Stops after six lines or at the end of the text, and a trailing newline adds no empty line.
    // For "a\r\nb\n" the result is "a b".
    for (int line = 0; line < 6 && pos < text.size(); ++line) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view piece(text.data() + pos, end - pos);
        if (piece.ends_with('\r')) piece.remove_suffix(1);
        if (line > 0) joined += ' ';
        joined += piece;
        pos = end + 1;
    }
    return joined;
}

bool has_content(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // A file that cannot be sized counts as empty, so a missing output is treated like an empty
    // one.
    return !ec && size > 0;
}

bool image_background_usable(const ShortsConfig& config) {
    // An image background needs the mode "image" and a non-empty path naming an existing regular
    // file; otherwise the video-based backgrounds are used.
    if (config.backgroundMode != "image" || !config.backgroundImagePath || config.backgroundImagePath->empty()) {
        return false;
    }
    std::error_code ec;
    return fs::is_regular_file(utf8_path(*config.backgroundImagePath), ec);
}

std::optional<fs::path> folder_of(const std::optional<fs::path>& file) {
    if (!file || file->parent_path().empty()) return std::nullopt;
    return file->parent_path();
}

std::optional<std::string> subtitle_name_of(const ShortRenderRequest& request) {
    if (!request.subtitle_file) return std::nullopt;
    // Only the file name is returned: FFmpeg runs with the subtitle's folder as its working folder
    // (see render_short), so the ass filter finds the file by name alone.
    return request.subtitle_file->filename().string();
}

}  // namespace

VideoEncoder VideoEncoder::libx264() {
    return {"libx264", {"-preset", "superfast", "-crf", "20", "-pix_fmt", "yuv420p", "-threads", "0"}};
}

AssFrame short_output_size(std::string_view aspect_ratio) { return ass_frame_for_aspect(aspect_ratio); }

std::string background_color_digits(std::string_view background_color) {
    std::string_view digits = background_color;
    if (digits.starts_with('#')) digits.remove_prefix(1);
    // A leading "#" is accepted, then every character must be a hex digit. "#1a2b3c" gives
    // "1a2b3c", "#abc" and "" give the default, and an eight-digit value is kept whole.
    const bool hex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!hex || (digits.size() != 6 && digits.size() != 8)) return std::string(kDefaultColorDigits);
    return std::string(digits);
}

FrameSize short_frame_size(const ShortsConfig& config) {
    const auto [w, h] = short_output_size(config.aspectRatio);
    return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

bool follows_speaker(const ShortsConfig& config) {
    // Tracking is off when a usable image background is set, because the image branch builds its
    // own graph and takes no crop path.
    return config.videoFit == "track" && !image_background_usable(config);
}

std::string short_video_filter(const ShortsConfig& config, std::optional<std::string_view> subtitle_name,
                               const std::optional<CropPath>& crop_path) {
    const auto [w, h] = short_output_size(config.aspectRatio);
    // The foreground for the blurred branches is scaled to the frame width keeping its aspect
    // ratio, with the height rounded to an even number (-2). The split below labels the source
    // [orig].
    const std::string fg = fmt::format("[orig]scale={}:-2:force_original_aspect_ratio=decrease[fg]", w);
    // A crop path counts only for the "track" fit and only when usable_crop_path accepts it;
    // otherwise "track" falls back to the centred cover crop.
    const auto usable_path = config.videoFit == "track" && crop_path ? usable_crop_path(*crop_path) : std::nullopt;
    std::string chain;
    if (usable_path) {
        chain = tracked_crop_filter(*usable_path, short_frame_size(config));
    } else if (config.videoFit == "cover" || config.videoFit == "track") {
        chain = fmt::format("scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}", w, h);
    } else if (config.backgroundMode == "color") {
        // Bounded by both sides: scaled to the width alone, a source narrower than the frame
        // (4:3 into 16:9, portrait into 1:1) would be taller than the pad and fail the render.
        chain = fmt::format("scale={0}:{1}:force_original_aspect_ratio=decrease:force_divisible_by=2,"
                            "pad={0}:{1}:(ow-iw)/2:(oh-ih)/2:color=0x{2}",
                            w, h, background_color_digits(config.backgroundColor));
    } else if (config.videoFit == "fit") {
        // A cheap blur: the copy is shrunk to a quarter of each side, blurred and scaled back,
        // e.g. a 1080x1920 frame blurs at 270x480. The sharp foreground is then centred on it.
        chain = fmt::format("split[orig][b];[b]scale={}:{},boxblur=8:4,scale={}:{}[bg];{};[bg][fg]overlay=(W-w)/2:(H-h)/2",
                            w / 4, h / 4, w, h, fg);
    } else {
        chain = fmt::format(
            "split[orig][b];[b]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1},boxblur=20:10[bg];{2};"
            "[bg][fg]overlay=(W-w)/2:(H-h)/2",
            w, h, fg);
    }
    // Appended with a comma, so subtitles are drawn on the finished frame after any overlay or
    // pad.
    if (subtitle_name) chain += fmt::format(",ass={}", *subtitle_name);
    return chain;
}

std::string image_background_filter(const ShortsConfig& config, std::optional<std::string_view> subtitle_name) {
    const auto [w, h] = short_output_size(config.aspectRatio);
    // Input 0 is the looped image, cropped to cover the frame. Input 1 is the source, scaled to
    // the frame width and centred on the image; with subtitles the output label becomes [outf]
    // instead of [outv].
    std::string graph = fmt::format(
        "[0:v]scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}[bg];"
        "[1:v]scale={0}:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2[outv]",
        w, h);
    if (subtitle_name) graph += fmt::format(";[outv]ass={}[outf]", *subtitle_name);
    return graph;
}

std::vector<std::string> render_short_arguments(const ShortRenderRequest& request, bool image_usable) {
    const bool image = image_usable && request.config.backgroundImagePath.has_value();
    const auto subtitle = subtitle_name_of(request);
    std::vector<std::string> args = {"-hide_banner", "-y"};
    // Progress lines go to standard output only when a callback will read them; -nostats keeps the
    // usual status line out of standard error.
    if (request.on_progress) args.insert(args.end(), {"-progress", "pipe:1", "-nostats"});
    // The image is the first input, so the source becomes input 1 and its audio is mapped as 1:a.
    // -loop 1 makes the still image an endless video stream.
    if (image) args.insert(args.end(), {"-loop", "1", "-i", *request.config.backgroundImagePath});
    // Placing -ss before -i seeks the source input to the start, and -t limits the read to the
    // short's duration.
    args.insert(args.end(), {"-ss", seconds_arg(request.start_sec), "-i", request.source.string(), "-t",
                             seconds_arg(request.duration_sec)});
    if (image) {
        args.insert(args.end(), {"-filter_complex", image_background_filter(request.config, subtitle), "-map",
                                 subtitle ? "[outf]" : "[outv]", "-map", "1:a?"});
    } else {
        args.insert(args.end(),
                    {"-vf", short_video_filter(request.config, subtitle, request.crop_path), "-map", "0:v:0", "-map", "0:a?"});
    }
    args.insert(args.end(), {"-c:v", request.encoder.name});
    args.insert(args.end(), request.encoder.args.begin(), request.encoder.args.end());
    // -shortest ends the output with its shortest stream, which stops the endless looped image at
    // the end of the clip. +faststart moves the index to the front of the file.
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-shortest", "-movflags", "+faststart"});
    args.push_back(request.output.string());
    return args;
}

fs::path partial_output_path(const fs::path& output) {
    // The partial file gets a hidden name in the same folder: "clip.mp4" becomes
    // ".clip.partial.mp4", so the final rename stays within one folder.
    return output.parent_path() / utf8_path("." + output.stem().string() + ".partial.mp4");
}

std::optional<double> render_progress_fraction(std::string_view progress_line, double duration_sec) {
    const auto written_us = parse_out_time_us(progress_line);
    // There is no fraction without an out_time value or without a positive duration (NaN
    // included). For example, 15000000 µs of a 30 s short gives 0.5, and overruns clamp to 1.
    if (!written_us || !(duration_sec > 0)) return std::nullopt;
    return std::clamp(static_cast<double>(*written_us) / (duration_sec * 1e6), 0.0, 1.0);
}

Result<void> render_short(const fs::path& ffmpeg, const ShortRenderRequest& request) {
    ShortRenderRequest partial = request;
    // FFmpeg writes to the partial file; request.output appears only through the rename after a
    // successful run.
    partial.output = partial_output_path(request.output);
    const auto args = render_short_arguments(partial, image_background_usable(request.config));
    platform::ProcessRequest run{.program = ffmpeg,
                                 .args = args,
                                 .working_dir = folder_of(request.subtitle_file),
                                 .env = request.fonts.ffmpeg_environment(),
                                 .cancel = request.cancel};
    if (request.on_progress) {
        run.stream_lines = platform::OutputStream::Stdout;
        run.on_line = [&request](std::string_view line) {
            if (auto fraction = render_progress_fraction(line, request.duration_sec)) request.on_progress(*fraction);
        };
    }
    auto result = platform::run_process(run);
    if (request.log_path) {
        // The log records every attempt, including a failure to start; a failure to append is
        // ignored and does not change the result.
        const std::string header = "ffmpeg short render " + request.output.filename().string();
        (void)append_ffmpeg_log(*request.log_path, header,
                                result ? tool_log_body(*result) : "failed to start: " + result.error());
    }
    std::error_code ec;
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "FFmpeg render failed", result.error()));
    if (result->cancelled) {
        fs::remove(partial.output, ec);
        return fail(AppError::plain("FFMPEG_FAILED", "Clip render cancelled"));
    }
    // A zero exit with an empty or missing file still counts as a failure, and its error text is
    // the first lines of FFmpeg's standard error. Cancellation and failures both remove the
    // partial file.
    if (!result->success() || !has_content(partial.output)) {
        fs::remove(partial.output, ec);
        return fail(AppError::os("FFMPEG_FAILED", "Clip render failed", first_error_lines(result->err)));
    }
    fs::rename(partial.output, request.output, ec);
    if (ec) {
        fs::remove(partial.output, ec);
        return fail(AppError::os("WRITE_FAILED", "Failed to save rendered short", ec));
    }
    return {};
}

Result<void> render_short_with_fallback(const fs::path& ffmpeg, ShortRenderRequest request, std::ostream& log) {
    auto first = render_short(ffmpeg, request);
    // There is no retry after success, when libx264 already failed, or when the cancel flag is
    // set, so a cancelled job is not started again. Because request is a copy, switching its
    // encoder leaves the caller's request untouched.
    if (first || request.encoder.name == "libx264" || (request.cancel != nullptr && request.cancel->load())) return first;
    log << "[shorts] " << request.encoder.name << " failed, falling back to libx264: " << first.error().message
        << "\n";
    log.flush();
    request.encoder = VideoEncoder::libx264();
    return render_short(ffmpeg, request);
}

std::vector<std::string> burn_overlay_arguments(const fs::path& base, std::string_view overlay_name,
                                                const fs::path& output, const VideoEncoder& encoder) {
    std::vector<std::string> args = {"-hide_banner", "-y", "-i", base.string(), "-vf", fmt::format("ass={}", overlay_name),
                                     "-c:v", encoder.name};
    args.insert(args.end(), encoder.args.begin(), encoder.args.end());
    // Audio is copied as it is; only the video is re-encoded to draw the overlay.
    args.insert(args.end(), {"-c:a", "copy", "-movflags", "+faststart", output.string()});
    return args;
}

namespace {

Result<void> burn_once(const fs::path& ffmpeg, const fs::path& base, const fs::path& overlay_file,
                       const fs::path& output, const VideoEncoder& encoder, const CaptionFonts& fonts,
                       const std::atomic<bool>* cancel) {
    // FFmpeg runs in the overlay's folder so the ass filter can name the file alone. It writes
    // straight to output, with no partial file.
    auto result = platform::run_process(
        {.program = ffmpeg,
         .args = burn_overlay_arguments(base, overlay_file.filename().string(), output, encoder),
         .working_dir = overlay_file.parent_path(),
         .env = fonts.ffmpeg_environment(),
         .cancel = cancel});
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "Caption burn failed", result.error()));
    if (result->cancelled) return fail(AppError::plain("FFMPEG_FAILED", "Caption burn cancelled"));
    if (result->success() && has_content(output)) return {};
    return fail(AppError::os("FFMPEG_FAILED", "Caption burn failed", first_error_lines(result->err)));
}

}  // namespace

Result<void> burn_overlay(const fs::path& ffmpeg, const fs::path& base, const fs::path& overlay_file,
                          const fs::path& output, const VideoEncoder& encoder, std::ostream& log,
                          const CaptionFonts& fonts, const std::atomic<bool>* cancel) {
    // Both parts are needed: the folder becomes FFmpeg's working folder and the file name goes
    // into the filter.
    if (overlay_file.parent_path().empty()) return fail(AppError::plain("CAPTION_FAILED", "Invalid caption path"));
    if (overlay_file.filename().empty()) return fail(AppError::plain("CAPTION_FAILED", "Invalid caption file"));
    auto first = burn_once(ffmpeg, base, overlay_file, output, encoder, fonts, cancel);
    // The retry rule is the same as in render_short_with_fallback: one libx264 attempt unless the
    // first succeeded, already used libx264 or was cancelled.
    if (first || encoder.name == "libx264" || (cancel != nullptr && cancel->load())) return first;
    log << "[shorts] text overlay " << encoder.name << " failed, retry libx264: " << first.error().message << "\n";
    log.flush();
    return burn_once(ffmpeg, base, overlay_file, output, VideoEncoder::libx264(), fonts, cancel);
}

}  // namespace vantora
