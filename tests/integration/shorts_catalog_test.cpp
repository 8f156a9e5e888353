// The shorts catalog on real files: merges of several videos, a corrupt file left alone, the
// listing rebuilt from Export, and concurrent writers under the catalog lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_hub.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "services/app_context.hpp"
#include "services/projects/project_service.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/shorts/shorts_editing.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Builds a fully filled entry whose fields all derive from the video and the index, so whole-entry
// and JSON comparisons catch any field the catalog drops or alters. For example, video "A" with
// index 1 gives id "A-1", file short_2_30s.mp4 under Export, 30 s to 60 s, and hot score 51.
GeneratedShort make_short(const fs::path& project, const std::string& video, std::uint32_t index) {
    GeneratedShort s;
    s.id = video + "-" + std::to_string(index);
    s.videoId = video;
    s.clipIndex = index;
    s.fileName = "short_" + std::to_string(index + 1) + "_30s.mp4";
    s.relativePath = "Export/" + s.fileName;
    s.absolutePath = (project / "Export" / s.fileName).string();
    s.startSec = 30.0 * index;
    s.endSec = s.startSec + 30;
    s.durationSec = 30;
    s.hotScore = 50 + index;
    s.overlayText = "text of " + s.id;
    s.captionStyle = "bold-center";
    s.captions = {{0.5, 1.5, "text of"}, {1.5, 2.5, s.id}};
    // A default config carries no caption position, which the concurrent test relies on to tell
    // the moved short from all the others.
    s.renderConfig = ShortsConfig{};
    return s;
}

// A failed load is recorded as a non-fatal failure and yields an empty list. A project with no
// catalog also yields an empty list, but without a failure.
std::vector<GeneratedShort> stored_entries(const fs::path& project) {
    auto loaded = load_shorts_catalog(project);
    // The message is built only on error, since error() must not be read from a loaded value.
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
    if (!loaded || !*loaded) return {};
    return (*loaded)->entries;
}

TEST(ShortsCatalogFiles, SavingVideoBKeepsVideoAFirstAndUnchanged) {
    TempDir project;
    CatalogLock lock;
    const std::vector<GeneratedShort> a = {make_short(project.path(), "A", 0), make_short(project.path(), "A", 1)};
    ASSERT_TRUE(save_video_shorts(lock, project.path(), "A", a).has_value());
    // A's entries are captured as JSON right after A's save, so the checks below prove B's save
    // leaves them exactly as written.
    const auto a_json = json::parse_strict(read_file(shorts_catalog_path(project.path()))).value()["entries"];

    const std::vector<GeneratedShort> b = {make_short(project.path(), "B", 0)};
    ASSERT_TRUE(save_video_shorts(lock, project.path(), "B", b).has_value());

    const std::string text = read_file(shorts_catalog_path(project.path()));
    // The catalog is written pretty-printed with two-space indentation, version before updatedAt,
    // and no trailing newline.
    EXPECT_FALSE(text.ends_with('\n'));
    EXPECT_NE(text.find("\n  \"version\": 1,\n  \"updatedAt\": \""), std::string::npos) << text;
    const auto stored = json::parse_strict(text).value();
    // Three entries: A's two followed by B's one.
    ASSERT_EQ(stored["entries"].size(), 3u);
    EXPECT_EQ(stored["entries"][0], a_json[0]);
    EXPECT_EQ(stored["entries"][1], a_json[1]);
    EXPECT_EQ(stored["entries"][2], to_json(b[0]));

    // A second run for A replaces A's entries and keeps B's, now first.
    ASSERT_TRUE(save_video_shorts(lock, project.path(), "A", {make_short(project.path(), "A", 5)}).has_value());
    // Saving A again drops both old A entries and appends the new one after B. Replacing a video's
    // entries therefore moves them to the end.
    const auto entries = stored_entries(project.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], b[0]);
    EXPECT_EQ(entries[1].id, "A-5");
}

TEST(ShortsCatalogFiles, ACorruptCatalogFailsEveryOperationAndStaysByteIdentical) {
    TempDir project;
    CatalogLock lock;
    // Truncated in the middle of the first entry, so the JSON cannot parse at all.
    const std::string corrupt = "{\"version\": 1, \"entries\": [ {\"id\": \"x\"";
    struct Case {
        const char* name;
        std::string content;
        const char* message_start;
    };
    // The truncated case checks only the common prefix, because the parser's detail text after it
    // is not pinned.
    const Case cases[] = {
        {"truncated", corrupt, "Invalid shorts.json: "},
        {"missing key", R"({"version":1,"updatedAt":"x"})", "Invalid shorts.json: missing field `entries`"},
        {"duplicate key", R"({"version":1,"entries":[],"entries":[]})", "Invalid shorts.json: duplicate field `entries`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(shorts_catalog_path(project.path()), c.content);
        // Saving must refuse to replace an unreadable catalog rather than start a fresh one over
        // it.
        auto saved = save_video_shorts(lock, project.path(), "A", {make_short(project.path(), "A", 0)});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, "PARSE_FAILED");
        EXPECT_TRUE(saved.error().message.starts_with(c.message_start)) << saved.error().message;
        // An unfiltered listing must fail with the very same error, instead of falling back to
        // rebuilding from Export.
        auto listed = list_shorts(project.path(), std::nullopt);
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error(), saved.error());
        EXPECT_EQ(read_file(shorts_catalog_path(project.path())), c.content);
        // Only the catalog itself is in AI: no backup, no temp file.
        std::vector<std::string> names;
        // The catalog lives in the project's AI folder. Listing that folder catches any backup or
        // temporary file left beside it.
        for (const auto& e : fs::directory_iterator(project / "AI")) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"shorts.json"});
    }
}

TEST(ShortsCatalogFiles, AnUnreadableCatalogIsAReadError) {
    TempDir project;
    // A folder at the catalog path makes the read itself fail before any parsing, which separates
    // READ_FAILED from PARSE_FAILED.
    fs::create_directories(shorts_catalog_path(project.path()));  // a folder where the file should be
    auto loaded = load_shorts_catalog(project.path());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, "READ_FAILED");
    EXPECT_TRUE(loaded.error().message.starts_with("Read failed: ")) << loaded.error().message;
}

TEST(ShortsCatalogFiles, WithoutACatalogTheListingIsRebuiltFromExport) {
    TempDir project;
    // Only names of the form short_NNN_Ns.mp4 become entries. A matching _base.mp4 is attached as
    // that entry's base, and .ass, .txt and .mov files are ignored.
    for (const char* name : {"short_002_30s.mp4", "short_002_30s_base.mp4", "short_001_45s.mp4", "short_001_45s.ass",
                             "notes.txt", "short_003_30s.mov"}) {
        write_file(project / "Export" / name, "x");
    }
    fs::create_directories(project / "Export" / "short_009_30s.mp4");  // a folder, not a short

    auto listing = list_shorts(project.path(), "some-video");  // no video filter for rebuilt entries
    ASSERT_TRUE(listing.has_value()) << listing.error().message;
    EXPECT_EQ(listing->version, 1u);
    EXPECT_FALSE(listing->updatedAt.empty());
    // Two entries, ordered by the number in the name (001 before 002), whatever order the files
    // were written in.
    ASSERT_EQ(listing->entries.size(), 2u);
    const auto& first = listing->entries[0];
    const auto& second = listing->entries[1];
    EXPECT_EQ(first.id, "short_001_45s");
    // A rebuilt entry's clipIndex is the number from the file name (1 and 2), and its duration
    // comes from the "45s" or "30s" part.
    EXPECT_EQ(first.clipIndex, 1u);
    EXPECT_EQ(first.durationSec, 45);
    // short_001_45s has no _base.mp4 beside it, so its base path stays empty.
    EXPECT_EQ(first.baseAbsolutePath, "");
    EXPECT_EQ(first.absolutePath, (project / "Export" / "short_001_45s.mp4").string());
    EXPECT_EQ(second.id, "short_002_30s");
    EXPECT_EQ(second.clipIndex, 2u);
    EXPECT_EQ(second.durationSec, 30);
    EXPECT_EQ(second.baseAbsolutePath, (project / "Export" / "short_002_30s_base.mp4").string());
    EXPECT_FALSE(fs::exists(shorts_catalog_path(project.path())));  // listing writes nothing

    TempDir empty;
    // A project with no Export folder at all recovers an empty list rather than an error.
    EXPECT_TRUE(recover_shorts_from_export(empty.path()).empty());
}

TEST(ShortsCatalogFiles, TheListingFiltersStoredEntriesByVideo) {
    TempDir project;
    CatalogLock lock;
    ASSERT_TRUE(save_video_shorts(lock, project.path(), "A", {make_short(project.path(), "A", 0)}).has_value());
    ASSERT_TRUE(save_video_shorts(lock, project.path(), "B", {make_short(project.path(), "B", 0)}).has_value());
    // An entry written without `videoId` reads as belonging to the video "".
    auto catalog = json::parse_strict(read_file(shorts_catalog_path(project.path())));
    ASSERT_TRUE(catalog.has_value());
    // The stored A-0 entry is copied, renamed and stripped of videoId, then appended as a third
    // entry.
    json::Json unnamed = (*catalog)["entries"][0];
    unnamed["id"] = "unnamed";
    unnamed.erase("videoId");
    (*catalog)["entries"].push_back(unnamed);
    // The edited document is written back pretty-printed so the catalog stays valid JSON.
    write_file(shorts_catalog_path(project.path()), json::write_pretty(*catalog));
    write_file(project / "Export" / "short_001_45s.mp4", "x");  // ignored while shorts.json exists

    struct Case {
        std::optional<std::string> video;
        std::vector<std::string> ids;
    };
    // Each video matches only its own entries, and an unknown video matches none. No filter
    // returns every entry in stored order.
    const Case cases[] = {
        {"B", {"B-0"}},
        {"A", {"A-0"}},
        {"", {"unnamed"}},
        {"C", {}},
        {std::nullopt, {"A-0", "B-0", "unnamed"}},
    };
    for (const auto& c : cases) {
        auto listed = list_shorts(project.path(), c.video);
        ASSERT_TRUE(listed.has_value()) << listed.error().message;
        std::vector<std::string> ids;
        for (const auto& entry : listed->entries) ids.push_back(entry.id);
        EXPECT_EQ(ids, c.ids) << c.video.value_or("(none)");
    }
}

// Generation runs for several videos saving after every short, while the user moves the captions
// of one short: every short of every run and the moved position end up in the file.
TEST(ShortsCatalogFiles, ConcurrentSavesAndAPositionUpdateLoseNothing) {
    TempDir home;
    // Everything the application writes under HOME or the XDG folders lands inside the temporary
    // home.
    testing::EnvOverride env{{{"HOME", home.path().string()},
                              {"XDG_CONFIG_HOME", (home / ".config").string()},
                              {"XDG_DATA_HOME", (home / ".local" / "share").string()}}};
    AppState state;
    EventHub events;
    ToolSearchRoots no_tools;  // the background re-render fails at once: FFmpeg cannot be found
    no_tools.source_dir = "/nonexistent/src";
    AppContext ctx{state, events, no_tools};
    auto project = create_project(state.file_locks, "Concurrent");
    ASSERT_TRUE(project.has_value()) << project.error().message;
    const fs::path folder = project->path;

    constexpr int kVideos = 4;
    constexpr int kShorts = 6;
    const GeneratedShort moved = make_short(folder, "V0", 0);
    // The short to be moved is stored before the writers start, so update_caption_position finds
    // it however the threads are scheduled.
    ASSERT_TRUE(save_video_shorts(state.shorts_catalog, folder, "V0", {moved}).has_value());

    std::vector<std::thread> runs;
    for (int v = 0; v < kVideos; ++v) {
        // Each run saves its whole growing list after every short. V0's run writes id V0-0 again
        // with a default config, yet the test requires the stored position to survive those saves
        // in any order.
        runs.emplace_back([&, v] {
            const std::string video = "V" + std::to_string(v);
            std::vector<GeneratedShort> finished;
            for (int i = 0; i < kShorts; ++i) {
                finished.push_back(make_short(folder, video, i));
                // All writers share state.shorts_catalog, the same lock the position update goes
                // through.
                auto saved = save_video_shorts(state.shorts_catalog, folder, video, finished);
                EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
            }
        });
    }
    // The position update runs on the main thread while the four runs are still saving.
    auto updated = update_caption_position(ctx, project->id, moved.id, 25, 75);
    for (auto& t : runs) t.join();
    // The background re-render uses this context: it must be over before the context goes away.
    ASSERT_TRUE(ctx.state.jobs.wait_idle(std::chrono::minutes(2)));
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    EXPECT_EQ(updated->renderConfig->captionPosX, 25);
    EXPECT_EQ(updated->renderConfig->captionPosY, 75);

    const auto entries = stored_entries(folder);
    // 4 videos × 6 shorts = 24 entries. The pre-saved V0-0 is replaced by its run, not added to
    // it.
    ASSERT_EQ(entries.size(), std::size_t{kVideos * kShorts});
    for (int v = 0; v < kVideos; ++v) {
        const std::string video = "V" + std::to_string(v);
        std::vector<std::string> ids;
        for (const auto& e : entries) {
            // Within one video, ids must come out in index order 0 to 5, as each run's last save
            // lists them.
            if (e.videoId == video) ids.push_back(e.id);
        }
        std::vector<std::string> expected;
        for (int i = 0; i < kShorts; ++i) expected.push_back(video + "-" + std::to_string(i));
        EXPECT_EQ(ids, expected) << video;
    }
    for (const auto& e : entries) {
        ASSERT_TRUE(e.renderConfig.has_value());
        if (e.id == moved.id) {
            EXPECT_EQ(caption_position(*e.renderConfig), (CaptionPosition{25, 75}));
        } else {
            // Every other entry keeps the default config, which has no caption position.
            EXPECT_FALSE(caption_position(*e.renderConfig).has_value()) << e.id;
        }
    }
}

}  // namespace
}  // namespace vantora
