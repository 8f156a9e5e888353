// Deleting projects through the built program (`vantora-desktop --serve`), each test with its own
// HOME and XDG_DATA_HOME, so the trash the program uses is the test's own and nothing of the
// machine's user is touched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "integration/projects_bridge_client.hpp"
#include "json/app_config.hpp"
#include "json/reader.hpp"
#include "platform/process.hpp"
#include "services/projects/project_store.hpp"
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
    // Sets the environment, starts the program on a runner thread, then waits up to 120 seconds
    // until it prints its first stdout line or exits.
    ServedProgram(const fs::path& home, const fs::path& data_home) {
        {
            // Inherited by the child when it starts; put back once it has.
            EnvOverride env({{"HOME", home.string()},
                             {"XDG_CONFIG_HOME", (home / ".config").string()},
                             {"XDG_DATA_HOME", data_home.string()}});
            // The runner thread owns the child process; run_process returns when the program exits
            // or stop_ becomes true.
            runner_ = std::thread([this] {
                platform::ProcessRequest request;
                request.program = VANTORA_DESKTOP_BIN;
                request.args = {"--serve", "--port", "0"};
                request.stream_lines = platform::OutputStream::Stdout;
                // Only the first stdout line is kept, and it is parsed as the served URL. Later
                // lines still wake waiters but change nothing.
                request.on_line = [this](std::string_view line) {
                    std::lock_guard lock(mutex_);
                    if (url_.empty()) url_ = std::string(line);
                    changed_.notify_all();
                };
                // The destructor ends the child by setting this flag.
                request.cancel = &stop_;
                auto result = platform::run_process(request);
                std::lock_guard lock(mutex_);
                // Lets the constructor stop waiting if the program quits without printing
                // anything.
                ended_ = true;
                changed_.notify_all();
            });
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wakeups. On timeout url_ stays empty, so
            // serving() reports false.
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
    // The cancel flag is set before join; joining first would wait on a child that is never told
    // to stop.
    ~ServedProgram() {
        stop_ = true;
        runner_.join();
    }

    // The port stays 0 when no URL was read or parsed.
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
    // With XDG_DATA_HOME at <home>/.local/share, the trash is expected there in the usual files/
    // and info/ layout.
    fs::path trash() const { return home_ / ".local" / "share" / "Trash"; }
    std::vector<std::string> recent_ids() const {
        // Reads the persisted recent list from app.json directly rather than through a command.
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
    // A successful delete answers with a null body.
    EXPECT_TRUE(deleted.body.is_null());

    EXPECT_FALSE(fs::exists(workspace() / "Holiday"));
    // Recoverable from the trash, contents and all.
    EXPECT_EQ(read_file(trash() / "files" / "Holiday" / "Original" / "beach.mp4"), "not really a video");
    EXPECT_TRUE(fs::exists(trash() / "files" / "Holiday" / "project.json"));
    // The .trashinfo entry records where the folder came from, so it can be restored.
    EXPECT_TRUE(fs::exists(trash() / "info" / "Holiday.trashinfo"));

    EXPECT_EQ(recent_ids(), (std::vector<std::string>{keep.body["id"]}));
    auto listed = client.call("projects_list");
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["name"], "Keep");
    // Once forgotten, the id is unknown to a second delete.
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
    // Nothing was created under the default data location either.
    EXPECT_FALSE(fs::exists(home_ / ".local"));
    EXPECT_TRUE(recent_ids().empty());
}

TEST_F(ProjectsDelete, AFolderMovedByHandIsDeletedWhereItWasFound) {
    ServedProgram program(home_.path(), home_ / ".local" / "share");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    auto old = client.call("projects_create", Json{{"name", "Holiday"}});
    ASSERT_TRUE(old.ok()) << old.body.dump();
    // Moved by hand, and a new project took the old name: the stored path of the first one now
    // names the second one's folder.
    fs::rename(workspace() / "Holiday", workspace() / "Moved");
    write_file(workspace() / "Moved" / "Original" / "old.mp4", "old");
    auto fresh = client.call("projects_create", Json{{"name", "Holiday"}});
    ASSERT_TRUE(fresh.ok()) << fresh.body.dump();
    ASSERT_EQ(fresh.body["path"], (workspace() / "Holiday").string());
    write_file(workspace() / "Holiday" / "Original" / "new.mp4", "new");

    // Deleting the old project targets the folder where its id is now found, "Moved", not its
    // stored path "Holiday".
    auto deleted = client.call("projects_delete", Json{{"id", old.body["id"]}});
    ASSERT_TRUE(deleted.ok()) << deleted.body.dump();
    EXPECT_FALSE(fs::exists(workspace() / "Moved"));
    EXPECT_EQ(read_file(trash() / "files" / "Moved" / "Original" / "old.mp4"), "old");
    EXPECT_EQ(read_file(workspace() / "Holiday" / "Original" / "new.mp4"), "new");
    // The new project that now holds the name "Holiday" was not sent to the trash.
    EXPECT_FALSE(fs::exists(trash() / "files" / "Holiday"));
    auto listed = client.call("projects_list");
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["id"], fresh.body["id"]);
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{fresh.body["id"]}));
}

// A backup made in the file manager carries the project's id in its project.json. The first
// listing gives the copy an id of its own; from then on each is renamed, marked and deleted
// separately, whichever goes first.
TEST_F(ProjectsDelete, ACopiedFolderBecomesAProjectOfItsOwn) {
    ServedProgram program(home_.path(), home_ / ".local" / "share");
    ASSERT_TRUE(program.serving());
    auto client = program.client();
    struct Case {
        std::string name;
        bool copy_goes_first;
    };
    // Trip deletes the original first, and Hike deletes the copy first.
    for (const Case& c : {Case{"Trip", false}, Case{"Hike", true}}) {
        SCOPED_TRACE(c.name);
        const std::string copy_name = c.name + " copy";
        auto original = client.call("projects_create", Json{{"name", c.name}});
        ASSERT_TRUE(original.ok()) << original.body.dump();
        const std::string original_id = original.body["id"];
        write_file(workspace() / c.name / "Original" / "a.mp4", "content of " + c.name);
        // A recursive copy duplicates project.json, id and stored path included.
        auto copied = platform::run_process(
            {.program = "/bin/cp", .args = {"-r", (workspace() / c.name).string(), (workspace() / copy_name).string()}});
        ASSERT_TRUE(copied && copied->success());
        const auto original_json = read_file(workspace() / c.name / "project.json");

        auto listed = client.call("projects_list");
        ASSERT_TRUE(listed.ok()) << listed.body.dump();
        std::map<std::string, std::string> id_of;  // folder name → id
        for (const auto& s : listed.body) {
            // Maps each folder name to the id the listing reports for it.
            id_of[fs::path(s["path"].get<std::string>()).filename().string()] = s["id"].get<std::string>();
        }
        ASSERT_TRUE(id_of.contains(c.name) && id_of.contains(copy_name)) << listed.body.dump();
        EXPECT_EQ(id_of[c.name], original_id);
        const std::string copy_id = id_of[copy_name];
        EXPECT_NE(copy_id, original_id);
        // The copy's own file now says who and where it is; the original's is untouched.
        auto stored_copy = read_project_config(workspace() / copy_name / "project.json");
        ASSERT_TRUE(stored_copy.has_value());
        EXPECT_EQ(stored_copy->id, copy_id);
        EXPECT_EQ(stored_copy->path, (workspace() / copy_name).string());
        EXPECT_EQ(read_file(workspace() / c.name / "project.json"), original_json);
        // Listing again keeps both ids.
        auto again = client.call("projects_list");
        std::set<std::string> ids;
        for (const auto& s : again.body) ids.insert(s["id"].get<std::string>());
        EXPECT_TRUE(ids.contains(original_id) && ids.contains(copy_id));

        // Marking the copy writes only to the copy's folder; the original's file stays
        // byte-identical.
        auto marked = client.call("projects_toggle_favorite", Json{{"id", copy_id}});
        ASSERT_TRUE(marked.ok()) << marked.body.dump();
        EXPECT_EQ(marked.body["path"], (workspace() / copy_name).string());
        EXPECT_EQ(read_file(workspace() / c.name / "project.json"), original_json);
        auto opened = client.call("projects_open", Json{{"id", original_id}});
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(opened.body["path"], (workspace() / c.name).string());
        // The original's favourite stays false, proving the two records are separate.
        EXPECT_EQ(opened.body["favorite"], false);

        const std::string first_id = c.copy_goes_first ? copy_id : original_id;
        const std::string first_folder = c.copy_goes_first ? copy_name : c.name;
        const std::string second_id = c.copy_goes_first ? original_id : copy_id;
        const std::string second_folder = c.copy_goes_first ? c.name : copy_name;
        // Whichever goes first, only its folder moves to the trash, and the other keeps its
        // contents.
        auto first = client.call("projects_delete", Json{{"id", first_id}});
        ASSERT_TRUE(first.ok()) << first.body.dump();
        EXPECT_FALSE(fs::exists(workspace() / first_folder));
        EXPECT_TRUE(fs::exists(trash() / "files" / first_folder / "project.json"));
        EXPECT_EQ(read_file(workspace() / second_folder / "Original" / "a.mp4"), "content of " + c.name);
        auto second = client.call("projects_delete", Json{{"id", second_id}});
        ASSERT_TRUE(second.ok()) << second.body.dump();
        EXPECT_FALSE(fs::exists(workspace() / second_folder));
        EXPECT_TRUE(fs::exists(trash() / "files" / second_folder / "project.json"));
    }
    EXPECT_EQ(client.call("projects_list").body, Json::array());
}

// Lets the folder be removed again whatever the test's outcome.
class ImmutableFolder {
public:
    // chattr +i makes the folder immutable. set_ records success, so the destructor only undoes
    // what was actually done.
    explicit ImmutableFolder(fs::path folder) : folder_(std::move(folder)) {
        auto r = platform::run_process({.program = "/usr/bin/chattr", .args = {"+i", folder_.string()}});
        set_ = r && r->success();
    }
    ~ImmutableFolder() {
        // Clearing the flag lets the temporary folder be removed afterwards.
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
    // Skipped when chattr could not set the flag in this environment.
    if (!locked.set()) GTEST_SKIP() << "chattr +i is not available here";

    auto deleted = client.call("projects_delete", Json{{"id", project.body["id"]}});
    // Both moving to the trash and removing failed, so the system's message is reported with a
    // 400.
    EXPECT_EQ(deleted.status, 400);
    EXPECT_EQ(deleted.body,
              (Json{{"code", "DELETE_FAILED"}, {"message", "Failed to delete project folder: Operation not permitted"}}));
    EXPECT_TRUE(fs::exists(workspace() / "Locked" / "project.json"));
    // A failed delete leaves the project in the recent list and in the listing.
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{project.body["id"]}));
    EXPECT_EQ(client.call("projects_list").body.size(), 1u);
}

}  // namespace
}  // namespace vantora
