// Read-modify-write locks that other processes honour: the program and its command line (or two
// command lines) may work on one workspace at once. Another process is played by util-linux's
// flock(1), which takes the same kind of lock on the same lock file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "integration/projects_bridge_client.hpp"
#include "platform/file_store.hpp"
#include "platform/process.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CrossProcessLocks : public ::testing::Test {
protected:
    // Another process holding `lock_file` until it has written "released" (after a pause).
    std::thread hold_elsewhere(const fs::path& lock_file) {
        fs::create_directories(lock_file.parent_path());
        std::thread other([this, lock_file] {
            auto r = platform::run_process({.program = "/usr/bin/flock",
                                            .args = {"-x", lock_file.string(), "-c", "touch held; sleep 1; touch released"},
                                            .working_dir = home_.path()});
            EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error());
        });
        while (!fs::exists(home_ / "held")) std::this_thread::sleep_for(10ms);
        return other;
    }
    // Whether another process could take `lock_file` right now.
    static bool free_elsewhere(const fs::path& lock_file) {
        auto r = platform::run_process({.program = "/usr/bin/flock", .args = {"-n", "-x", lock_file.string(), "true"}});
        return r && r->exit_code == 0;
    }

    testing::TempDir home_;
    testing::EnvOverride env_{{{"HOME", home_.path().string()},
                               {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
};

TEST_F(CrossProcessLocks, AFileLockWaitsForAnotherProcessAndHoldsItOff) {
    const fs::path file = home_ / "Documents" / "Vantora" / "Talk" / "project.json";
    const auto lock_file = shared_lock_file(file);
    ASSERT_TRUE(lock_file.has_value());
    EXPECT_EQ(lock_file->parent_path(), home_ / ".local" / "share" / "Vantora" / "locks");
    // The same file by another spelling has the same lock.
    EXPECT_EQ(shared_lock_file(home_ / "Documents" / "Vantora" / "Talk" / ".." / "Talk" / "project.json"), lock_file);
    EXPECT_NE(shared_lock_file(home_ / "Documents" / "Vantora" / "Other" / "project.json"), lock_file);

    auto other = hold_elsewhere(*lock_file);
    FileLocks locks;
    {
        auto guard = locks.lock(file);
        // Granted only once the other process had let go.
        EXPECT_TRUE(fs::exists(home_ / "released"));
        EXPECT_FALSE(free_elsewhere(*lock_file));
    }
    other.join();
    EXPECT_TRUE(free_elsewhere(*lock_file));
}

TEST_F(CrossProcessLocks, TheShortsCatalogLockWaitsForAnotherProcess) {
    const fs::path project = home_ / "Documents" / "Vantora" / "Talk";
    const auto lock_file = shared_lock_file(project / "AI" / "shorts.json");
    ASSERT_TRUE(lock_file.has_value());
    auto other = hold_elsewhere(*lock_file);
    CatalogLock catalog;
    {
        auto held = lock_shorts_catalog(catalog, project);
        EXPECT_TRUE(fs::exists(home_ / "released"));
        EXPECT_FALSE(free_elsewhere(*lock_file));
    }
    other.join();
    EXPECT_TRUE(free_elsewhere(*lock_file));
}

}  // namespace
}  // namespace vantora
