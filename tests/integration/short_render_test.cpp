// Short rendering with the real FFmpeg on generated clips, and with stand-in scripts where FFmpeg
// has to misbehave (exit 0 without output, failing encoders).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "integration/processing_support.hpp"
#include "services/captions/ass_writer.hpp"
#include "services/shorts/short_render.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_script;
using testing::processing::Clip;
using testing::processing::clip;
using testing::processing::probe_facts;
using testing::processing::run_tool;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";

// Frame at `seconds` scaled down to 54 × 96 (or 54 × 54) grey pixels.
std::string grey_frame(const fs::path& video, double seconds, const char* size = "54x96") {
    // Seeks before the input, decodes one frame and scales it to `size`, writing raw 8-bit grey
    // with one byte per pixel to standard output, so "54x96" gives 54 × 96 = 5184 bytes and
    // "54x54" gives 2916. The frames are compared byte by byte in changed_pixels.
    return run_tool("ffmpeg", {"-hide_banner", "-v", "error", "-ss", std::to_string(seconds), "-i", video.string(),
                               "-frames:v", "1", "-s", size, "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"})
        .out;
}

// The arguments as the stand-in's "$*" prints them.
std::string join_args(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

// Counts the pixels whose grey levels differ by more than 40, so 100 against 130 is not counted
// but 100 against 150 is. Only the shorter length is compared, so an empty frame gives 0.
std::size_t changed_pixels(const std::string& a, const std::string& b) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Each byte goes through unsigned char first so that levels above 127 do not turn negative
        // before the difference is taken.
        if (std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))) > 40) ++changed;
    }
    return changed;
}

class ShortRenderRun : public ::testing::Test {
protected:
    // A 2 s window starting 0.5 s into the source, encoded with libx264 and without subtitles.
    // `output_name` is placed in the test's folder, and the aspect, background and fit come from
    // `config`.
    ShortRenderRequest request(Clip source, const std::string& output_name, ShortsConfig config = {}) {
        return ShortRenderRequest{.source = clip(source),
                                  .start_sec = 0.5,
                                  .duration_sec = 2,
                                  .output = dir_ / output_name,
                                  .config = std::move(config),
                                  .encoder = VideoEncoder::libx264(),
                                  .subtitle_file = std::nullopt};
    }
    TempDir dir_;
};

TEST_F(ShortRenderRun, NineSixteenBlurWithCaptionsIsAFullSizeH264AacShortWithTheCaptionsBurnedIn) {
    // The caption shows from 0.2 s to 1.8 s of the short. So the frame at 1.0 s must show it, and
    // the frame at 1.85 s must not.
    const std::vector<CaptionLine> captions = {{0.2, 1.8, "hello big world"}};
    // The captions are laid out for 1080 × 1920, the frame size the default config renders, as the
    // size checks below confirm.
    ASSERT_TRUE(write_ass_captions(dir_ / "short_001_2s.ass", captions, "bold-center", "english", 1080, 1920,
                                   std::nullopt)
                    .has_value());
    auto with_captions = request(Clip::Tone3, "short_001_2s.mp4");
    with_captions.subtitle_file = dir_ / "short_001_2s.ass";
    auto rendered = render_short(kFfmpeg, with_captions);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;

    const auto facts = probe_facts(with_captions.output);
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1920);
    EXPECT_EQ(facts.video_codec, "h264");
    EXPECT_EQ(facts.audio_codec, "aac");
    EXPECT_GT(facts.duration, 1.5);
    EXPECT_LT(facts.duration, 2.6);

    // The same window without the subtitle file: the frames differ only while the caption shows.
    auto plain = request(Clip::Tone3, "plain.mp4");
    ASSERT_TRUE(render_short(kFfmpeg, plain).has_value());
    EXPECT_GT(changed_pixels(grey_frame(plain.output, 1.0), grey_frame(with_captions.output, 1.0)), 20u);
    EXPECT_EQ(changed_pixels(grey_frame(plain.output, 1.85), grey_frame(with_captions.output, 1.85)), 0u);
}

TEST_F(ShortRenderRun, EveryBackgroundAndFitRendersAtItsFrameSize) {
    struct Case {
        const char* aspect;
        const char* mode;
        const char* fit;
        const char* color;
        int w, h;
    };
    const Case cases[] = {
        {"1:1", "blur", "fit", "#0f0f14", 1080, 1080},
        {"16:9", "blur", "fill", "#0f0f14", 1920, 1080},
        {"9:16", "color", "fit", "#ff8800", 1080, 1920},
        {"16:9", "color", "fill", "#ff8800", 1920, 1080},  // a 4:3 source is bounded by the height
        {"9:16", "color", "fill", "0f0f14,drawtext=text=x", 1080, 1920},  // refused colour: the default
        {"9:16", "blur", "cover", "#0f0f14", 1080, 1920},
    };
    // Every case writes over the same out.mp4. The size is probed before the next case renders.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.aspect) + " " + c.mode + " " + c.fit);
        ShortsConfig config;
        config.aspectRatio = c.aspect;
        config.backgroundMode = c.mode;
        config.videoFit = c.fit;
        config.backgroundColor = c.color;
        auto r = request(Clip::Tone3, "out.mp4", config);
        auto rendered = render_short(kFfmpeg, r);
        ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
        const auto facts = probe_facts(r.output);
        EXPECT_EQ(facts.width, c.w);
        EXPECT_EQ(facts.height, c.h);
        EXPECT_EQ(facts.audio_codec, "aac");
    }
}

TEST_F(ShortRenderRun, ImageBackgroundUsesThePictureAndFallsBackToBlurWithoutIt) {
    // A 64 × 64 red still is the background picture.
    run_tool("ffmpeg", {"-hide_banner", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1",
                        (dir_ / "bg.png").string()});
    ShortsConfig config;
    config.aspectRatio = "1:1";
    config.backgroundMode = "image";
    config.backgroundImagePath = (dir_ / "bg.png").string();
    ASSERT_TRUE(write_ass_captions(dir_ / "c.ass", {{0.1, 1.9, "over the picture"}}, "capcut-box", "english", 1080,
                                   1080, std::nullopt)
                    .has_value());
    auto pictured = request(Clip::Tone3, "pictured.mp4", config);
    pictured.subtitle_file = dir_ / "c.ass";
    auto rendered = render_short(kFfmpeg, pictured);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
    auto facts = probe_facts(pictured.output);
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1080);
    EXPECT_EQ(facts.audio_codec, "aac");  // "1:a?": the video's sound, the picture being input 0
    EXPECT_LT(facts.duration, 2.6);       // the looped picture ends with the clip

    // The picture path now points at nothing. The render must still succeed at the 1:1 size, with
    // blur as the fallback.
    config.backgroundImagePath = (dir_ / "missing.png").string();
    auto missing = request(Clip::Tone3, "missing.mp4", config);
    rendered = render_short(kFfmpeg, missing);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
    facts = probe_facts(missing.output);
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1080);

    // Frames as the blur chain renders them: the picture's red is nowhere (top row stays blurred video).
    ShortsConfig blur = config;
    blur.backgroundMode = "blur";
    auto blurred = request(Clip::Tone3, "blurred.mp4", blur);
    ASSERT_TRUE(render_short(kFfmpeg, blurred).has_value());
    EXPECT_EQ(changed_pixels(grey_frame(missing.output, 1.0, "54x54"), grey_frame(blurred.output, 1.0, "54x54")), 0u);
    EXPECT_GT(changed_pixels(grey_frame(pictured.output, 1.85, "54x54"), grey_frame(blurred.output, 1.85, "54x54")),
              100u);
}

TEST_F(ShortRenderRun, ASourceWithoutAudioRendersVideoOnly) {
    auto r = request(Clip::Silent4, "silent.mp4");
    auto rendered = render_short(kFfmpeg, r);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
    const auto facts = probe_facts(r.output);
    EXPECT_EQ(facts.video_codec, "h264");
    // An empty codec name means the probe found no audio stream in the output.
    EXPECT_EQ(facts.audio_codec, "");
}

// A stand-in FFmpeg: records its folder and arguments, prints seven error lines, then behaves as
// `behaviour` says (shell text run with "$out" = the last argument).
fs::path fake_ffmpeg(const fs::path& folder, const std::string& behaviour) {
    // `for out; do :; done` loops over the positional arguments and leaves `out` holding the last
    // one, which is the output path. `pwd -P` records the working folder with symlinks resolved,
    // which is why the expected folder below goes through fs::canonical. The stderr text has a
    // CRLF ending and an empty fifth line, and the expected messages show how they are read: "\r"
    // dropped, the first six lines joined by spaces (the empty one leaving a double space), the
    // seventh left out.
    const fs::path script = folder / "fake-ffmpeg";
    write_script(script, "for out; do :; done\n"
                         "pwd -P >> \"" + (folder / "calls.txt").string() + "\"\n"
                         "echo \"$*\" >> \"" + (folder / "calls.txt").string() + "\"\n"
                         "printf 'line 1\\r\\nline 2\\nline 3\\nline 4\\n\\nline 6\\nline 7\\n' >&2\n" + behaviour);
    return script;
}

TEST_F(ShortRenderRun, FailuresAreReportedWithFfmpegsFirstErrorLines) {
    struct Case {
        const char* name;
        std::string behaviour;
    };
    // Exit 0 with an empty file, exit 0 with no file, exit 1 with a file, and death by SIGKILL all
    // count as failure. Success needs exit 0 and a non-empty output.
    const Case cases[] = {
        {"exit 0 with an empty file", ": > \"$out\"; exit 0"},
        {"exit 0 without a file", "exit 0"},
        {"exit 1 with a file", "echo data > \"$out\"; exit 1"},
        {"killed", "echo data > \"$out\"; kill -9 $$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tools;
        auto r = request(Clip::Tone3, "never.mp4");
        auto rendered = render_short(fake_ffmpeg(tools.path(), c.behaviour), r);
        ASSERT_FALSE(rendered.has_value());
        EXPECT_EQ(rendered.error().code, "FFMPEG_FAILED");
        EXPECT_EQ(rendered.error().message, "Clip render failed: line 1 line 2 line 3 line 4  line 6");
    }

    // When the program cannot be started, no stderr lines exist. The message carries the system's
    // error text under a different prefix.
    auto missing = render_short(dir_ / "no-such-ffmpeg", request(Clip::Tone3, "never.mp4"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "FFMPEG_FAILED");
    EXPECT_EQ(missing.error().message, "FFmpeg render failed: No such file or directory");
}

TEST_F(ShortRenderRun, AnotherEncoderFallsBackToLibx264OnceAndRunsInTheSubtitleFolder) {
    TempDir tools;
    const fs::path ffmpeg =
        fake_ffmpeg(tools.path(), "case \"$*\" in *h264_fake*) exit 1;; esac\necho data > \"$out\"; exit 0");
    testing::write_file(dir_ / "subs" / "short_001_2s.ass", "[Script Info]\n");
    auto r = request(Clip::Tone3, "fallback.mp4");
    r.subtitle_file = dir_ / "subs" / "short_001_2s.ass";
    // An encoder is a name plus its extra output options.
    r.encoder = {"h264_fake", {"-preset", "p1"}};
    std::ostringstream log;
    auto rendered = render_short_with_fallback(ffmpeg, r, log);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
    EXPECT_EQ(log.str(), "[shorts] h264_fake failed, falling back to libx264: Clip render failed: line 1 line 2 "
                         "line 3 line 4  line 6\n");
    const std::string calls = read_file(tools / "calls.txt");
    // Both runs must start in the subtitle file's folder.
    const std::string folder = fs::canonical(dir_ / "subs").string();
    // FFmpeg writes beside the target under a hidden name; only a finished file takes the real name.
    auto as_run = r;
    // Both runs' arguments are built for the partial path, not for the final one.
    as_run.output = partial_output_path(r.output);
    // Expected calls.txt: folder, first argument line with h264_fake, folder, second argument line
    // with libx264, in that order.
    EXPECT_EQ(calls, folder + "\n" + join_args(render_short_arguments(as_run, false)) + "\n" + folder +
                         "\n" + [&] {
                             auto second = as_run;
                             second.encoder = VideoEncoder::libx264();
                             return join_args(render_short_arguments(second, false));
                         }() + "\n");
    EXPECT_TRUE(fs::exists(r.output));
    // After success the finished file has the real name and no partial file is left.
    EXPECT_FALSE(fs::exists(as_run.output));

    // libx264 failing is final: one call, no log line.
    TempDir failing;
    std::ostringstream quiet;
    // as_run must carry the same encoder, or the expected argument line would still name
    // h264_fake.
    r.encoder = VideoEncoder::libx264();
    as_run.encoder = r.encoder;
    // `quiet` is a fresh stream, so an empty log proves the libx264 failure wrote no fallback
    // line.
    auto failed = render_short_with_fallback(fake_ffmpeg(failing.path(), "exit 1"), r, quiet);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(quiet.str(), "");
    EXPECT_EQ(read_file(failing / "calls.txt"),
              folder + "\n" + join_args(render_short_arguments(as_run, false)) + "\n");
}

TEST_F(ShortRenderRun, OverlayBurnPutsTheTextOnTopAndKeepsTheSound) {
    // The default config gives a 1080 × 1920 base short with sound, which the overlay is then
    // burned onto.
    auto base = request(Clip::Tone3, "base.mp4");
    ASSERT_TRUE(render_short(kFfmpeg, base).has_value());
    fs::create_directories(dir_ / "Export");
    const fs::path overlay = dir_ / "Export" / "overlay_x_1.ass";
    ASSERT_TRUE(write_overlay_ass(overlay, "My own text", 2).has_value());
    std::ostringstream log;
    auto burned = burn_overlay(kFfmpeg, base.output, overlay, dir_ / "burned.mp4", VideoEncoder::libx264(), log);
    ASSERT_TRUE(burned.has_value()) << burned.error().message;
    EXPECT_EQ(log.str(), "");
    const auto facts = probe_facts(dir_ / "burned.mp4");
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1920);
    EXPECT_EQ(facts.audio_codec, "aac");
    // At 1.0 s the overlay text must change more than 5 of the 5184 pixels.
    EXPECT_GT(changed_pixels(grey_frame(base.output, 1.0), grey_frame(dir_ / "burned.mp4", 1.0)), 5u);

    // A bare file name with no folder part is refused with CAPTION_FAILED instead of an FFmpeg
    // failure.
    auto no_folder = burn_overlay(kFfmpeg, base.output, "overlay.ass", dir_ / "x.mp4", VideoEncoder::libx264(), log);
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error(), AppError::plain("CAPTION_FAILED", "Invalid caption path"));

    TempDir tools;
    const fs::path failing = fake_ffmpeg(tools.path(), "exit 1");
    auto failed = burn_overlay(failing, base.output, overlay, dir_ / "x.mp4", {"h264_fake", {}}, log);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "FFMPEG_FAILED");
    EXPECT_EQ(failed.error().message, "Caption burn failed: line 1 line 2 line 3 line 4  line 6");
    EXPECT_EQ(log.str(), "[shorts] text overlay h264_fake failed, retry libx264: Caption burn failed: line 1 line 2 "
                         "line 3 line 4  line 6\n");

    // As with render_short, a program that cannot be started reports the system's error text, here
    // under the caption burn prefix.
    auto missing = burn_overlay(dir_ / "no-such-ffmpeg", base.output, overlay, dir_ / "x.mp4", VideoEncoder::libx264(), log);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Caption burn failed: No such file or directory");
}

}  // namespace
}  // namespace vantora
