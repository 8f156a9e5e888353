// Deleting projects through the built program (`vantora-desktop --serve`), each test with its own
// HOME and XDG_DATA_HOME, so the trash the program uses is the test's own and nothing of the
// machine's user is touched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "integration/projects_bridge_client.hpp"
#include "json/app_config.hpp"
#include "json/reader.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeClient;
using testing::EnvOverride;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The program serving on a free port until destroyed.
class ServedProgram {
public:
    ServedProgram(const fs::path& home, const fs::path& data_home) {
        {
            // Inherited by the child when it starts; put back once it has.
            EnvOverride env({{"HOME", home.string()},
                             {"XDG_CONFIG_HOME", (home / ".config").string()},
                             {"XDG_DATA_HOME", data_home.string()}});
            runner_ = std::thread([this] {
                platform::ProcessRequest request;
                request.program = VANTORA_DESKTOP_BIN;
                request.args = {"--serve", "--port", "0"};
                request.stream_lines = platform::OutputStream::Stdout;
                request.on_line = [this](std::string_view line) {
                    std::lock_guard lock(mutex_);
                    if (url_.empty()) url_ = std::string(line);
                    changed_.notify_all();
                };
                request.cancel = &stop_;
                auto result = platform::run_process(request);
                std::lock_guard lock(mutex_);
                ended_ = true;
                changed_.notify_all();
            });
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(120), [&] { return !url_.empty() || ended_; });
        }
        // "http://127.0.0.1:<port>/?token=<token>"
        const auto port_start = url_.find(':', 7);
        const auto token_start = url_.find("?token=");
        if (port_start != std::string::npos && token_start != std::string::npos) {
            port_ = std::stoi(url_.substr(port_start + 1));
            token_ = url_.substr(token_start + 7);
        }
    }
    ~ServedProgram() {
        stop_ = true;
        runner_.join();
    }

    bool serving() const { return port_ > 0; }
    BridgeClient client() const { return BridgeClient(port_, token_); }

private:
    std::atomic<bool> stop_{false};
    std::thread runner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string url_;
    bool ended_ = false;
    int port_ = 0;
    std::string token_;
};

class ProjectsDelete : public ::testing::Test {
protected:
    fs::path workspace() const { return home_ / "Documents" / "Vantora"; }
    fs::path trash() const { return home_ / ".local" / "share" / "Trash"; }
    std::vector<std::string> recent_ids() const {
        auto config = json::read_record<AppConfig>(read_file(workspace() / "app.json"));
        EXPECT_TRUE(config.has_value());
        return config ? config->recentProjectIds : std::vector<std::string>{};
    }

    TempDir home_;
};

TEST_F(ProjectsDelete, MovesTheFolderToTheTrashAndForgetsTheProject) {
    ServedProgram program(home_.path(), home_ / ".local" / "share");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    auto keep = client.call("projects_create", Json{{"name", "Keep"}});
    auto holiday = client.call("projects_create", Json{{"name", "Holiday"}});
    ASSERT_TRUE(holiday.ok()) << holiday.body.dump();
    write_file(workspace() / "Holiday" / "Original" / "beach.mp4", "not really a video");
    ASSERT_EQ(recent_ids().size(), 2u);

    auto deleted = client.call("projects_delete", Json{{"id", holiday.body["id"]}});
    ASSERT_TRUE(deleted.ok()) << deleted.body.dump();
    EXPECT_TRUE(deleted.body.is_null());

    EXPECT_FALSE(fs::exists(workspace() / "Holiday"));
    // Recoverable from the trash, contents and all.
    EXPECT_EQ(read_file(trash() / "files" / "Holiday" / "Original" / "beach.mp4"), "not really a video");
    EXPECT_TRUE(fs::exists(trash() / "files" / "Holiday" / "project.json"));
    EXPECT_TRUE(fs::exists(trash() / "info" / "Holiday.trashinfo"));

    EXPECT_EQ(recent_ids(), (std::vector<std::string>{keep.body["id"]}));
    auto listed = client.call("projects_list");
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["name"], "Keep");
    auto again = client.call("projects_delete", Json{{"id", holiday.body["id"]}});
    EXPECT_EQ(again.body, (Json{{"code", "PROJECT_NOT_FOUND"}, {"message", "Project not found."}}));
}

TEST_F(ProjectsDelete, RemovesTheFolderForGoodWhenTheTrashCannotTakeIt) {
    // A data folder that is a file: no trash can be made there.
    write_file(home_ / "data-is-a-file", "x");
    ServedProgram program(home_.path(), home_ / "data-is-a-file");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    auto project = client.call("projects_create", Json{{"name", "Holiday"}});
    ASSERT_TRUE(project.ok()) << project.body.dump();
    write_file(workspace() / "Holiday" / "Clips" / "nested" / "c.mp4", "c");

    auto deleted = client.call("projects_delete", Json{{"id", project.body["id"]}});
    ASSERT_TRUE(deleted.ok()) << deleted.body.dump();
    EXPECT_FALSE(fs::exists(workspace() / "Holiday"));
    EXPECT_FALSE(fs::exists(home_ / ".local"));
    EXPECT_TRUE(recent_ids().empty());
}

TEST_F(ProjectsDelete, AFolderAlreadyGoneStillDeletesTheProject) {
    ServedProgram program(home_.path(), home_ / ".local" / "share");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    auto project = client.call("projects_create", Json{{"name", "Holiday"}});
    ASSERT_TRUE(project.ok());
    // Moved by hand: the listing finds it under its new folder, but its stored path is gone.
    fs::rename(workspace() / "Holiday", workspace() / "Moved");

    auto deleted = client.call("projects_delete", Json{{"id", project.body["id"]}});
    ASSERT_TRUE(deleted.ok()) << deleted.body.dump();
    EXPECT_TRUE(deleted.body.is_null());
    EXPECT_TRUE(recent_ids().empty());
    // Delete acts on the stored path only; the moved folder is left as it is.
    EXPECT_TRUE(fs::exists(workspace() / "Moved" / "project.json"));
    EXPECT_FALSE(fs::exists(trash() / "files" / "Moved"));
}

// Lets the folder be removed again whatever the test's outcome.
class ImmutableFolder {
public:
    explicit ImmutableFolder(fs::path folder) : folder_(std::move(folder)) {
        auto r = platform::run_process({.program = "/usr/bin/chattr", .args = {"+i", folder_.string()}});
        set_ = r && r->success();
    }
    ~ImmutableFolder() {
        if (set_) (void)platform::run_process({.program = "/usr/bin/chattr", .args = {"-i", folder_.string()}});
    }
    bool set() const { return set_; }

private:
    fs::path folder_;
    bool set_ = false;
};

TEST_F(ProjectsDelete, AFolderThatCanNeitherMoveNorGoIsReportedAndKept) {
    ServedProgram program(home_.path(), home_ / ".local" / "share");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    auto project = client.call("projects_create", Json{{"name", "Locked"}});
    ASSERT_TRUE(project.ok());
    ImmutableFolder locked(workspace() / "Locked");
    if (!locked.set()) GTEST_SKIP() << "chattr +i is not available here";

    auto deleted = client.call("projects_delete", Json{{"id", project.body["id"]}});
    EXPECT_EQ(deleted.status, 400);
    EXPECT_EQ(deleted.body,
              (Json{{"code", "DELETE_FAILED"}, {"message", "Failed to delete project folder: Operation not permitted"}}));
    EXPECT_TRUE(fs::exists(workspace() / "Locked" / "project.json"));
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{project.body["id"]}));
    EXPECT_EQ(client.call("projects_list").body.size(), 1u);
}

}  // namespace
}  // namespace vantora
