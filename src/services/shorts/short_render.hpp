#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"
#include "services/captions/ass_writer.hpp"
#include "services/captions/caption_fonts.hpp"
#include "services/framing/crop_geometry.hpp"

// One short: a window of the source video fitted into the chosen frame over a background, with
// the caption file burned in, encoded H.264/AAC. The *_arguments / *_filter functions are pure.
namespace vantora {

struct VideoEncoder {
    std::string name;
    std::vector<std::string> args;

    // "libx264" -preset superfast -crf 20 -pix_fmt yuv420p -threads 0: the run encoder and the fallback.
    static VideoEncoder libx264();
};

struct ShortRenderRequest {
    std::filesystem::path source;
    double start_sec = 0;
    double duration_sec = 0;
    std::filesystem::path output;
    ShortsConfig config;
    VideoEncoder encoder = VideoEncoder::libx264();
    // The caption file; FFmpeg runs in its folder and names it without a path.
    std::optional<std::filesystem::path> subtitle_file;
    // The job's cancel flag: once set, FFmpeg is ended and the render fails.
    const std::atomic<bool>* cancel = nullptr;
    // The project's FFmpeg run log; each attempt appends its command's outcome there.
    std::optional<std::filesystem::path> log_path;
    // The font configuration FFmpeg draws the captions with (none: the system's fonts).
    CaptionFonts fonts;
    // videoFit "track": where the crop window goes over the span (none, or unusable: the centre).
    std::optional<CropPath> crop_path;
    // When set, FFmpeg also writes its "-progress" lines on standard output, and this is called
    // on the rendering thread with the share of the window written so far (0–1) as they arrive.
    std::function<void(double fraction)> on_progress;
};

// Where a render writes before it is complete: "<folder>/.<stem>.partial.mp4" beside `output`
// (the extension keeps FFmpeg's format choice). Renamed over `output` only on success, so a failed
// or cancelled render never leaves a broken file under the final name.
std::filesystem::path partial_output_path(const std::filesystem::path& output);

// Output frame of an aspect ratio: "16:9" 1920×1080, "1:1" 1080×1080, else 1080×1920.
AssFrame short_output_size(std::string_view aspect_ratio);

// backgroundColor as FFmpeg's colour digits: "#RRGGBB" or "RRGGBB", optionally with two alpha
// digits, gives the digits as written without the "#"; anything else (which could add filters to
// the graph) gives the default "0f0f14".
std::string background_color_digits(std::string_view background_color);

// The "-vf" chain for the colour, blur, fit, cover and track cases, ",ass=<subtitle_name>" appended
// when given. W×H from the aspect ratio. "track" crops along `crop_path` (a centre crop, as
// "cover", without a usable one) and, like "cover", fills the frame whatever the background mode.
std::string short_video_filter(const ShortsConfig& config, std::optional<std::string_view> subtitle_name,
                               const std::optional<CropPath>& crop_path = std::nullopt);

// videoFit "track" where it applies: not under a usable background picture, which keeps the
// whole video over the picture as it does for every fit.
bool follows_speaker(const ShortsConfig& config);

// The output frame as a FrameSize.
FrameSize short_frame_size(const ShortsConfig& config);

// The "-filter_complex" graph of the image background (picture is input 0, video input 1).
std::string image_background_filter(const ShortsConfig& config, std::optional<std::string_view> subtitle_name);

// The whole FFmpeg argument list. `image_usable`: backgroundMode "image" with an existing picture
// file; without it an image request renders with the other modes' chains. A request with
// `on_progress` has "-progress", "pipe:1", "-nostats" right after "-hide_banner", "-y".
std::vector<std::string> render_short_arguments(const ShortRenderRequest& request, bool image_usable);

// Share of a render of `duration_sec` seconds that a "-progress" line says is written: its
// out_time_us over the duration, within 0–1; none for other lines and durations not above 0.
// ("out_time_us=15000000", 30) → 0.5.
std::optional<double> render_progress_fraction(std::string_view progress_line, double duration_sec);

// Runs FFmpeg (in the subtitle file's folder when there is one) into the partial output, then
// renames it over `output`. Success needs exit 0 and a non-empty file. FFMPEG_FAILED "FFmpeg render failed: <reason>" when FFmpeg cannot start,
// "Clip render failed: <first six lines of standard error joined by spaces>" otherwise.
Result<void> render_short(const std::filesystem::path& ffmpeg, const ShortRenderRequest& request);

// render_short; when the encoder is not libx264 and it fails, prints "[shorts] <encoder> failed,
// falling back to libx264: <error>" to `log` and renders once more with libx264.
Result<void> render_short_with_fallback(const std::filesystem::path& ffmpeg, ShortRenderRequest request,
                                        std::ostream& log);

// FFmpeg arguments that burn an overlay subtitle file onto a finished short:
// -hide_banner -y -i <base> -vf ass=<overlay name> -c:v <encoder...> -c:a copy -movflags +faststart <output>.
std::vector<std::string> burn_overlay_arguments(const std::filesystem::path& base, std::string_view overlay_name,
                                                const std::filesystem::path& output, const VideoEncoder& encoder);

// Runs that command in the overlay file's folder. CAPTION_FAILED "Invalid caption path" when the
// overlay path has no folder or name; FFMPEG_FAILED "Caption burn failed: <reason or FFmpeg's first
// error lines>" when FFmpeg cannot start, fails or leaves no output. A non-libx264 encoder that
// fails is retried once with libx264 after "[shorts] text overlay <encoder> failed, retry libx264: <error>".
// Once `cancel` is set FFmpeg is ended and the burn fails ("Caption burn cancelled", no retry);
// what it wrote to `output` is the caller's to remove.
Result<void> burn_overlay(const std::filesystem::path& ffmpeg, const std::filesystem::path& base,
                          const std::filesystem::path& overlay_file, const std::filesystem::path& output,
                          const VideoEncoder& encoder, std::ostream& log, const CaptionFonts& fonts = {},
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace vantora
