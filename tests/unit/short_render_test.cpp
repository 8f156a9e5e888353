/*
 * Pins the exact command-line arguments and filter strings that the short renderer builds from a
 * ShortsConfig. The tests cover the output frame size, the checking of the background color, the
 * -vf chains and the image-background -filter_complex graph. They also cover whole argument lists
 * from render_short_arguments and burn_overlay_arguments, and reading progress lines as a
 * fraction. Many expected argument lists are built with the same filter functions under test, so
 * those cases check argument order and stream mapping rather than filter text again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/shorts/short_render.hpp"

namespace vantora {
namespace {

using Args = std::vector<std::string>;

// Builds a ShortsConfig with only the four fields these tests vary. The default color is the same
// value the color checks fall back to.
ShortsConfig config(const char* aspect, const char* mode, const char* fit, const char* color = "#0f0f14") {
    ShortsConfig c;
    c.aspectRatio = aspect;
    c.backgroundMode = mode;
    c.videoFit = fit;
    c.backgroundColor = color;
    return c;
}

TEST(ShortRender, OutputSizeFollowsTheAspectRatio) {
    struct Case {
        const char* aspect;
        unsigned w, h;
    };
    // Only 16:9 and 1:1 get their own frames. Any other text, including 4:3 and the empty string,
    // falls back to the vertical 1080×1920 frame.
    const Case cases[] = {{"16:9", 1920, 1080}, {"1:1", 1080, 1080}, {"9:16", 1080, 1920}, {"4:3", 1080, 1920}, {"", 1080, 1920}};
    for (const auto& c : cases) {
        const auto frame = short_output_size(c.aspect);
        EXPECT_EQ(frame.width, c.w) << c.aspect;
        EXPECT_EQ(frame.height, c.h) << c.aspect;
    }
}

TEST(ShortRender, BackgroundColorAcceptsOnlyHexDigits) {
    struct Case {
        const char* given;
        const char* digits;
    };
    // Accepted input is an optional single '#' followed by exactly six or eight hex digits.
    // Anything else returns the default 0f0f14 rather than a trimmed value: lengths 5, 7 or 9, a
    // doubled '#', a leading space, a color name, or valid digits followed by filter syntax.
    const Case cases[] = {
        {"#0f0f14", "0f0f14"},
        {"0f0f14", "0f0f14"},
        {"#A1B2C3", "A1B2C3"},
        {"#11223344", "11223344"},
        {"11223344", "11223344"},
        {"", "0f0f14"},
        {"#", "0f0f14"},
        {"##112233", "0f0f14"},
        {"#12345", "0f0f14"},
        {"#1234567", "0f0f14"},
        {"#123456789", "0f0f14"},
        {"#12345g", "0f0f14"},
        {"red", "0f0f14"},
        {"0f0f14,drawtext=text=pwned", "0f0f14"},
        {"0f0f14:x=1", "0f0f14"},
        {"0f0f14;[0:v]null", "0f0f14"},
        {" 0f0f14", "0f0f14"},
    };
    for (const auto& c : cases) EXPECT_EQ(background_color_digits(c.given), c.digits) << '"' << c.given << '"';
}

TEST(ShortRender, VideoFilterChains) {
    struct Case {
        const char* name;
        ShortsConfig config;
        std::optional<std::string> subtitle;
        const char* filter;
    };
    // Fill blur puts a blurred copy, cropped to the frame, behind the video scaled to the frame
    // width. Fit blur shrinks the background to a quarter (1080 becomes 270, 1920×1080 becomes
    // 480×270), blurs it less and scales it back. Color pads with the checked digits, cover only
    // crops, and a subtitle appends an ass filter last.
    const Case cases[] = {
        {"9:16 fill blur with captions", config("9:16", "blur", "fill"), "short_001_30s.ass",
         "split[orig][b];[b]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,boxblur=20:10[bg];"
         "[orig]scale=1080:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2,"
         "ass=short_001_30s.ass"},
        {"unknown fit and mode render as fill blur", config("9:16", "sparkles", "stretch"), std::nullopt,
         "split[orig][b];[b]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,boxblur=20:10[bg];"
         "[orig]scale=1080:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2"},
        {"1:1 fit", config("1:1", "blur", "fit"), std::nullopt,
         "split[orig][b];[b]scale=270:270,boxblur=8:4,scale=1080:1080[bg];"
         "[orig]scale=1080:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2"},
        {"16:9 fit with captions", config("16:9", "blur", "fit"), "a.ass",
         "split[orig][b];[b]scale=480:270,boxblur=8:4,scale=1920:1080[bg];"
         "[orig]scale=1920:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2,ass=a.ass"},
        {"color with #", config("9:16", "color", "fill", "#1a2b3c"), std::nullopt,
         "scale=1080:1920:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=0x1a2b3c"},
        {"color without #", config("9:16", "color", "fit", "1a2b3c"), "c.ass",
         "scale=1080:1920:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=0x1a2b3c,"
         "ass=c.ass"},
        {"color that would add a filter", config("1:1", "color", "fill", "0f0f14,drawtext=text=x"), std::nullopt,
         "scale=1080:1080:force_original_aspect_ratio=decrease:force_divisible_by=2,pad=1080:1080:(ow-iw)/2:(oh-ih)/2:color=0x0f0f14"},
        {"cover beats color", config("16:9", "color", "cover", "#ffffff"), "s.ass",
         "scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,ass=s.ass"},
        {"cover with blur", config("9:16", "blur", "cover"), std::nullopt,
         "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The subtitle goes in as a string_view into the case's own string, which outlives the
        // call.
        EXPECT_EQ(short_video_filter(c.config, c.subtitle ? std::optional<std::string_view>(*c.subtitle) : std::nullopt),
                  c.filter);
    }
}

// Input 0 is the picture and input 1 the video. With a subtitle file, the overlay result [outv] is
// passed through ass into [outf], so a subtitled render has to map [outf] instead.
TEST(ShortRender, ImageBackgroundGraph) {
    const auto c = config("9:16", "image", "fill");
    EXPECT_EQ(image_background_filter(c, std::nullopt),
              "[0:v]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920[bg];"
              "[1:v]scale=1080:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2[outv]");
    EXPECT_EQ(image_background_filter(config("1:1", "image", "cover"), "short_002_30s.ass"),
              "[0:v]scale=1080:1080:force_original_aspect_ratio=increase,crop=1080:1080[bg];"
              "[1:v]scale=1080:-2:force_original_aspect_ratio=decrease[fg];[bg][fg]overlay=(W-w)/2:(H-h)/2[outv];"
              "[outv]ass=short_002_30s.ass[outf]");
}

// Encoder and audio settings that follow the stream maps in the libx264 renders. with_tail appends
// them and then the output path, which ends the list.
const Args kTail = {"-c:v", "libx264", "-preset", "superfast", "-crf", "20", "-pix_fmt", "yuv420p", "-threads", "0",
                    "-c:a", "aac", "-b:a", "128k", "-shortest", "-movflags", "+faststart"};

Args with_tail(Args head, const std::string& output) {
    head.insert(head.end(), kTail.begin(), kTail.end());
    head.push_back(output);
    return head;
}

TEST(ShortRender, FullArgumentLists) {
    // 29.99951 s is printed to three decimals as 30.000. Only the subtitle file's name, not its
    // folder, reaches the ass filter.
    ShortRenderRequest blur{.source = "/w/P/Original/v.mp4",
                            .start_sec = 30,
                            .duration_sec = 29.99951,
                            .output = "/w/P/Export/short_002_30s.mp4",
                            .config = config("9:16", "blur", "fill"),
                            .encoder = VideoEncoder::libx264(),
                            .subtitle_file = "/w/P/Export/short_002_30s.ass"};
    EXPECT_EQ(render_short_arguments(blur, false),
              with_tail({"-hide_banner", "-y", "-ss", "30.000", "-i", "/w/P/Original/v.mp4", "-t", "30.000", "-vf",
                         short_video_filter(blur.config, "short_002_30s.ass"), "-map", "0:v:0", "-map", "0:a?"},
                        "/w/P/Export/short_002_30s.mp4"));

    ShortRenderRequest image = blur;
    image.start_sec = 1.23456;
    image.duration_sec = 10;
    image.config = config("9:16", "image", "fill");
    image.config.backgroundImagePath = "/pictures/bg.png";
    // The second argument marks the background picture as usable. The picture is then looped as
    // input 0 ahead of the seeked video, so the audio map becomes 1:a? and the start 1.23456
    // prints as 1.235.
    EXPECT_EQ(render_short_arguments(image, true),
              with_tail({"-hide_banner", "-y", "-loop", "1", "-i", "/pictures/bg.png", "-ss", "1.235", "-i",
                         "/w/P/Original/v.mp4", "-t", "10.000", "-filter_complex",
                         image_background_filter(image.config, "short_002_30s.ass"), "-map", "[outf]", "-map", "1:a?"},
                        "/w/P/Export/short_002_30s.mp4"));

    // Without a subtitle file the graph ends at [outv], so that label is mapped instead of [outf].
    image.subtitle_file.reset();
    EXPECT_EQ(render_short_arguments(image, true),
              with_tail({"-hide_banner", "-y", "-loop", "1", "-i", "/pictures/bg.png", "-ss", "1.235", "-i",
                         "/w/P/Original/v.mp4", "-t", "10.000", "-filter_complex",
                         image_background_filter(image.config, std::nullopt), "-map", "[outv]", "-map", "1:a?"},
                        "/w/P/Export/short_002_30s.mp4"));

    // An unusable picture renders with the blur chain and maps the video's own streams.
    EXPECT_EQ(render_short_arguments(image, false),
              with_tail({"-hide_banner", "-y", "-ss", "1.235", "-i", "/w/P/Original/v.mp4", "-t", "10.000", "-vf",
                         short_video_filter(image.config, std::nullopt), "-map", "0:v:0", "-map", "0:a?"},
                        "/w/P/Export/short_002_30s.mp4"));

    // A different encoder replaces the whole libx264 block (preset, crf, pix_fmt, threads) with
    // its own name and flags. The audio and container flags stay as they were.
    ShortRenderRequest other_encoder = blur;
    other_encoder.subtitle_file.reset();
    other_encoder.encoder = {"h264_nvenc", {"-preset", "p4"}};
    EXPECT_EQ(render_short_arguments(other_encoder, false),
              (Args{"-hide_banner", "-y", "-ss", "30.000", "-i", "/w/P/Original/v.mp4", "-t", "30.000", "-vf",
                    short_video_filter(blur.config, std::nullopt), "-map", "0:v:0", "-map", "0:a?", "-c:v",
                    "h264_nvenc", "-preset", "p4", "-c:a", "aac", "-b:a", "128k", "-shortest", "-movflags",
                    "+faststart", "/w/P/Export/short_002_30s.mp4"}));
}

TEST(ShortRender, AProgressListenerAsksForProgressLinesAndNothingElseChanges) {
    ShortRenderRequest plain{.source = "/w/P/Original/v.mp4",
                             .start_sec = 0,
                             .duration_sec = 30,
                             .output = "/w/P/Export/short_001_30s.mp4",
                             .config = config("9:16", "blur", "fill")};
    ShortRenderRequest watched = plain;
    watched.on_progress = [](double) {};
    Args expected = render_short_arguments(plain, false);
    // The three progress flags sit right after -hide_banner and -y, and every other argument keeps
    // its relative place.
    expected.insert(expected.begin() + 2, {"-progress", "pipe:1", "-nostats"});
    EXPECT_EQ(render_short_arguments(watched, false), expected);
}

TEST(ShortRender, ProgressFractionFromProgressLines) {
    struct Case {
        const char* line;
        double duration;
        std::optional<double> fraction;
    };
    // The fraction is out_time_us divided by the duration in microseconds, capped at 1. Another
    // key, a non-numeric value, or a duration at or below zero gives no fraction.
    const Case cases[] = {
        {"out_time_us=15000000", 30, 0.5},
        {"out_time_us=0", 30, 0.0},
        {"out_time_us=45000000", 30, 1.0},  // the last frame may run past the window
        {"out_time_us=N/A", 30, std::nullopt},
        {"out_time_ms=15000000", 30, std::nullopt},
        {"progress=continue", 30, std::nullopt},
        {"out_time_us=15000000", 0, std::nullopt},
        {"out_time_us=15000000", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_progress_fraction(c.line, c.duration), c.fraction) << c.line << " / " << c.duration;
    }
}

TEST(ShortRender, OverlayBurnArguments) {
    // Burning an overlay has no seek, no stream maps and no -shortest. It re-encodes video with
    // the given encoder and copies the audio stream instead of encoding it.
    EXPECT_EQ(burn_overlay_arguments("/w/P/Export/short_001_30s_base.mp4", "overlay_x_ab12.ass",
                                     "/w/P/Export/.short_001_30s.tmp.mp4", VideoEncoder::libx264()),
              (Args{"-hide_banner", "-y", "-i", "/w/P/Export/short_001_30s_base.mp4", "-vf", "ass=overlay_x_ab12.ass",
                    "-c:v", "libx264", "-preset", "superfast", "-crf", "20", "-pix_fmt", "yuv420p", "-threads", "0",
                    "-c:a", "copy", "-movflags", "+faststart", "/w/P/Export/.short_001_30s.tmp.mp4"}));
}

}  // namespace
}  // namespace vantora
