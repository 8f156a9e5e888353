/*
 * Burns ASS caption files from the project's writer into a small synthetic clip with the real
 * FFmpeg and compares the decoded grey frames with a decode that has no subtitles. The suite
 * creates the clip and the plain frames once in SetUpTestSuite and shares them through static
 * pointers. Each test writes its .ass file into that same folder, because ffmpeg runs there and
 * the ass filter is given a bare file name. A caption counts as drawn when enough pixels differ by
 * more than 40 grey levels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "services/captions/ass_writer.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 180;
constexpr int kHeight = 320;
constexpr int kRate = 10;
// One byte per pixel in the gray format, so a frame is 180 × 320 = 57,600 bytes and the 2 s clip
// at 10 frames per second decodes to 20 frames.
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight;

platform::ProcessResult ffmpeg(const fs::path& dir, std::vector<std::string> args) {
    // With -v error, standard error stays empty unless something fails, which grey_frames relies
    // on when it expects no text there.
    std::vector<std::string> full = {"-hide_banner", "-nostdin", "-v", "error"};
    full.insert(full.end(), args.begin(), args.end());
    auto r = platform::run_process({.program = "/usr/bin/ffmpeg", .args = full, .working_dir = dir});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    // When the process cannot be run, an empty result comes back so the caller's own checks fail
    // rather than the helper ending the test.
    return r ? *r : platform::ProcessResult{};
}

// Decoded frames of `clip` as 8-bit grey, optionally through the `ass` filter with a file in `dir`.
std::string grey_frames(const fs::path& dir, const std::string& subtitle_file = "") {
    std::vector<std::string> args = {"-i", "clip.mp4"};
    if (!subtitle_file.empty()) args.insert(args.end(), {"-vf", "ass=" + subtitle_file});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    auto r = ffmpeg(dir, args);
    EXPECT_TRUE(r.success()) << subtitle_file << ": " << r.err;
    EXPECT_EQ(r.err, "") << subtitle_file;  // no FFmpeg or libass error at all
    return r.out;
}

// Pixels of frame `index` that differ clearly between the two renders.
std::size_t changed_pixels(const std::string& a, const std::string& b, std::size_t index) {
    std::size_t changed = 0;
    // Checking both sizes makes bytes past the end of a shorter render count as unchanged instead
    // of being read out of range.
    for (std::size_t i = index * kFrameBytes; i < (index + 1) * kFrameBytes && i < a.size() && i < b.size(); ++i) {
        // Differences of 40 grey levels or less are ignored, so small variations between two
        // decodes are not counted as drawing.
        if (std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))) > 40) ++changed;
    }
    return changed;
}

class AssBurn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        auto r = ffmpeg(dir_->path(), {"-f", "lavfi", "-i",
                                       "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                           ":rate=" + std::to_string(kRate) + ":duration=2",
                                       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "clip.mp4"});
        ASSERT_TRUE(r.success()) << r.err;
        plain_ = new std::string(grey_frames(dir_->path()));
        // Twenty frames of 57,600 bytes; a frame index maps to time as index / 10 seconds.
        ASSERT_EQ(plain_->size(), 20 * kFrameBytes);
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete dir_;
    }

    // Raw pointers because SetUpTestSuite builds these once for all tests of the suite and
    // TearDownTestSuite frees them.
    static inline testing::TempDir* dir_ = nullptr;
    static inline std::string* plain_ = nullptr;
};

TEST_F(AssBurn, EveryStyleBurnsWithoutErrorsAndOnlyWhileItsCaptionsShow) {
    struct Case {
        const char* style;
        const char* language;
        std::optional<CaptionPosition> pos;
        const char* text;
    };
    // Each style appears once; Urdu also gets an explicit position, and the Roman Urdu line holds
    // braces and a backslash-N sequence, characters that ASS gives meaning of its own.
    const Case cases[] = {
        {"bold-center", "english", std::nullopt, "hello big world"},
        {"tiktok-yellow", "english", std::nullopt, "hello big world"},
        {"outline-pop", "english", std::nullopt, "hello big world"},
        {"neon-glow", "english", std::nullopt, "hello big world"},
        {"word-pop", "english", std::nullopt, "hello"},
        {"karaoke", "english", std::nullopt, "hello big world"},
        {"capcut-box", "urdu", CaptionPosition{50, 30}, "ہاں جی بالکل"},
        {"minimal-bottom", "roman-urdu", std::nullopt, "haan ji {bilkul} \\N"},
        {"subtitle-bar", "hindi", std::nullopt, "नमस्ते दोस्त"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // A separate file per style, so no case burns another case's captions.
        const std::string file = std::string(c.style) + ".ass";
        // Shown from 0.2 s to 1.5 s of the 2 s clip.
        const std::vector<CaptionLine> captions = {{0.2, 1.5, c.text}};
        const auto frame = ass_frame_for_aspect("9:16");
        ASSERT_TRUE(write_ass_captions(dir_->path() / file, captions, c.style, c.language, frame.width, frame.height,
                                       c.pos)
                        .has_value());
        const auto burned = grey_frames(dir_->path(), file);
        ASSERT_EQ(burned.size(), plain_->size());
        // At 10 frames per second, frame 10 is 1.0 s, inside the 0.2 to 1.5 s window, while frames
        // 0 (0.0 s) and 18 (1.8 s) lie outside it and may have no pixel changed beyond the
        // threshold.
        EXPECT_GT(changed_pixels(*plain_, burned, 10), 30u) << "caption not drawn at 1.0 s";
        EXPECT_EQ(changed_pixels(*plain_, burned, 0), 0u) << "drawn before 0.2 s";
        EXPECT_EQ(changed_pixels(*plain_, burned, 18), 0u) << "still drawn at 1.8 s";
    }
}

TEST_F(AssBurn, TheOverlayFileBurnsAtTheTop) {
    ASSERT_TRUE(write_overlay_ass(dir_->path() / "overlay.ass", "Top {text}\nhere", 2.0).has_value());
    const auto burned = grey_frames(dir_->path(), "overlay.ass");
    ASSERT_EQ(burned.size(), plain_->size());
    std::size_t top = 0, bottom = 0;
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        // Only frame 5, 0.5 s into the clip, is examined; pixel i lies in row i / 180, and rows
        // below 320 / 3 = 106 count as the top third.
        const std::size_t at = 5 * kFrameBytes + i;
        if (std::abs(int(static_cast<unsigned char>((*plain_)[at])) - int(static_cast<unsigned char>(burned[at]))) > 40) {
            (i / kWidth < kHeight / 3 ? top : bottom)++;
        }
    }
    EXPECT_GT(top, 30u);
    // A single changed pixel below the top third fails the test, so the overlay must be drawn
    // entirely near the top.
    EXPECT_EQ(bottom, 0u);
}

}  // namespace
}  // namespace vantora
