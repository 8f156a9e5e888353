/*
 * Exercises the clips.json catalog functions directly against temporary project folders, with no
 * bridge or FFmpeg involved. Each test builds its own project folder, writes results with
 * store_clip_result through a shared FileLocks, and checks them with read_clip_catalog. result_for
 * makes deterministic results, so a stored entry can be compared whole with a freshly built one.
 * The cases cover a project never analysed, replacement by video id, the version number, damaged
 * or obstructed files and their error codes, and concurrent writers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.hpp"
#include "services/clips/clip_catalog.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds a result whose only varying parts are the video id and the duration, with a single scene
// built from that duration. Two calls with the same arguments compare equal, which lets a test
// check that an untouched entry survived a rewrite.
ClipDetectionResult result_for(std::string video_id, double duration) {
    ClipDetectionResult r;
    r.videoId = std::move(video_id);
    r.projectId = "p1";
    r.analyzedAt = "2025-03-01T10:04:05+00:00";
    r.durationSeconds = duration;
    r.scenes = {{0, duration, duration, 0}};
    return r;
}

// Flattens the catalog into its video ids in stored order, so one vector comparison checks both
// membership and order.
std::vector<std::string> video_ids(const ClipDetectionCatalog& c) {
    std::vector<std::string> ids;
    for (const auto& e : c.entries) ids.push_back(e.videoId);
    return ids;
}

// Reading must have no side effects: with no AI folder the result is a default catalog (version 1,
// no entries, a filled-in timestamp) and the folder is still absent afterwards.
TEST(ClipCatalog, NeverAnalysedProjectReadsAsAnEmptyVersionOneCatalogAndCreatesNothing) {
    TempDir project;
    auto catalog = read_clip_catalog(project.path());
    ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
    EXPECT_EQ(catalog->version, 1u);
    EXPECT_TRUE(catalog->entries.empty());
    EXPECT_FALSE(catalog->updatedAt.empty());
    EXPECT_FALSE(fs::exists(project / "AI"));
}

TEST(ClipCatalog, ASecondAnalysisReplacesTheVideosEntryAndMovesItLast) {
    TempDir project;
    FileLocks locks;
    // Stores a, b and c in that order. The final store of a must remove its old entry and append
    // the new one, which gives the order b, c, a.
    ASSERT_TRUE(store_clip_result(locks, project.path(), result_for("a", 10)));
    ASSERT_TRUE(store_clip_result(locks, project.path(), result_for("b", 20)));
    ASSERT_TRUE(store_clip_result(locks, project.path(), result_for("c", 30)));
    auto again = result_for("a", 11);
    again.projectId = "other-project";  // only the video id decides what is replaced
    ASSERT_TRUE(store_clip_result(locks, project.path(), again));

    auto catalog = read_clip_catalog(project.path());
    ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
    EXPECT_EQ(video_ids(*catalog), (std::vector<std::string>{"b", "c", "a"}));
    // Entry b is compared with a freshly built result, so rewriting the file for a's replacement
    // left b's entry field for field as stored.
    EXPECT_EQ(catalog->entries[0], result_for("b", 20));
    EXPECT_EQ(catalog->entries[2], again);

    // Two spaces of indentation, no newline at the end, keys in stored order.
    const std::string text = testing::read_file(project / "AI" / "clips.json");
    // Only the prefix up to the opening quote of updatedAt is checked, because the timestamp
    // changes from run to run. This still pins version as the first key and two-space indentation.
    EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"updatedAt\": \"")) << text.substr(0, 60);
    EXPECT_NE(text.back(), '\n');
}

// The file on disk says version 3. A store must carry that number through instead of writing 1,
// and it must still refresh updatedAt away from the "x" it read.
TEST(ClipCatalog, VersionIsKeptAsRead) {
    TempDir project;
    testing::write_file(project / "AI" / "clips.json", R"({"version":3,"updatedAt":"x","entries":[]})");
    FileLocks locks;
    auto stored = store_clip_result(locks, project.path(), result_for("a", 5));
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    auto catalog = read_clip_catalog(project.path());
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(catalog->version, 3u);
    EXPECT_NE(catalog->updatedAt, "x");
}

// A damaged file fails every read and every store, and a store leaves it exactly as it was.
TEST(ClipCatalog, UnreadableFileFailsReadsAndStoresWithoutBeingTouched) {
    // Every field of the entry is present except suggestedClips. The parse therefore fails on
    // exactly that field, and the error names it by its path inside the entries array.
    const std::string entry_without_clips =
        R"({"version":1,"updatedAt":"x","entries":[{"videoId":"a","projectId":"p","analyzedAt":"t",)"
        R"("durationSeconds":1.0,"scenes":[],"silentSegments":[],"speakingSegments":[],"motionSegments":[],)"
        R"("faceSegments":[],"timelineMarkers":[],"segments":[]}]})";
    struct Case {
        std::string text;
        std::string message_start;
    };
    // The empty and the truncated texts only check the common prefix, because the detail after it
    // comes from the JSON parser.
    const Case cases[] = {
        {entry_without_clips, "Invalid clips.json: missing field `entries[0].suggestedClips`"},
        {"", "Invalid clips.json: "},
        {"{\"version\":1,", "Invalid clips.json: "},
    };
    // A fresh TempDir per case keeps one case's damaged file out of the next.
    for (const auto& c : cases) {
        TempDir project;
        const fs::path file = project / "AI" / "clips.json";
        testing::write_file(file, c.text);
        auto read = read_clip_catalog(project.path());
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, "PARSE_FAILED");
        EXPECT_TRUE(read.error().message.starts_with(c.message_start)) << read.error().message;

        FileLocks locks;
        // A store has to read the existing catalog first, so it fails with the same PARSE_FAILED
        // code as the read.
        auto stored = store_clip_result(locks, project.path(), result_for("b", 2));
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error().code, "PARSE_FAILED");
        // Byte-for-byte comparison: the failed store did not replace the damaged text with a fresh
        // catalog.
        EXPECT_EQ(testing::read_file(file), c.text);
    }
}

TEST(ClipCatalog, FolderInPlaceOfTheFileIsAReadFailure) {
    TempDir project;
    // The path exists but is a directory. The failure is therefore READ_FAILED rather than
    // PARSE_FAILED: no text was ever obtained to parse.
    fs::create_directories(project / "AI" / "clips.json");
    auto read = read_clip_catalog(project.path());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, "READ_FAILED");
    EXPECT_TRUE(read.error().message.starts_with("Failed to read AI clips catalog: ")) << read.error().message;
}

TEST(ClipCatalog, AIFolderThatCannotBeCreatedIsAWriteFailure) {
    TempDir project;
    // A regular file named AI stands where the folder must be created, so creating the directory
    // fails before any catalog is written.
    testing::write_file(project / "AI", "a file where the folder belongs");
    FileLocks locks;
    auto stored = store_clip_result(locks, project.path(), result_for("a", 1));
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().code, "WRITE_FAILED");
    EXPECT_TRUE(stored.error().message.starts_with("Failed to create AI directory: ")) << stored.error().message;
}

// Analyses of different videos finishing at the same moment: every result survives.
TEST(ClipCatalog, ConcurrentStoresLoseNothing) {
    TempDir project;
    FileLocks locks;
    // Eight threads each store their own video id five times, with durations 0 to 4, so every
    // store after a thread's first replaces that thread's own entry while the other threads write
    // theirs.
    constexpr int kWriters = 8;
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                auto stored = store_clip_result(locks, project.path(), result_for("v" + std::to_string(i), round));
                EXPECT_TRUE(stored.has_value());
            }
        });
    }
    for (auto& w : writers) w.join();
    auto catalog = read_clip_catalog(project.path());
    ASSERT_TRUE(catalog.has_value());
    // Exactly one entry per writer: no store dropped another writer's entry, and no video appears
    // twice.
    ASSERT_EQ(catalog->entries.size(), static_cast<std::size_t>(kWriters));
    // Each writer's last store used round 4. Its entry holding 4.0 shows that, within one thread,
    // the last store is the one kept.
    for (const auto& e : catalog->entries) EXPECT_EQ(e.durationSeconds, 4.0) << e.videoId;
}

}  // namespace
}  // namespace vantora
