// "track" shorts through the generation job and a caption re-render, with the real FFmpeg and the
// face model beside the build: the short is cropped along the path it stores, a re-render crops
// along the stored path (it does not look for faces again), and stopping mid-way leaves nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integration/face_videos.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "services/framing/crop_filter.hpp"
#include "services/projects/project_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/shorts/shorts_editing.hpp"
#include "services/shorts/shorts_generation_service.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvOverride;
using testing::TempDir;
using testing::faces::face_video;
using testing::faces::FaceVideo;
using testing::faces::grey_thumb;
using testing::faces::thumb_difference;
using testing::faces::window_crop;

// Each test gets an Application whose HOME and XDG folders point into a fresh temporary folder,
// plus a project that holds one imported copy of the Moving30 face video. The members are built in
// declaration order, so env_ is set before app_ reads the environment. Every event name is
// recorded in arrival order, so a test can check which one came last.
class TrackShortsTest : public ::testing::Test {
protected:
    static ToolSearchRoots roots(const fs::path& src) {
        ToolSearchRoots r;
        r.source_dir = src;
        // The face model sits in models/ beside the program, where the build puts it.
        r.resource_dir = fs::path(VANTORA_FACE_MODEL).parent_path().parent_path();
        // Tools are looked up only in /usr/bin, so the system FFmpeg found there is the one the
        // job runs.
        r.search_path = {"/usr/bin"};
        return r;
    }

    void SetUp() override {
        // The callback can run on a job's thread while the test reads the list, so both sides take
        // mutex_.
        subscription_ = app_.events().subscribe([this](const std::string& name, const std::string&) {
            std::lock_guard lock(mutex_);
            events_.push_back(name);
        });
        // Subscribing before anything else means no event of the job can be missed.
        auto project = create_project(app_.context().state.file_locks, "Track");
        ASSERT_TRUE(project.has_value()) << project.error().message;
        folder_ = project->path;
        project_id_ = project->id;
        video_.id = new_uuid_v4();
        video_.originalFileName = "moving.mp4";
        video_.storedFileName = video_.id + ".mp4";
        video_.relativePath = "Original/" + video_.storedFileName;
        fs::create_directories(folder_ / "Original");
        fs::copy_file(face_video(FaceVideo::Moving30), folder_ / video_.relativePath);
        video_.absolutePath = (folder_ / video_.relativePath).string();
        video_.fileHash = random_hex(32);
        video_.importedAt = now_rfc3339();
        video_.processingStatus = "pending";
        // The video entry is added under the application's file locks, the same locks the job
        // uses. Returning {} commits the change.
        auto added = update_project(app_.context().state.file_locks, folder_, [&](ProjectConfig& p) -> Result<void> {
            p.videos.push_back(video_);
            return {};
        });
        ASSERT_TRUE(added.has_value()) << added.error().message;
    }
    void TearDown() override {
        // Waiting for idle before unsubscribing ensures no job can still call into events_ once
        // the fixture is torn down.
        EXPECT_TRUE(app_.context().state.jobs.wait_idle(600s));
        app_.events().unsubscribe(subscription_);
    }

    // One 10 s "track" short of the first window, captions off.
    void generate() {
        ShortsConfig config;
        config.videoFit = "track";
        config.clipDurationSec = 10;
        config.maxClips = 1;
        config.autoCaptions = false;
        // The job runs in the background and its returned value is not used. Callers wait through
        // jobs.wait_idle or app_.shut_down. With maxClips 1 and 10 s windows, only the window from
        // 0 s to 10 s is made.
        start_shorts_generation(app_.context(), {project_id_, video_.id, new_uuid_v4(), config});
    }

    std::vector<GeneratedShort> entries() {
        auto catalog = load_shorts_catalog(folder_);
        EXPECT_TRUE(catalog.has_value() && catalog->has_value());
        // A missing catalog and a failed load both fail the test and yield an empty list.
        return catalog && *catalog ? (*catalog)->entries : std::vector<GeneratedShort>{};
    }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        // A copy is returned so the caller can inspect it without holding the lock.
        return events_;
    }

    TempDir home_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    Application app_{roots(home_ / "dev" / "src"), ApplicationOptions{.model_download = std::nullopt}};
    std::uint64_t subscription_ = 0;
    std::mutex mutex_;
    std::vector<std::string> events_;
    fs::path folder_;
    std::string project_id_;
    ImportedVideo video_;
};

TEST_F(TrackShortsTest, TheShortFollowsItsStoredPathAndARerenderReusesTheStoredOne) {
    generate();
    ASSERT_TRUE(app_.context().state.jobs.wait_idle(600s));
    ASSERT_EQ(events().back(), "shorts-generation-complete");
    auto made = entries();
    ASSERT_EQ(made.size(), 1u);
    const GeneratedShort short_video = made.front();
    ASSERT_TRUE(short_video.cropPath.has_value());
    ASSERT_TRUE(usable_crop_path(*short_video.cropPath).has_value());
    const CropPath& path = *short_video.cropPath;
    EXPECT_EQ(path.sourceWidth, 1920);
    EXPECT_EQ(path.cropWidth, 608);
    // The photo slides from x 0 to 913 over these 10 s: the crop goes with it.
    EXPECT_GT(crop_position_at(path, 9).x - crop_position_at(path, 0).x, 400);

    // The file shows the window the path places at that moment, not the centre.
    const fs::path source = folder_ / video_.relativePath;
    // 656 is the centred crop: (1920 - 608) / 2. The frame must match the window along the path
    // (difference under 6) and differ at least three times as much from the centre window.
    for (double t : {2.0, 8.0}) {
        const std::string frame = grey_thumb(short_video.absolutePath, t);
        const double along_path = thumb_difference(frame, grey_thumb(source, t, window_crop(crop_position_at(path, t).x)));
        const double centre = thumb_difference(frame, grey_thumb(source, t, window_crop(656)));
        EXPECT_LT(along_path, 6) << t;
        EXPECT_GT(centre, along_path * 3) << t;
    }

    // Point the stored path at the left edge: the re-render must crop there.
    {
        // The catalog stays locked from load to store, so no other writer can slip in between.
        auto held = lock_shorts_catalog(app_.context().state.shorts_catalog, folder_);
        auto catalog = load_shorts_catalog(folder_);
        ASSERT_TRUE(catalog && *catalog);
        (*catalog)->entries.front().cropPath->points = {{0, 0, 0}};
        ASSERT_TRUE(store_shorts_catalog(folder_, **catalog).has_value());
    }
    // A default CaptionRerender changes no captions. The result must come from the stored path
    // alone: a new file name, the edited points kept, and a frame at 8 s that matches the window
    // at x 0 and is far from where the original path pointed.
    auto edited = rerender_short_captions(app_.context(), folder_, short_video.id, CaptionRerender{});
    ASSERT_TRUE(edited.has_value()) << edited.error().message;
    EXPECT_NE(edited->fileName, short_video.fileName);
    EXPECT_EQ(edited->cropPath->points, (std::vector<CropPoint>{{0, 0, 0}}));
    const std::string frame = grey_thumb(edited->absolutePath, 8);
    EXPECT_LT(thumb_difference(frame, grey_thumb(source, 8, window_crop(0))), 6);
    EXPECT_GT(thumb_difference(frame, grey_thumb(source, 8, window_crop(crop_position_at(path, 8).x))), 12);
}

TEST_F(TrackShortsTest, StoppingWhileFacesAreSampledLeavesNoShortAndNoCatalog) {
    generate();
    // 1.5 s lets the job get past its start before shut_down stops it. Afterwards the last event
    // must be the error, with no catalog and no exported file.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(app_.shut_down(60s));
    const auto seen = events();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "shorts-generation-error");
    EXPECT_FALSE(fs::exists(folder_ / "AI" / "shorts.json"));
    std::error_code ec;
    // With an error_code, an Export folder that does not exist yields no entries, which counts as
    // a pass.
    for (const auto& entry : fs::directory_iterator(folder_ / "Export", ec)) {
        ADD_FAILURE() << "left behind: " << entry.path().filename();
    }
}

}  // namespace
}  // namespace vantora
