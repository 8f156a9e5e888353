// Renaming or deleting a project while one of its videos is being processed: the job is
// cancelled and has ended before the folder moves, so its record is never left "processing" and
// no write of the job brings a folder back under the old name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "integration/processing_support.hpp"

namespace vantora::testing::processing {
namespace {

using namespace std::chrono_literals;

class ProjectJobs : public ProcessingFixture {
protected:
    // Starts processing the 35-second clip and returns once its proxy is being encoded.
    std::string start_and_reach_proxy(const ProjectRef& project, const std::string& video_id) {
        std::atomic<bool> encoding{false};
        events_.set_hook([&](const Event& e) {
            if (e.name == "video-processor-progress" && e.payload.value("phase", std::string()) == "proxy") encoding = true;
        });
        const std::string job = start_processing(project, video_id);
        for (int i = 0; i < 6000 && !encoding; ++i) std::this_thread::sleep_for(10ms);
        events_.set_hook({});
        EXPECT_TRUE(encoding) << "the proxy encode never started";
        return job;
    }

    // Whether the job has already sent its last event (without waiting for it).
    bool ended(const std::string& job) {
        for (const auto& e : events_.of_job(job)) {
            if (e.name == "video-processor-error" || e.name == "video-processor-complete") return true;
        }
        return false;
    }
};

TEST_F(ProjectJobs, RenameDuringProcessingCancelsTheJobFirst) {
    const ProjectRef project = create_project("Busy");
    const std::string video_id = add_video(project, clip(Clip::Wide35), "wide.mp4");
    const std::string job = start_and_reach_proxy(project, video_id);

    auto renamed = call("projects_rename", Json{{"id", project.id}, {"newName", "Renamed"}});
    ASSERT_TRUE(renamed.ok()) << renamed.body.dump();
    EXPECT_TRUE(ended(job)) << "the folder moved while its job still ran";
    const ProjectRef moved{project.id, fs::path(renamed.body["path"].get<std::string>())};
    EXPECT_EQ(moved.folder, project.folder.parent_path() / "Renamed");

    const Event end = finish(job);
    EXPECT_EQ(end.name, "video-processor-error") << end.payload.dump();
    EXPECT_FALSE(fs::exists(project.folder)) << "a job wrote under the old name";
    const auto stored = stored_video(moved, video_id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->processingStatus == "cancelled" || stored->processingStatus == "failed")
        << stored->processingStatus;
    // Nothing half-encoded stays beside the record.
    for (const auto& entry : fs::recursive_directory_iterator(moved.folder / "Proxy")) {
        ADD_FAILURE() << "left in Proxy: " << entry.path();
    }
}

TEST_F(ProjectJobs, DeleteDuringProcessingCancelsTheJobFirst) {
    const ProjectRef project = create_project("Doomed");
    const ProjectRef other = create_project("Bystander");
    const std::string video_id = add_video(project, clip(Clip::Wide35), "wide.mp4");
    const std::string other_video = add_video(other, clip(Clip::Tone3), "tone.mp4");
    const std::string job = start_and_reach_proxy(project, video_id);
    // Another project's job is not touched by the delete.
    const std::string other_job = start_processing(other, other_video);

    auto deleted = call("projects_delete", Json{{"id", project.id}});
    ASSERT_TRUE(deleted.ok()) << deleted.body.dump();
    EXPECT_TRUE(ended(job)) << "the folder went to the trash while its job still ran";

    EXPECT_EQ(finish(job).name, "video-processor-error");
    EXPECT_EQ(finish(other_job).name, "video-processor-complete");
    EXPECT_FALSE(fs::exists(project.folder)) << "a job wrote into the deleted project's folder";
    EXPECT_EQ(stored_video(other, other_video)->processingStatus, "completed");
    // The trashed copy holds the job's last word, not "processing".
    const fs::path trashed = home_ / ".local" / "share" / "Trash" / "files" / "Doomed";
    ASSERT_TRUE(fs::exists(trashed / "project.json"));
    const auto in_trash = stored_video({project.id, trashed}, video_id);
    ASSERT_TRUE(in_trash.has_value());
    EXPECT_EQ(in_trash->processingStatus, "cancelled");
}

}  // namespace
}  // namespace vantora::testing::processing
