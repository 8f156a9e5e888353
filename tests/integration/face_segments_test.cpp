// The face step of an analysis on a project folder laid out as processing leaves it: real JPEG
// thumbnails (the face fixture, an FFmpeg test pattern, a damaged file), the real model.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "services/clips/face_segments.hpp"
#include "services/clips/gray_jpeg.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

const fs::path kModel = VANTORA_FACE_MODEL;
const fs::path kFixture = fs::path(VANTORA_FIXTURES_DIR) / "faces_group.jpg";

// mainSpeakerScore of the fixture's one face (224 × 224 in 550 × 694).
const double kFixtureSpeaker = 4.0 * 224 * 224 / (550.0 * 694.0);

class FaceSegmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(thumbs_);
        fs::copy_file(kFixture, thumbs_ / "vid_0012500.jpg");
        auto made = platform::run_process({.program = "/usr/bin/ffmpeg",
                                           .args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                    "testsrc2=size=640x360:rate=1", "-frames:v", "1",
                                                    (thumbs_ / "vid_0000000.jpg").string()}});
        ASSERT_TRUE(made.has_value() && made->success()) << (made ? made->err : made.error());
        ASSERT_TRUE(read_gray_jpeg(thumbs_ / "vid_0000000.jpg").has_value());
        testing::write_file(thumbs_ / "vid_0020000.jpg", "not a picture");
        fs::copy_file(kFixture, thumbs_ / "other_0005000.jpg");
    }

    FaceScanInput input(std::vector<std::string> stored, double duration = 30.0) const {
        return {dir_.path(), "vid", std::move(stored), duration, kModel};
    }

    testing::TempDir dir_;
    fs::path thumbs_ = dir_ / "Thumbnails";
};

TEST_F(FaceSegmentsTest, StoredThumbnailsBecomeSegmentsInTimeOrder) {
    // Stored order is not time order; the damaged thumbnail is skipped without failing the run.
    auto segments = detect_face_segments(
        input({"Thumbnails/vid_0020000.jpg", "Thumbnails/vid_0012500.jpg", "Thumbnails/vid_0000000.jpg"}, 20.0));
    ASSERT_TRUE(segments.has_value()) << segments.error().message;
    const std::vector<FaceSegment> expected = {{0.0, 10.0, 0, 0.0, 0.0}, {12.5, 20.0, 1, 1.0, kFixtureSpeaker}};
    EXPECT_EQ(*segments, expected);
}

TEST_F(FaceSegmentsTest, WithoutStoredPathsTheVideosThumbnailsAreListed) {
    auto segments = detect_face_segments(input({}));
    ASSERT_TRUE(segments.has_value()) << segments.error().message;
    // other_0005000.jpg belongs to another video and is left out.
    const std::vector<FaceSegment> expected = {{0.0, 10.0, 0, 0.0, 0.0}, {12.5, 22.5, 1, 1.0, kFixtureSpeaker}};
    EXPECT_EQ(*segments, expected);
}

TEST_F(FaceSegmentsTest, AnUnlistableThumbnailsFolderFailsTheStep) {
    fs::remove_all(thumbs_);
    auto segments = detect_face_segments(input({}));
    ASSERT_FALSE(segments.has_value());
    EXPECT_EQ(segments.error().code, "FACE_DETECT_FAILED");
    EXPECT_TRUE(segments.error().message.starts_with("Failed to read thumbnails: ")) << segments.error().message;
    // Stored paths need no listing: a missing file is only skipped.
    auto stored = detect_face_segments(input({"Thumbnails/vid_0012500.jpg"}, 8.0));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (std::vector<FaceSegment>{{0.0, 8.0, 0, 0.0, 0.0}}));
}

TEST_F(FaceSegmentsTest, NoUsableModelGivesOneNeutralSegment) {
    const std::vector<FaceSegment> neutral = {{0.0, 30.0, 0, 0.0, 0.0}};
    auto none = input({"Thumbnails/vid_0012500.jpg"});
    none.model.reset();
    EXPECT_EQ(detect_face_segments(none), neutral);

    auto missing = input({"Thumbnails/vid_0012500.jpg"});
    missing.model = dir_ / "models" / "seeta_fd_frontal_v1.0.bin";
    EXPECT_EQ(detect_face_segments(missing), neutral);

    auto corrupt = input({"Thumbnails/vid_0012500.jpg"});
    corrupt.model = dir_ / "broken.bin";
    testing::write_file(*corrupt.model, std::string(5000, '\x7f'));
    EXPECT_EQ(detect_face_segments(corrupt), neutral);

    // Without a model nothing else is looked at: not even a missing Thumbnails folder fails.
    fs::remove_all(thumbs_);
    none.thumbnail_paths.clear();
    EXPECT_EQ(detect_face_segments(none), neutral);
}

// The program as built finds the model beside itself, with nothing of the user's or the source
// tree's to fall back on, and that model finds the fixture's face.
TEST_F(FaceSegmentsTest, TheBuiltProgramFindsItsModel) {
    const FaceModelSearchRoots roots{fs::path(VANTORA_DESKTOP_BIN).parent_path(), std::nullopt, dir_ / "no-source"};
    const auto found = locate_face_model(roots);
    ASSERT_TRUE(found.has_value()) << "no face model beside " << VANTORA_DESKTOP_BIN;
    EXPECT_EQ(*found, fs::path(VANTORA_DESKTOP_BIN).parent_path() / "models" / "seeta_fd_frontal_v1.0.bin");
    EXPECT_TRUE(fs::is_regular_file(found->parent_path() / "LICENSE.seeta_fd_frontal.txt"));

    auto scan = input({"Thumbnails/vid_0012500.jpg"}, 20.0);
    scan.model = *found;
    auto segments = detect_face_segments(scan);
    ASSERT_TRUE(segments.has_value()) << segments.error().message;
    EXPECT_EQ(*segments, (std::vector<FaceSegment>{{12.5, 20.0, 1, 1.0, kFixtureSpeaker}}));
}

// A cancel that arrives while the scan works stops it before the next thumbnail: the flag is set
// as soon as the system reports the first thumbnail opened, while its faces are still being looked
// for, so the scan never opens them all.
TEST_F(FaceSegmentsTest, ACancelDuringTheScanStopsBeforeTheNextThumbnail) {
    std::vector<std::string> stored;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "vid_" + std::to_string(100000 + i * 10000) + ".jpg";
        fs::copy_file(kFixture, thumbs_ / name);
        stored.push_back("Thumbnails/" + name);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, thumbs_.c_str(), IN_OPEN), 0);
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        while (!done.load()) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0) continue;
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with("vid_1")) {
                    ++opened;
                    cancel = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    auto scan = input(stored, 200.0);
    scan.cancel = &cancel;
    auto segments = detect_face_segments(scan);
    done = true;
    watcher.join();
    ::close(watch);
    ASSERT_FALSE(segments.has_value()) << "the scan went on to the end after the cancel";
    EXPECT_EQ(segments.error().code, "ANALYSIS_CANCELLED");
    EXPECT_EQ(segments.error().message, "Analysis cancelled.");
    EXPECT_GE(opened.load(), 1);
    EXPECT_LT(opened.load(), 6);

    // A flag set before the scan stops it before the first thumbnail; a clear one changes nothing.
    std::atomic<bool> set{true};
    auto before = input({"Thumbnails/vid_0012500.jpg"});
    before.cancel = &set;
    EXPECT_EQ(detect_face_segments(before).error().code, "ANALYSIS_CANCELLED");
    set = false;
    EXPECT_EQ(detect_face_segments(before), (std::vector<FaceSegment>{{12.5, 22.5, 1, 1.0, kFixtureSpeaker}}));
}

TEST_F(FaceSegmentsTest, StoredPathsOutsideTheProjectAreNotRead) {
    const fs::path outside = dir_.path().parent_path() / (dir_.path().filename().string() + "_outside_0001000.jpg");
    fs::copy_file(kFixture, outside);
    auto segments = detect_face_segments(
        input({"../" + outside.filename().string(), outside.string(), "Thumbnails/vid_0000000.jpg"}));
    fs::remove(outside);
    ASSERT_TRUE(segments.has_value());
    EXPECT_EQ(*segments, (std::vector<FaceSegment>{{0.0, 10.0, 0, 0.0, 0.0}}));
}

}  // namespace
}  // namespace vantora
