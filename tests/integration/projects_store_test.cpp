/*
 * Integration tests that drive the project store against a real temporary folder, checking
 * project.json read and write, its failure messages, lock keys, locked updates, statistics walks
 * and workspace listing. The helpers near the top build records in memory (new_record, video) or
 * on disk (make_project), and leftover_temp_files finds dot-prefixed .tmp files beside
 * project.json, so a test can check that a write left none behind. The tests that change a stored
 * project pass one FileLocks object to update_project, replace_video, refresh_statistics and the
 * listing calls, so they show that a change made under the lock on a fresh read is not lost. The
 * crash test forks a child writer and lets the kernel end it part-way, then checks that the old
 * file is still whole.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "json/json.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/file_store.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_store.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Builds a record in memory only, named after the folder's last component; createdAt and updatedAt
// are fixed, and lastOpenedAt can be set so the sort tests can order projects.
ProjectConfig new_record(const fs::path& folder, std::string last_opened = "2025-03-01T10:00:00+00:00") {
    ProjectConfig p;
    p.id = new_uuid_v4();
    p.name = folder.filename().string();
    p.path = folder.string();
    p.createdAt = "2025-03-01T10:00:00+00:00";
    p.updatedAt = p.createdAt;
    p.lastOpenedAt = std::move(last_opened);
    return p;
}

// A project folder with project.json, as a create would leave it.
ProjectConfig make_project(const fs::path& folder, std::string last_opened = "2025-03-01T10:00:00+00:00") {
    // The folder must exist first: the failed-write tests show that write_project_config never
    // creates a missing folder.
    fs::create_directories(folder);
    auto p = new_record(folder, std::move(last_opened));
    auto written = write_project_config(folder, p);
    // EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(written.has_value()) << written.error().message;
    return p;
}

// Builds a video record only; no file is created at absolutePath, and the tests compare only what
// is stored in project.json.
ImportedVideo video(std::string id) {
    ImportedVideo v;
    v.id = std::move(id);
    v.originalFileName = v.id + ".mp4";
    v.storedFileName = v.id + ".mp4";
    v.relativePath = "Original/" + v.storedFileName;
    v.absolutePath = "/nowhere/" + v.storedFileName;
    v.mimeType = "video/mp4";
    v.extension = "mp4";
    v.importedAt = now_rfc3339();
    v.processingStatus = "imported";
    return v;
}

// Lists dot-prefixed names ending in .tmp in the folder itself, without recursion, so the tests
// can check that each write leaves no partial temp file behind.
std::vector<std::string> leftover_temp_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto name = e.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

TEST(ProjectStoreFiles, WriteProducesTheStoredFormatAndReadsBack) {
    TempDir dir;
    const auto folder = dir / "Holiday";
    auto p = make_project(folder);
    p.videos.push_back(video("v1"));
    ASSERT_TRUE(write_project_config(folder, p).has_value());
    const auto text = read_file(folder / "project.json");
    // The file must match the pretty printer exactly: two-space indentation, id first, and no
    // trailing newline.
    EXPECT_EQ(text, json::write_pretty(to_json(p)));
    EXPECT_TRUE(text.starts_with("{\n  \"id\": "));
    EXPECT_FALSE(text.ends_with("\n"));
    auto read = read_project_config(folder / "project.json");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // Reading back and printing again gives the same bytes, so no field is lost or reordered on
    // the round trip.
    EXPECT_EQ(json::write_pretty(to_json(*read)), text);
    EXPECT_TRUE(leftover_temp_files(folder).empty());
}

TEST(ProjectStoreFiles, ReadErrorsCarryTheirContext) {
    TempDir dir;
    auto missing = read_project_config(dir / "nothing" / "project.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "READ_FAILED");
    EXPECT_EQ(missing.error().message, "Failed to read project.json: No such file or directory");

    // A directory sitting where project.json should be makes the read fail with the system's "Is a
    // directory" text, kept under the same READ_FAILED prefix.
    fs::create_directories(dir / "dir" / "project.json");
    auto folder = read_project_config(dir / "dir" / "project.json");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, "Failed to read project.json: Is a directory");

    // Valid JSON lacking most fields is a PARSE_FAILED, not a READ_FAILED; the expected message
    // names `name` even though version, path and the other fields are missing too.
    write_file(dir / "bad" / "project.json", R"({"id":"x"})");
    auto bad = read_project_config(dir / "bad" / "project.json");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code, "PARSE_FAILED");
    EXPECT_EQ(bad.error().message, "Invalid project.json format: missing field `name`");
}

TEST(ProjectStoreFiles, AFailingRenameLeavesTheOldFileAndNoTempFile) {
    TempDir dir;
    const auto folder = dir / "P";
    // A non-empty directory named project.json cannot be replaced by a rename, so the write fails
    // at its last step.
    fs::create_directories(folder / "project.json" / "inside");
    auto written = write_project_config(folder, new_record(folder));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, "WRITE_FAILED");
    EXPECT_TRUE(written.error().message.starts_with("Failed to write project.json: ")) << written.error().message;
    // The failed write must leave what was there untouched and remove its own temp file.
    EXPECT_TRUE(fs::is_directory(folder / "project.json" / "inside"));
    EXPECT_TRUE(leftover_temp_files(folder).empty());

    // Writing into a folder that does not exist fails, and the writer does not create the folder.
    auto no_folder = write_project_config(dir / "absent", new_record(dir / "absent"));
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error().message, "Failed to write project.json: No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

// The writer is ended by the kernel part-way through its write (file size limit → SIGXFSZ), the
// way a crash or a kill would end it: the old project.json must still be whole.
TEST(ProjectStoreFiles, AWriterKilledMidWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const auto folder = dir / "P";
    const auto before = make_project(folder);
    const auto before_text = read_file(folder / "project.json");

    auto big = before;
    // 256 KiB of notes is far beyond the 4096-byte limit set below, so the child is certain to be
    // stopped part-way through the temp file.
    big.settings.notes = std::string(256 * 1024, 'x');
    // The fork keeps the signal and the file size limit inside the child, so the test process
    // itself is never killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)write_project_config(folder, big);
        ::_exit(0);
    }
    // The parent sees the child killed by SIGXFSZ, not exiting normally; _exit in the child is
    // only reached if the write somehow fits.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to die mid-write";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    // What the dead writer left: a partial temp file beside the intact original.
    const auto temps = leftover_temp_files(folder);
    ASSERT_EQ(temps.size(), 1u);
    // Exactly 4096 bytes, the limit, reached the temp file before the kernel stopped the writer.
    EXPECT_EQ(fs::file_size(folder / temps[0]), 4096u);
    EXPECT_EQ(read_file(folder / "project.json"), before_text);
    auto read = read_project_config(folder / "project.json");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->id, before.id);
    FileLocks locks;
    // Listing skips the partial temp file, since it is not a project folder, and finds the one
    // project.
    auto listed = list_projects(locks, dir.path());
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);

    // The leftover does not stand in the way of the next writer.
    auto updated = update_project(locks, folder, [](ProjectConfig& p) -> Result<void> {
        p.favorite = true;
        return {};
    });
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    EXPECT_TRUE(read_project_config(folder / "project.json")->favorite);
}

// Paths through "..", "." or a directory symlink must give one key so that two spellings of one
// project share a lock; the key for a folder that does not exist still differs.
TEST(ProjectStoreFiles, LockKeysFollowTheCanonicalPath) {
    TempDir dir;
    fs::create_directories(dir / "Real");
    fs::create_directory_symlink(dir / "Real", dir / "Link");
    const auto key = FileLocks::key_for(dir / "Real" / "project.json");
    EXPECT_EQ(FileLocks::key_for(dir / "Real" / ".." / "Real" / "project.json"), key);
    EXPECT_EQ(FileLocks::key_for(dir / "Link" / "project.json"), key);
    EXPECT_EQ(FileLocks::key_for(dir / "Real" / "." / "project.json"), key);
    EXPECT_NE(FileLocks::key_for(dir / "Other" / "project.json"), key);
}

// Import-like writers append videos while a processing-like writer keeps replacing another video;
// with every change made under the lock on a fresh read, nothing is lost.
TEST(ProjectStoreConcurrency, AppendsAndReplacementsNeverDropEachOther) {
    TempDir dir;
    const auto folder = dir / "P";
    auto p = make_project(folder);
    p.videos.push_back(video("processing"));
    ASSERT_TRUE(write_project_config(folder, p).has_value());

    FileLocks locks;
    // 6 appenders of 12 videos each give 72 appended entries, plus the one replaced video, 73 in
    // all.
    constexpr int kAppenders = 6;
    constexpr int kEach = 12;
    std::atomic<int> appenders_left{kAppenders};
    std::atomic<int> failures{0};
    std::atomic<unsigned> last_retry{0};

    std::thread replacer([&] {
        unsigned round = 0;
        // Keeps going until every appender is done, and at least a few rounds.
        while (appenders_left.load() > 0 || round < 5) {
            auto v = video("processing");
            // retryCount marks each replacement with its round, so the final stored value shows
            // which replacement was written last.
            v.retryCount = ++round;
            v.processingStatus = "processing";
            if (!replace_video(locks, folder, v)) ++failures;
            // Set after each replace, so once the thread ends this holds the round of the last
            // write.
            last_retry = round;
        }
    });
    std::vector<std::thread> appenders;
    for (int t = 0; t < kAppenders; ++t) {
        appenders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const auto v = video("t" + std::to_string(t) + "-" + std::to_string(i));
                // Each append goes through update_project, so it is applied to a fresh read made
                // under the lock and not to a copy that may be stale.
                auto saved = update_project(locks, folder, [&](ProjectConfig& stored) -> Result<void> {
                    stored.videos.push_back(v);
                    return {};
                });
                if (!saved) ++failures;
            }
            --appenders_left;
        });
    }
    for (auto& t : appenders) t.join();
    replacer.join();
    EXPECT_EQ(failures.load(), 0);

    auto stored = read_project_config(folder / "project.json");
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    std::set<std::string> ids;
    for (const auto& v : stored->videos) ids.insert(v.id);
    // A count of 73 means no append was overwritten by a replacement or by another append.
    EXPECT_EQ(stored->videos.size(), 1u + kAppenders * kEach);
    for (int t = 0; t < kAppenders; ++t) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_TRUE(ids.contains("t" + std::to_string(t) + "-" + std::to_string(i))) << t << "-" << i;
        }
    }
    // The replaced video is the first entry still, with the last replacement applied.
    EXPECT_EQ(stored->videos.front().id, "processing");
    // The replaced entry keeps its first position and carries the last round's retryCount, so an
    // append never brought back an older copy of it.
    EXPECT_EQ(stored->videos.front().retryCount, last_retry.load());
    EXPECT_TRUE(leftover_temp_files(folder).empty());
}

TEST(ProjectStoreUpdates, UpdateNeverRecreatesAndWritesNothingOnAFailedChange) {
    TempDir dir;
    FileLocks locks;
    // A project found a moment ago whose folder has gone since: the change fails as its write
    // would have.
    auto gone = update_project(locks, dir / "Gone", [](ProjectConfig&) -> Result<void> { return {}; });
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), AppError::plain("WRITE_FAILED", "Failed to write project.json: No such file or directory"));
    EXPECT_FALSE(fs::exists(dir / "Gone"));

    const auto folder = dir / "P";
    make_project(folder);
    const auto before = read_file(folder / "project.json");
    // The closure edits the record and then fails, so the edit must not be written anywhere.
    auto refused = update_project(locks, folder, [](ProjectConfig& p) -> Result<void> {
        p.favorite = true;
        return fail(AppError::plain("VIDEO_NOT_FOUND", "Video not found in project."));
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "VIDEO_NOT_FOUND");
    // The file is byte-for-byte unchanged, showing a failed change writes nothing at all.
    EXPECT_EQ(read_file(folder / "project.json"), before);
}

TEST(ProjectStoreUpdates, ReplaceVideoReplacesByIdOnlyAndStampsUpdatedAt) {
    TempDir dir;
    FileLocks locks;
    const auto folder = dir / "P";
    auto p = make_project(folder);
    p.videos = {video("a"), video("b")};
    ASSERT_TRUE(write_project_config(folder, p).has_value());

    // Same id "b" as the stored entry, with new status and proxy path; entry "a" must stay as it
    // was.
    auto changed = video("b");
    changed.processingStatus = "ready";
    changed.proxyPath = "Proxy/b.mp4";
    auto saved = replace_video(locks, folder, changed);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    auto stored = read_project_config(folder / "project.json");
    ASSERT_EQ(stored->videos.size(), 2u);
    EXPECT_EQ(stored->videos[0].processingStatus, "imported");
    EXPECT_EQ(stored->videos[1].processingStatus, "ready");
    EXPECT_EQ(stored->videos[1].proxyPath, "Proxy/b.mp4");
    // The replace stamps a new updatedAt, and the returned record carries the same stamp as the
    // file.
    EXPECT_NE(stored->updatedAt, p.updatedAt);
    EXPECT_EQ(stored->updatedAt, saved->updatedAt);

    // A video removed meanwhile is not added back.
    auto absent = replace_video(locks, folder, video("c"));
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(read_project_config(folder / "project.json")->videos.size(), 2u);
}

TEST(ProjectStatisticsWalk, CountsFilesWhereTheFormatSays) {
    TempDir dir;
    const auto folder = dir / "P";
    // kProjectSubfolders gives the layout the walk inspects; Captions stays empty here.
    for (auto sub : kProjectSubfolders) fs::create_directories(folder / sub);
    write_file(folder / "Clips" / "a.mp4", std::string(10, 'a'));
    write_file(folder / "Clips" / "b.mp4", std::string(20, 'b'));
    write_file(folder / "Clips" / "nested" / "c.mp4", std::string(30, 'c'));  // size only
    write_file(folder / "Export" / "e.mp4", std::string(40, 'e'));
    write_file(folder / "Audio" / "x.wav", std::string(50, 'x'));
    write_file(folder / "Audio" / "y.wav", std::string(60, 'y'));
    write_file(folder / "Original" / "o1.mp4", std::string(70, 'o'));
    write_file(folder / "Original" / "o2.mp4", std::string(80, 'o'));
    write_file(folder / "Logs" / "deep" / "er" / "l.log", std::string(90, 'l'));
    // A link counts neither as a file nor by its target's size.
    fs::create_symlink(folder / "Audio" / "x.wav", folder / "Clips" / "link.mp4");
    fs::create_directory_symlink(folder / "Logs", folder / "Export" / "logs-link");

    // No project.json: videos are the files in Original.
    auto s = compute_statistics(folder);
    // Traced: clips 2 (the nested c.mp4 only adds size), exports 1, audio 2, captions 0, videos 2
    // from Original, and 10+20+30+40+50+60+70+80+90 = 450 bytes; neither link adds a count or its
    // target's size.
    EXPECT_EQ(s, (ProjectStatistics{2, 1, 2, 0, 2, 450}));

    // A readable project.json: videos are its entries.
    auto p = new_record(folder);
    p.videos = {video("only")};
    ASSERT_TRUE(write_project_config(folder, p).has_value());
    const auto json_size = fs::file_size(folder / "project.json");
    s = compute_statistics(folder);
    // The same walk with project.json present: videos becomes its single entry, and the file's own
    // size is added to the total.
    EXPECT_EQ(s, (ProjectStatistics{2, 1, 2, 0, 1, 450 + json_size}));

    // An unreadable one: back to Original.
    write_file(folder / "project.json", "{");
    EXPECT_EQ(compute_statistics(folder).videoCount, 2u);

    // A folder that does not exist yields all-zero statistics rather than an error.
    EXPECT_EQ(compute_statistics(dir / "missing"), ProjectStatistics{});
}

TEST(ProjectStatisticsWalk, RefreshStoresThemAndSkipsFoldersWithoutProject) {
    TempDir dir;
    FileLocks locks;
    // Refreshing a folder that does not exist, or one without project.json, succeeds and creates
    // nothing, so listings can call it on any folder.
    ASSERT_TRUE(refresh_statistics(locks, dir / "none").has_value());
    EXPECT_FALSE(fs::exists(dir / "none"));
    fs::create_directories(dir / "empty");
    ASSERT_TRUE(refresh_statistics(locks, dir / "empty").has_value());
    EXPECT_FALSE(fs::exists(dir / "empty" / "project.json"));

    const auto folder = dir / "P";
    const auto p = make_project(folder);
    write_file(folder / "Captions" / "a.ass", "1234");
    ASSERT_TRUE(refresh_statistics(locks, folder).has_value());
    auto stored = read_project_config(folder / "project.json");
    EXPECT_EQ(stored->statistics.captionCount, 1u);
    // At least 4 bytes, the caption file; the total also includes project.json, so it is not an
    // exact value.
    EXPECT_GE(stored->statistics.totalSizeBytes, 4u);
    // Storing fresh statistics counts as a change and stamps updatedAt.
    EXPECT_NE(stored->updatedAt, p.updatedAt);
}

// Names alone make the expected listing order easy to compare.
std::vector<std::string> names_of(const std::vector<ProjectSummary>& list) {
    std::vector<std::string> names;
    for (const auto& s : list) names.push_back(s.name);
    return names;
}

TEST(ProjectListing, MissingOrEmptyWorkspacesListNothing) {
    TempDir dir;
    FileLocks locks;
    // A workspace that does not exist, or an empty one, lists nothing without failing.
    auto missing = list_projects(locks, dir / "no-workspace");
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->empty());
    auto empty = list_projects(locks, dir.path());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    write_file(dir / "a-file", "x");
    // A path that is a regular file rather than a folder is an error, LIST_FAILED with the
    // system's text.
    auto not_a_folder = list_projects(locks, dir / "a-file");
    ASSERT_FALSE(not_a_folder.has_value());
    EXPECT_EQ(not_a_folder.error().code, "LIST_FAILED");
    EXPECT_EQ(not_a_folder.error().message, "Failed to read workspace directory: Not a directory");
}

TEST(ProjectListing, SkipsFoldersWithoutAReadableProject) {
    TempDir dir;
    FileLocks locks;
    make_project(dir / "Good");
    fs::create_directories(dir / "NoJson" / "Original");
    // Has every scalar field and statistics but no settings or videos, so it does not parse and
    // the folder is skipped.
    write_file(dir / "NoSettings" / "project.json",
               R"({"id":"x","name":"n","version":"1.0.0","path":"/p","createdAt":"c","updatedAt":"u","lastOpenedAt":"l",
                   "favorite":false,"statistics":{"clipCount":0,"exportCount":0,"audioCount":0,"captionCount":0,"videoCount":0,"totalSizeBytes":0}})");
    write_file(dir / "Torn" / "project.json", R"({"id": "x", "na)");
    // Like the other entries here, a directory where project.json should be, torn JSON or a stray
    // top-level file is skipped rather than failing the listing.
    fs::create_directories(dir / "JsonIsFolder" / "project.json");
    write_file(dir / "app.json", "{}");
    write_file(dir / "stray.txt", "x");

    auto listed = list_projects(locks, dir.path());
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"Good"}));
    EXPECT_EQ(listed->at(0).path, (dir / "Good").string());
    // Nothing was touched.
    EXPECT_FALSE(fs::exists(dir / "NoJson" / "project.json"));
    // Listing does not repair or rewrite what it skips: the torn file keeps its bytes and no
    // project.json appears.
    EXPECT_EQ(read_file(dir / "Torn" / "project.json"), R"({"id": "x", "na)");
}

TEST(ProjectListing, SortsByLastOpenedWithTiesInDirectoryOrder) {
    TempDir dir;
    FileLocks locks;
    const std::string tie = "2025-03-01T10:00:00+00:00";
    // Four projects share one lastOpenedAt, so their relative order can only come from directory
    // order.
    for (const char* name : {"T1", "T2", "T3", "T4"}) make_project(dir / name, tie);
    make_project(dir / "Newest", "2025-03-01T10:00:00.5+00:00");
    // The expected order below matches a descending byte-wise comparison of the strings: at the
    // first difference '.' sorts above '+', and the offset-less timestamp, a prefix of the ties,
    // sorts below them.
    make_project(dir / "Prefix", "2025-03-01T10:00:00");
    make_project(dir / "Oldest", "2024-01-01T00:00:00+00:00");

    std::vector<std::string> tie_order;
    // The tie order is read from the directory itself, since directory iteration order is not
    // fixed across file systems.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const auto name = e.path().filename().string();
        if (name.starts_with("T")) tie_order.push_back(name);
    }
    std::vector<std::string> expected = {"Newest"};
    expected.insert(expected.end(), tie_order.begin(), tie_order.end());
    expected.push_back("Prefix");
    expected.push_back("Oldest");

    auto listed = list_projects(locks, dir.path());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(names_of(*listed), expected);
}

TEST(ProjectListing, SummaryUsesTheFolderFoundAndFreshStatistics) {
    TempDir dir;
    FileLocks locks;
    auto p = make_project(dir / "Here");
    // The stored path and statistics are stale on purpose.
    p.path = "/somewhere/else";
    p.statistics.clipCount = 77;
    // A stale stored path and clip count are written, and one real clip file is added.
    ASSERT_TRUE(write_project_config(dir / "Here", p).has_value());
    write_file(dir / "Here" / "Clips" / "c.mp4", "c");

    auto listed = list_projects(locks, dir.path());
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->at(0).path, (dir / "Here").string());
    // The summary recomputes statistics (1 clip) and uses the folder where the file was found,
    // whatever the file says.
    EXPECT_EQ(listed->at(0).statistics.clipCount, 1u);
    // find returns the file as stored, except that `path` is where it was found.
    auto found = find_project_in(locks, dir.path(), p.id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, (dir / "Here").string());
    // find_project_in returns the stored statistics unchanged (77); only path is replaced by where
    // the file was found.
    EXPECT_EQ(found->statistics.clipCount, 77u);
    // A change is written there, and the record then says so.
    auto changed = update_project(locks, found->path, [](ProjectConfig& stored) -> Result<void> {
        stored.favorite = true;
        return {};
    });
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    // After the update the stored path names the folder the file lives in, and nothing was created
    // at the stale path.
    EXPECT_EQ(read_project_config(dir / "Here" / "project.json")->path, (dir / "Here").string());
    EXPECT_FALSE(fs::exists("/somewhere/else"));
}

// Folders whose project.json carry one id (copied by hand): the listing leaves the id with one of
// them and gives every other one a fresh id and its own path, whatever the directory order.
TEST(ProjectListing, FoldersSharingAnIdEachGetTheirOwn) {
    // One shared id across several folders, each with its own stored path and the folder expected
    // to keep the id.
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // all carry one id
        std::vector<std::string> stored;   // each one's stored `path`, relative to the workspace
        std::string keeper;
    };
    // In "copy sorting first", Aa comes first byte-wise, but B matches the stored path and keeps
    // the id; in "both moved", no stored path exists, and the folder named like the stored path's
    // last component keeps it.
    const Case cases[] = {
        // A copy made in the file manager: its file still names the original's folder.
        {"copy", {"Trip", "Trip copy"}, {"Trip", "Trip"}, "Trip"},
        {"copy sorting first", {"Aa", "B"}, {"B", "B"}, "B"},
        // Both moved by hand: the one named like the stored path keeps it.
        {"both moved", {"Old", "Trip"}, {"gone/Trip", "gone/Trip"}, "Trip"},
        // Nothing to go by: the first name byte-wise.
        {"no clue", {"b", "a", "c"}, {"x", "y", "z"}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FileLocks locks;
        // The shared record is built once and copied into each folder, so each file carries one id
        // and one createdAt.
        const auto shared = new_record(dir / c.folders[0]);
        std::map<std::string, std::string> before;
        for (std::size_t i = 0; i < c.folders.size(); ++i) {
            auto record = shared;
            record.name = c.folders[i];
            record.path = (dir / c.stored[i]).string();
            fs::create_directories(dir / c.folders[i]);
            ASSERT_TRUE(write_project_config(dir / c.folders[i], record).has_value());
            before[c.folders[i]] = read_file(dir / c.folders[i] / "project.json");
        }

        auto listed = list_project_configs(locks, dir.path());
        ASSERT_TRUE(listed.has_value()) << listed.error().message;
        ASSERT_EQ(listed->size(), c.folders.size());
        std::set<std::string> ids;
        for (const auto& p : *listed) {
            const auto folder = p.folder.filename().string();
            ids.insert(p.config.id);
            const auto stored = read_project_config(p.folder / "project.json");
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->id, p.config.id) << folder;
            if (folder == c.keeper) {
                EXPECT_EQ(p.config.id, shared.id);
                // The keeper's file must keep its exact bytes; only the other folders are
                // rewritten.
                EXPECT_EQ(read_file(p.folder / "project.json"), before[folder]) << "the keeper is not rewritten";
            } else {
                EXPECT_NE(p.config.id, shared.id) << folder;
                EXPECT_EQ(stored->path, p.folder.string()) << folder;
                EXPECT_EQ(stored->name, folder) << folder;
                // A re-identified folder gets a new id and its own path and name, but keeps
                // createdAt.
                EXPECT_EQ(stored->createdAt, shared.createdAt) << folder;
            }
        }
        // As many distinct ids as folders means no two folders still share one.
        EXPECT_EQ(ids.size(), c.folders.size());
        // Settled for good: the next listing changes nothing.
        std::map<std::string, std::string> settled;
        for (const auto& f : c.folders) settled[f] = read_file(dir / f / "project.json");
        // A second listing must leave every file byte-identical, so the new ids are settled for
        // good and not handed out again.
        ASSERT_TRUE(list_project_configs(locks, dir.path()).has_value());
        for (const auto& f : c.folders) EXPECT_EQ(read_file(dir / f / "project.json"), settled[f]) << f;
        // Each id finds its own folder.
        for (const auto& p : *listed) {
            auto found = find_project_in(locks, dir.path(), p.config.id);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->path, p.folder.string());
        }
    }

    TempDir dir;
    FileLocks locks;
    // An unknown id gives PROJECT_NOT_FOUND rather than an empty result.
    auto none = find_project_in(locks, dir.path(), "no-such-id");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), AppError::plain("PROJECT_NOT_FOUND", "Project not found."));
}

// Several commands listing at once see the copy for the first time together: it gets one new id,
// not one per listing.
TEST(ProjectListing, ConcurrentListingsGiveACopyOneNewId) {
    TempDir dir;
    FileLocks locks;
    const auto original = make_project(dir / "Trip");
    // A recursive copy reproduces the file manager case: "Trip copy" carries Trip's id and stored
    // path.
    fs::copy(dir / "Trip", dir / "Trip copy", fs::copy_options::recursive);
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    std::vector<std::string> seen(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto listed = list_project_configs(locks, dir.path());
            // A failed listing leaves seen[t] empty, which then fails the comparison below, so the
            // failure is still caught.
            if (!listed) return;
            for (const auto& p : *listed) {
                if (p.folder.filename() == "Trip copy") seen[t] = p.config.id;
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto stored = read_project_config(dir / "Trip copy" / "project.json");
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->id, original.id);
    // Every thread saw the id that was finally stored, so only one new id was given out, not one
    // per listing.
    for (const auto& id : seen) EXPECT_EQ(id, stored->id);
    // The original keeps its id, since its folder matches the stored path.
    EXPECT_EQ(read_project_config(dir / "Trip" / "project.json")->id, original.id);
}

}  // namespace
}  // namespace vantora
