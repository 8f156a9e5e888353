// The project commands end to end: an in-process Application behind the loopback HTTP bridge,
// with HOME pointed at a fresh folder so the workspace is <tmp>/Documents/Vantora.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "bridge/http_bridge.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/app_config.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::EnvOverride;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr const char* kToken = "projects-bridge-test-token";

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Each test gets a fresh temporary HOME, an in-process Application over it and a bridge on a
// loopback port, so no workspace state carries from one test to the next. Members are built in
// declaration order, which is why home_ and env_ come before app_ and bridge_.
class ProjectsBridge : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the bridge pick any free port. The port it chose comes back in the result
        // and is handed to the client.
        auto port = bridge_.start(0);
        // An ASSERT in SetUp stops the test body from running if the bridge could not bind, and
        // the bridge's error message is printed.
        ASSERT_TRUE(port.has_value()) << port.error().message;
        client_ = std::make_unique<BridgeClient>(*port, kToken);
    }
    // Stops serving explicitly while the Application the bridge refers to is still alive.
    void TearDown() override { bridge_.stop(); }

    // This is the layout the file header describes, <HOME>/Documents/Vantora, with HOME set to
    // home_ by env_.
    fs::path workspace() const { return home_ / "Documents" / "Vantora"; }
    fs::path app_json() const { return workspace() / "app.json"; }

    // Sends a command with or without an input object. Passing nullopt sends no input at all,
    // which the settings test uses to provoke INVALID_ARGS.
    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }
    // Creates a project and returns the reply body, which is the stored record. It uses EXPECT
    // rather than ASSERT, so a failed creation still hands the error body back for the caller's
    // later checks.
    Json create(const std::string& name) {
        auto reply = call("projects_create", Json{{"name", name}});
        EXPECT_TRUE(reply.ok()) << name << ": " << reply.body.dump();
        return reply.body;
    }
    // Reads recentProjectIds straight from app.json on disk rather than through a command, so
    // tests see what was actually persisted. A file that does not parse records a failure and
    // yields an empty list.
    std::vector<std::string> recent_ids() {
        auto config = json::read_record<AppConfig>(read_file(app_json()));
        EXPECT_TRUE(config.has_value());
        return config ? config->recentProjectIds : std::vector<std::string>{};
    }
    // Collects the "name" field of each summary in array order, so ordering checks can compare
    // plain string vectors.
    static std::vector<std::string> names(const Json& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s["name"].get<std::string>());
        return out;
    }

    // Declared first so its folder exists before env_ reads its path.
    TempDir home_;
    // Set before the application exists: everything it does finds the workspace through these.
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    Application app_{ToolSearchRoots{}};
    // Routes commands into the application's router, context and events. The client must present
    // kToken to be accepted.
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    // Created in SetUp only once the port is known, hence a pointer rather than a direct member.
    std::unique_ptr<BridgeClient> client_;
};

// Accepts UTC timestamps ending in "+00:00", with no fraction or exactly 3, 6 or 9 fractional
// digits. For example, "2025-01-01T00:00:00.123+00:00" matches, but a "Z" suffix does not.
const std::regex kTimestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

// Nothing exists before the first command. The workspace folder and app.json are made by the first
// project command.
TEST_F(ProjectsBridge, FirstRunCreatesTheWorkspaceAndAppJson) {
    EXPECT_FALSE(fs::exists(workspace()));
    auto reply = call("projects_get_workspace");
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body, (Json{{"root", workspace().string()}, {"projectCount", 0}}));
    // The exact bytes are checked: two-space indent, keys in the order version, workspaceRoot,
    // recentProjectIds, and no final newline.
    EXPECT_EQ(read_file(app_json()), "{\n  \"version\": \"1.0.0\",\n  \"workspaceRoot\": \"" + workspace().string() +
                                         "\",\n  \"recentProjectIds\": []\n}");
    auto recent = call("projects_get_recent");
    ASSERT_TRUE(recent.ok());
    EXPECT_EQ(recent.body, Json::array());
    auto listed = call("projects_list");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.body, Json::array());
}

TEST_F(ProjectsBridge, StoredWorkspaceRootIsFilledWhenEmptyAndOtherwiseIgnored) {
    struct Case {
        std::string stored;
        std::string after;
    };
    // In the first case an empty stored root is filled with the HOME-derived path and written
    // back. In the second, a non-empty wrong root stays in the file untouched.
    const Case cases[] = {{"", workspace().string()}, {"/some/wrong/place", "/some/wrong/place"}};
    for (const auto& c : cases) {
        // The unknown "extra" key must not make the file unreadable, and version "0.9" must
        // survive whatever rewrite happens (checked below).
        write_file(app_json(), "{\"version\": \"0.9\", \"workspaceRoot\": \"" + c.stored +
                                   "\", \"recentProjectIds\": [], \"extra\": 1}");
        auto reply = call("projects_get_workspace");
        ASSERT_TRUE(reply.ok()) << reply.body.dump();
        // Whatever is stored, the reply reports the root derived from HOME.
        EXPECT_EQ(reply.body["root"], workspace().string());
        auto config = json::read_record<AppConfig>(read_file(app_json()));
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->workspaceRoot, c.after);
        EXPECT_EQ(config->version, "0.9");
    }
    // Projects are still looked for in the real workspace.
    create("Here");
    // app.json still holds "/some/wrong/place" after the loop. A count of 1 shows the new folder
    // was made and counted under the HOME-derived workspace.
    EXPECT_EQ(call("projects_get_workspace").body["projectCount"], 1);
}

// Names are trimmed before numbering. "  Holiday  " becomes "Holiday", and each later request that
// trims to the same name takes the next free suffix: " 2", then " 3".
TEST_F(ProjectsBridge, CreateTrimsNumbersAndWritesTheStoredFormat) {
    auto first = create("  Holiday  ");
    auto second = create("Holiday");
    auto third = create("Holiday\t");
    EXPECT_EQ(first["name"], "Holiday");
    EXPECT_EQ(second["name"], "Holiday 2");
    EXPECT_EQ(third["name"], "Holiday 3");
    // The record's path is the full folder path, and the folder name carries the numeric suffix.
    EXPECT_EQ(third["path"], (workspace() / "Holiday 3").string());

    const auto folder = workspace() / "Holiday";
    // directory_iterator order is unspecified, hence the sort before comparing. Only directories
    // are collected, so project.json is not counted and exactly eleven subfolders are expected.
    std::vector<std::string> subfolders;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_directory()) subfolders.push_back(e.path().filename().string());
    }
    std::sort(subfolders.begin(), subfolders.end());
    EXPECT_EQ(subfolders, (std::vector<std::string>{"AI", "Audio", "Captions", "Clips", "Export", "Logs", "Original",
                                                    "Proxy", "Temp", "Thumbnails", "Waveforms"}));

    // The file is the reply, pretty-printed: same keys, same order, two spaces, no final newline.
    const auto text = read_file(folder / "project.json");
    // The stored text equals the pretty-printed reply, so the reply body is exactly the record on
    // disk.
    EXPECT_EQ(text, json::write_pretty(first));
    std::vector<std::string> keys;
    // The comparison relies on items() giving keys in stored order, so this pins the record's key
    // layout.
    for (const auto& [k, _] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "version", "path", "createdAt", "updatedAt", "lastOpenedAt",
                                              "favorite", "settings", "statistics", "videos"}));
    // Version-4 UUID shape: lowercase hex, '4' as the version digit, and 8, 9, a or b as the
    // variant digit.
    EXPECT_TRUE(std::regex_match(first["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(first["version"], "1.0.0");
    EXPECT_TRUE(std::regex_match(first["createdAt"].get<std::string>(), kTimestamp)) << first["createdAt"];
    // At creation all three timestamps are expected to be the identical string.
    EXPECT_EQ(first["updatedAt"], first["createdAt"]);
    EXPECT_EQ(first["lastOpenedAt"], first["createdAt"]);
    EXPECT_EQ(first["favorite"], false);
    EXPECT_EQ(first["settings"], (Json{{"autoSave", true}, {"defaultExportFormat", "mp4"}, {"notes", ""}}));
    EXPECT_EQ(first["statistics"], (Json{{"clipCount", 0}, {"exportCount", 0}, {"audioCount", 0}, {"captionCount", 0},
                                         {"videoCount", 0}, {"totalSizeBytes", 0}}));
    EXPECT_EQ(first["videos"], Json::array());

    // Each create puts its project at the front of the recent list, so the list is the reverse of
    // creation order.
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{third["id"], second["id"], first["id"]}));
}

TEST_F(ProjectsBridge, NameRuleThroughTheBridge) {
    struct Case {
        std::string name;
        const char* code;  // nullptr: accepted
        std::string message;
    };
    // Each case goes through projects_create in turn. Accepted names must produce a folder;
    // rejected ones must give a 400 with the exact code and message.
    const Case cases[] = {
        {"", "INVALID_NAME", "Project name cannot be empty."},
        {"    ", "INVALID_NAME", "Project name cannot be empty."},
        {repeat("\u00e9", 101), "INVALID_NAME", "Project name must be 100 characters or fewer."},
        {"Trip/2024", "INVALID_NAME", "Project name contains invalid characters."},
        {"What?", "INVALID_NAME", "Project name contains invalid characters."},
        {"a*b", "INVALID_NAME", "Project name contains invalid characters."},
        {"C:drive", "INVALID_NAME", "Project name contains invalid characters."},
        // Control characters inside the name: a NUL would cut the folder path short, and Windows
        // takes none of U+0000 to U+001F in a file name.
        {std::string("Trip\0x", 6), "INVALID_NAME", "Project name contains invalid characters."},
        {"Trip\x1f", "INVALID_NAME", "Project name contains invalid characters."},
        {"Two\nlines", "INVALID_NAME", "Project name contains invalid characters."},
        {"Tab\tinside", "INVALID_NAME", "Project name contains invalid characters."},
        {repeat("\u00e9", 100), nullptr, ""},
        // Passes the rule, but 300 bytes exceed this file system's 255-byte limit for one name:
        // the system's refusal is reported and nothing is left behind.
        {repeat("\u65e5", 100), "CREATE_FAILED", "Failed to create project directory: File name too long"},
    };
    for (const auto& c : cases) {
        auto reply = call("projects_create", Json{{"name", c.name}});
        if (c.code == nullptr) {
            ASSERT_TRUE(reply.ok()) << reply.body.dump();
            // An accepted name has no surrounding whitespace to trim, so it comes back unchanged
            // and its folder exists under that name.
            EXPECT_EQ(reply.body["name"], c.name);
            EXPECT_TRUE(fs::is_directory(workspace() / c.name));
        } else {
            // Every refusal, whether from the name rule or from the file system, is reported as
            // HTTP 400.
            EXPECT_EQ(reply.status, 400) << c.name;
            EXPECT_EQ(reply.body, (Json{{"code", c.code}, {"message", c.message}})) << c.name;
        }
    }
    // Only the accepted name made a folder (beside app.json).
    std::size_t entries = 0;
    // Counts every entry in the workspace, files included.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(workspace())) ++entries;
    // The two entries are app.json and the one accepted 100-character folder. The rejected cases
    // and the 300-byte failure left nothing behind.
    EXPECT_EQ(entries, 2u);
}

TEST_F(ProjectsBridge, TheNumberedCandidateMustPassTheNameRuleToo) {
    // 99 characters fits the 100-character limit, but the first candidate for a duplicate is the
    // name plus " 2", which is 101 characters. So the second create is refused as too long rather
    // than numbered.
    const auto name = repeat("n", 99);
    create(name);
    auto again = call("projects_create", Json{{"name", name}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body, (Json{{"code", "INVALID_NAME"}, {"message", "Project name must be 100 characters or fewer."}}));

    // A stray file or an unreadable folder blocks its name just as a project does.
    write_file(workspace() / "Notes", "not a project");
    fs::create_directories(workspace() / "Notes 2");
    // Candidates are tried in turn: "Notes" is a file, "Notes 2" is a folder without project.json,
    // so "Notes 3" is the first free one.
    EXPECT_EQ(create("Notes")["name"], "Notes 3");
}

TEST_F(ProjectsBridge, CreateGivesUpAfterNumber999) {
    // The first command makes sure the workspace folder exists before it is filled.
    ASSERT_TRUE(call("projects_get_workspace").ok());
    fs::create_directories(workspace() / "Busy");
    // Occupies "Busy" and "Busy 2" through "Busy 999", 999 names in all, so every candidate the
    // numbering tries is taken.
    for (int k = 2; k <= 999; ++k) fs::create_directories(workspace() / ("Busy " + std::to_string(k)));
    auto reply = call("projects_create", Json{{"name", "Busy"}});
    EXPECT_EQ(reply.body, (Json{{"code", "PROJECT_EXISTS"}, {"message", "Could not find a unique name for \"Busy\"."}}));
    // The search stops after 999 and does not try 1000.
    EXPECT_FALSE(fs::exists(workspace() / "Busy 1000"));
}

TEST_F(ProjectsBridge, RenameRules) {
    auto holiday = create("Holiday");
    auto other = create("Other");
    const std::string id = holiday["id"];
    // A snapshot of the stored file, used to prove that refused or no-op renames write nothing.
    const auto before = read_file(workspace() / "Holiday" / "project.json");

    // Same name after trimming: the record comes back and nothing is written.
    auto same = call("projects_rename", Json{{"id", id}, {"newName", "  Holiday "}});
    ASSERT_TRUE(same.ok()) << same.body.dump();
    // The reply equals the creation record exactly, so not even updatedAt moved.
    EXPECT_EQ(same.body, holiday);
    EXPECT_EQ(read_file(workspace() / "Holiday" / "project.json"), before);

    auto taken = call("projects_rename", Json{{"id", id}, {"newName", "Other"}});
    // A clash with another project is refused with PROJECT_EXISTS. Rename does not renumber the
    // way create does.
    EXPECT_EQ(taken.body, (Json{{"code", "PROJECT_EXISTS"}, {"message", "A project named \"Other\" already exists."}}));
    // Rename uses the same character rule as create. A pipe, an embedded NUL (the length 3 keeps
    // it in the string) and control character 0x01 are all refused.
    for (const std::string& bad : {std::string("a|b"), std::string("a\0b", 3), std::string("a\x01")}) {
        auto invalid = call("projects_rename", Json{{"id", id}, {"newName", bad}});
        EXPECT_EQ(invalid.body, (Json{{"code", "INVALID_NAME"}, {"message", "Project name contains invalid characters."}}));
    }
    auto unknown = call("projects_rename", Json{{"id", "nope"}, {"newName", "X"}});
    EXPECT_EQ(unknown.body, (Json{{"code", "PROJECT_NOT_FOUND"}, {"message", "Project not found."}}));
    // An unknown id is checked last, and the file is still byte-identical after every failed
    // attempt.
    EXPECT_EQ(read_file(workspace() / "Holiday" / "project.json"), before);

    // Case matters on this file system: "holiday" is a different folder.
    auto renamed = call("projects_rename", Json{{"id", id}, {"newName", " holiday trip "}});
    ASSERT_TRUE(renamed.ok()) << renamed.body.dump();
    // The new name is trimmed before use, and both the name and the folder change together.
    EXPECT_EQ(renamed.body["name"], "holiday trip");
    EXPECT_EQ(renamed.body["path"], (workspace() / "holiday trip").string());
    EXPECT_EQ(renamed.body["id"], id);
    // A real rename advances updatedAt.
    EXPECT_NE(renamed.body["updatedAt"], holiday["updatedAt"]);
    EXPECT_FALSE(fs::exists(workspace() / "Holiday"));
    // The Original subfolder is present under the new name, so the whole folder moved rather than
    // being recreated.
    EXPECT_TRUE(fs::is_directory(workspace() / "holiday trip" / "Original"));
    EXPECT_EQ(read_file(workspace() / "holiday trip" / "project.json"), json::write_pretty(renamed.body));
    // Renaming does not count as opening.
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{other["id"], id}));
}

TEST_F(ProjectsBridge, GetComputesStatisticsWithoutWritingWhileOpenStoresThem) {
    auto a = create("A");
    auto b = create("B");
    const std::string id = a["id"];
    // A 1000-byte file in Clips, expected to count as one clip and toward the total size.
    write_file(workspace() / "A" / "Clips" / "clip.mp4", std::string(1000, 'c'));
    const auto before = read_file(workspace() / "A" / "project.json");

    auto got = call("projects_get", Json{{"id", id}});
    ASSERT_TRUE(got.ok()) << got.body.dump();
    EXPECT_EQ(got.body["statistics"]["clipCount"], 1);
    // totalSizeBytes counts every file in the project folder, project.json included. For example,
    // a 900-byte project.json plus the clip gives 1900.
    EXPECT_EQ(got.body["statistics"]["totalSizeBytes"], 1000 + before.size());
    // projects_get computes statistics on the fly and writes neither the record nor the recent
    // list.
    EXPECT_EQ(read_file(workspace() / "A" / "project.json"), before);
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{b["id"], id}));

    auto opened = call("projects_open", Json{{"id", id}});
    ASSERT_TRUE(opened.ok()) << opened.body.dump();
    EXPECT_EQ(opened.body["statistics"]["clipCount"], 1);
    EXPECT_EQ(opened.body["lastOpenedAt"], opened.body["updatedAt"]);
    // Timestamps share one fixed-width format, so a later open compares greater as a string.
    EXPECT_GT(opened.body["lastOpenedAt"].get<std::string>(), a["lastOpenedAt"].get<std::string>());
    EXPECT_EQ(read_file(workspace() / "A" / "project.json"), json::write_pretty(opened.body));
    // Opening moves A to the front of the recent list, ahead of B.
    EXPECT_EQ(recent_ids(), (std::vector<std::string>{id, b["id"]}));

    auto missing = call("projects_get", Json{{"id", "missing"}});
    EXPECT_EQ(missing.body["code"], "PROJECT_NOT_FOUND");
}

TEST_F(ProjectsBridge, OpenPathInsideAndOutsideTheWorkspace) {
    auto inside = create("Inside");
    create("Second");
    auto by_path = call("projects_open_path", Json{{"path", (workspace() / "Inside").string()}});
    ASSERT_TRUE(by_path.ok()) << by_path.body.dump();
    EXPECT_EQ(by_path.body["id"], inside["id"]);
    // Opening by a path inside the workspace updates the recent list just as opening by id does.
    EXPECT_EQ(recent_ids().front(), inside["id"]);

    // A project kept elsewhere opens, but joins neither the listing nor the recent list.
    TempDir elsewhere;
    const auto outside = elsewhere / "Kept Elsewhere";
    fs::create_directories(outside);
    // A copy of a real record, given a new id and a stale stored path, and placed outside the
    // workspace.
    auto record = inside;
    record["id"] = "11111111-2222-4333-8444-555555555555";
    record["name"] = "Kept Elsewhere";
    record["path"] = "/stale/path";
    write_file(outside / "project.json", json::write_pretty(record));
    // The single file in Export should be counted as one export.
    write_file(outside / "Export" / "e.mp4", "12345");
    const auto recent_before = recent_ids();

    auto opened = call("projects_open_path", Json{{"path", outside.string()}});
    ASSERT_TRUE(opened.ok()) << opened.body.dump();
    // The stale "/stale/path" is replaced by the folder actually opened, and that corrected record
    // is written back to disk.
    EXPECT_EQ(opened.body["path"], outside.string());
    EXPECT_EQ(opened.body["statistics"]["exportCount"], 1);
    EXPECT_EQ(read_file(outside / "project.json"), json::write_pretty(opened.body));
    EXPECT_EQ(recent_ids(), recent_before);
    auto listed = call("projects_list");
    EXPECT_EQ(names(listed.body), (std::vector<std::string>{"Inside", "Second"}));
    auto recent = call("projects_get_recent");
    EXPECT_EQ(names(recent.body), (std::vector<std::string>{"Inside", "Second"}));
    // Looking it up by id afterwards does not find it.
    EXPECT_EQ(call("projects_open", Json{{"id", record["id"]}}).body["code"], "PROJECT_NOT_FOUND");

    // The temp folder itself holds no project.json; only its subfolders do.
    auto empty_folder = call("projects_open_path", Json{{"path", elsewhere.path().string()}});
    EXPECT_EQ(empty_folder.body,
              (Json{{"code", "PROJECT_NOT_FOUND"}, {"message", "No project.json found in the selected folder."}}));
    // "id" as a number fails typed parsing, and the message names the field and the type it
    // expected.
    write_file(elsewhere / "Broken" / "project.json", "{\"id\": 1}");
    auto broken = call("projects_open_path", Json{{"path", (elsewhere / "Broken").string()}});
    EXPECT_EQ(broken.body["code"], "PARSE_FAILED");
    EXPECT_EQ(broken.body["message"], "Invalid project.json format: invalid type for `id`: expected a string");
}

TEST_F(ProjectsBridge, RecentListKeepsTenWithoutDuplicates) {
    std::vector<std::string> ids;
    // Eleven creates, each pushing its id onto the front of the recent list.
    for (int i = 1; i <= 11; ++i) ids.push_back(create("P" + std::to_string(i))["id"]);
    auto recent = recent_ids();
    ASSERT_EQ(recent.size(), 10u);
    // The list holds ten: after eleven creates the front is P11 (ids[10]) and the back is P2
    // (ids[1]).
    EXPECT_EQ(recent.front(), ids[10]);
    EXPECT_EQ(recent.back(), ids[1]);  // P1 fell off
    EXPECT_EQ(std::count(recent.begin(), recent.end(), ids[0]), 0);

    // Opening an id already in the list moves it to the front instead of adding a second entry,
    // even when done twice.
    for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(call("projects_open", Json{{"id", ids[4]}}).ok());
    recent = recent_ids();
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), ids[4]);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), ids[4]), 1);

    // The recent command follows the list's order.
    auto reply = call("projects_get_recent");
    ASSERT_TRUE(reply.ok());
    std::vector<std::string> got;
    for (const auto& s : reply.body) got.push_back(s["id"]);
    EXPECT_EQ(got, recent);
    std::vector<std::string> keys;
    for (const auto& [k, _] : reply.body[0].items()) keys.push_back(k);
    // Summaries are a reduced shape: no version, settings or videos, plus a posterPath field.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "path", "createdAt", "updatedAt", "lastOpenedAt", "favorite",
                                              "statistics", "posterPath"}));
    // P5 has no videos, so there is no poster and the field is null.
    EXPECT_TRUE(reply.body[0]["posterPath"].is_null());
}

TEST_F(ProjectsBridge, RecentFallsBackToTheTenMostRecentlyOpened) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 12; ++i) ids.push_back(create("P" + std::to_string(i))["id"]);
    // Every recent id now points nowhere.
    write_file(app_json(), "{\"version\": \"1.0.0\", \"workspaceRoot\": \"x\", \"recentProjectIds\": [\"gone\", \"also\"]}");
    // Opening P1 gives it the newest lastOpenedAt on disk.
    ASSERT_TRUE(call("projects_open", Json{{"id", ids[0]}}).ok());
    // Resets the list to an unknown id again; P1 keeps its newer lastOpenedAt in its own
    // project.json.
    write_file(app_json(), "{\"version\": \"1.0.0\", \"workspaceRoot\": \"x\", \"recentProjectIds\": [\"gone\"]}");

    auto reply = call("projects_get_recent");
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // With no id resolvable, the answer is the ten most recently opened projects: P1 (just
    // opened), then P12 down to P4. P3 and P2 are left out.
    EXPECT_EQ(names(reply.body),
              (std::vector<std::string>{"P1", "P12", "P11", "P10", "P9", "P8", "P7", "P6", "P5", "P4"}));
    const auto listed = names(call("projects_list").body);
    ASSERT_EQ(listed.size(), 12u);
    // This equals the first ten of the full listing, which is sorted the same way.
    EXPECT_EQ(names(reply.body), std::vector<std::string>(listed.begin(), listed.begin() + 10));
}

TEST_F(ProjectsBridge, ListIsSortedByLastOpened) {
    auto a = create("A");
    auto b = create("B");
    auto c = create("C");
    // Creation sets lastOpenedAt, so the newest-created project comes first: C, B, A.
    EXPECT_EQ(names(call("projects_list").body), (std::vector<std::string>{"C", "B", "A"}));
    ASSERT_TRUE(call("projects_open", Json{{"id", a["id"]}}).ok());
    auto listed = call("projects_list");
    EXPECT_EQ(names(listed.body), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(listed.body[0]["path"], (workspace() / "A").string());
    // Toggling or changing settings changes updatedAt only, not the order.
    ASSERT_TRUE(call("projects_toggle_favorite", Json{{"id", b["id"]}}).ok());
    EXPECT_EQ(names(call("projects_list").body), (std::vector<std::string>{"A", "C", "B"}));
    // All three projects are still counted.
    EXPECT_EQ(call("projects_get_workspace").body["projectCount"], 3);
    (void)c;
}

TEST_F(ProjectsBridge, FavoriteAndSettingsChangeTheStoredRecord) {
    auto p = create("P");
    const std::string id = p["id"];
    auto on = call("projects_toggle_favorite", Json{{"id", id}});
    ASSERT_TRUE(on.ok());
    EXPECT_EQ(on.body["favorite"], true);
    // Toggling the favourite flag leaves lastOpenedAt as it was at creation.
    EXPECT_EQ(on.body["lastOpenedAt"], p["lastOpenedAt"]);
    auto off = call("projects_toggle_favorite", Json{{"id", id}});
    EXPECT_EQ(off.body["favorite"], false);
    EXPECT_EQ(read_file(workspace() / "P" / "project.json"), json::write_pretty(off.body));

    // Notes with a newline and embedded quotes check that escaping survives the round trip through
    // the stored file.
    const Json settings = {{"autoSave", false}, {"defaultExportFormat", "mov"}, {"notes", "line one\nline \"two\""}};
    auto changed = call("projects_update_settings", Json{{"id", id}, {"settings", settings}});
    ASSERT_TRUE(changed.ok()) << changed.body.dump();
    EXPECT_EQ(changed.body["settings"], settings);
    EXPECT_EQ(read_file(workspace() / "P" / "project.json"), json::write_pretty(changed.body));

    // All three settings are required; the call is refused before anything runs.
    const auto before = read_file(workspace() / "P" / "project.json");
    // Only autoSave is given, so the input does not match the settings shape.
    auto partial = call("projects_update_settings", Json{{"id", id}, {"settings", {{"autoSave", true}}}});
    EXPECT_EQ(partial.status, 400);
    EXPECT_EQ(partial.body["code"], "INVALID_ARGS");
    // The message names the missing field by its dotted path.
    EXPECT_NE(partial.body["message"].get<std::string>().find("missing field `settings.defaultExportFormat`"), std::string::npos);
    // With no input at all, the command is refused the same way.
    auto no_input = call("projects_toggle_favorite");
    EXPECT_EQ(no_input.body["code"], "INVALID_ARGS");
    EXPECT_EQ(read_file(workspace() / "P" / "project.json"), before);

    // Moved by hand, so the stored path is stale: both commands change the folder where the
    // project is now, and the record they write says where that is.
    fs::rename(workspace() / "P", workspace() / "P moved");
    const auto moved = workspace() / "P moved";
    struct Change {
        const char* command;
        Json input;
        const char* key;
        Json value;
    };
    const Json notes = {{"autoSave", true}, {"defaultExportFormat", "mp4"}, {"notes", "moved"}};
    // Applied in order against the moved folder: first the favourite is set to true, then the
    // settings are replaced.
    const Change changes[] = {
        {"projects_toggle_favorite", Json{{"id", id}}, "favorite", true},
        {"projects_update_settings", Json{{"id", id}, {"settings", notes}}, "settings", notes},
    };
    for (const auto& c : changes) {
        auto reply = call(c.command, c.input);
        ASSERT_TRUE(reply.ok()) << c.command << ": " << reply.body.dump();
        EXPECT_EQ(reply.body[c.key], c.value) << c.command;
        EXPECT_EQ(reply.body["path"], moved.string()) << c.command;
        EXPECT_EQ(read_file(moved / "project.json"), json::write_pretty(reply.body)) << c.command;
    }
    // Neither command recreated the folder at the old stored path.
    EXPECT_FALSE(fs::exists(workspace() / "P"));
}

TEST_F(ProjectsBridge, ADamagedAppJsonFailsEveryProjectCommand) {
    auto p = create("Kept");
    const std::string id = p["id"];
    struct Damage {
        std::string text;
        std::string message;
    };
    // A missing required field and a repeated key are each refused by the strict parse, with a
    // message naming the problem.
    const Damage damages[] = {
        {"{\"version\": \"1.0.0\", \"workspaceRoot\": \"\"}", "Invalid app.json format: missing field `recentProjectIds`"},
        {"{\"version\": \"1.0.0\", \"workspaceRoot\": \"\", \"recentProjectIds\": [], \"version\": \"2\"}",
         "Invalid app.json format: duplicate field `version`"},
    };
    struct Call {
        const char* command;
        std::optional<Json> input;
    };
    // Eleven commands, reading and writing alike, each sent against each damaged file.
    const Call calls[] = {
        {"projects_list", std::nullopt},
        {"projects_get_workspace", std::nullopt},
        {"projects_get_recent", std::nullopt},
        {"projects_create", Json{{"name", "New"}}},
        {"projects_get", Json{{"id", id}}},
        {"projects_open", Json{{"id", id}}},
        {"projects_open_path", Json{{"path", (workspace() / "Kept").string()}}},
        {"projects_rename", Json{{"id", id}, {"newName", "Renamed"}}},
        {"projects_delete", Json{{"id", id}}},
        {"projects_toggle_favorite", Json{{"id", id}}},
        {"projects_update_settings",
         Json{{"id", id}, {"settings", {{"autoSave", true}, {"defaultExportFormat", "mp4"}, {"notes", ""}}}}},
    };
    const auto project_before = read_file(workspace() / "Kept" / "project.json");
    for (const auto& damage : damages) {
        write_file(app_json(), damage.text);
        // Every command gets the same 400 PARSE_FAILED with the damage's message, before any
        // project file is touched.
        for (const auto& c : calls) {
            auto reply = call(c.command, c.input);
            EXPECT_EQ(reply.status, 400) << c.command;
            EXPECT_EQ(reply.body, (Json{{"code", "PARSE_FAILED"}, {"message", damage.message}})) << c.command;
        }
        // Nothing was repaired and nothing else changed.
        EXPECT_EQ(read_file(app_json()), damage.text);
    }
    EXPECT_EQ(read_file(workspace() / "Kept" / "project.json"), project_before);
    EXPECT_FALSE(fs::exists(workspace() / "New"));
    EXPECT_FALSE(fs::exists(workspace() / "Renamed"));

    // Removing it makes the next command start a fresh one.
    fs::remove(app_json());
    auto listed = call("projects_list");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(names(listed.body), (std::vector<std::string>{"Kept"}));
    EXPECT_TRUE(recent_ids().empty());
}

TEST_F(ProjectsBridge, ConcurrentCommandsOnOneProjectAllLand) {
    auto p = create("Busy");
    const std::string id = p["id"];
    // Each thread flips the favourite flag an even number of times through its own connection.
    constexpr int kThreads = 4;
    constexpr int kFlips = 6;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread opens its own connection, so requests overlap at the bridge rather than
            // queueing on one client.
            BridgeClient own(bridge_.port(), kToken);
            for (int i = 0; i < kFlips; ++i) {
                if (!own.call("projects_toggle_favorite", Json{{"id", id}}).ok()) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // 24 flips in all: a lost update would leave an odd count applied.
    EXPECT_EQ(call("projects_get", Json{{"id", id}}).body["favorite"], false);
    // One more toggle shows the flag still flips, from false to true.
    ASSERT_TRUE(call("projects_toggle_favorite", Json{{"id", id}}).ok());
    EXPECT_EQ(call("projects_get", Json{{"id", id}}).body["favorite"], true);
}

// The project screens load from one call: it answers what the three listing commands answer
// (posters included), so nothing else has to list the workspace again.
TEST_F(ProjectsBridge, OverviewAnswersWhatTheThreeListingCommandsDo) {
    // Before any project exists, all three parts are empty apart from the root.
    auto empty = call("projects_overview");
    ASSERT_TRUE(empty.ok()) << empty.body.dump();
    EXPECT_EQ(empty.body, (Json{{"workspace", {{"root", workspace().string()}, {"projectCount", 0}}},
                                {"projects", Json::array()},
                                {"recentProjects", Json::array()}}));

    auto a = create("A");
    auto b = create("B");
    create("C");
    ASSERT_TRUE(call("projects_open", Json{{"id", a["id"]}}).ok());
    // B gets a processed video: its first thumbnail is the poster. A stored path leading out of
    // the folder is never offered.
    auto record = Json::parse(read_file(workspace() / "B" / "project.json"));
    record["videos"] = Json::array();
    // The first thumbnail leads out of B's folder through "..", while the second stays inside it.
    for (const auto* thumb : {"../A/Thumbnails/x.jpg", "Thumbnails/v2_0.jpg"}) {
        Json video = {{"id", "v"},
                      {"originalFileName", "a.mp4"},
                      {"storedFileName", "a.mp4"},
                      {"relativePath", "Original/a.mp4"},
                      {"absolutePath", (workspace() / "B" / "Original" / "a.mp4").string()},
                      {"fileHash", "h"},
                      {"fileSizeBytes", 5},
                      {"mimeType", "video/mp4"},
                      {"extension", "mp4"},
                      {"durationSeconds", nullptr},
                      {"importedAt", "2025-01-01T00:00:00+00:00"},
                      {"technicalMetadata", nullptr},
                      {"thumbnailPath", thumb},
                      {"thumbnailPaths", Json::array({thumb})},
                      {"previewPaths", Json::array()},
                      {"proxyPath", nullptr},
                      {"waveformPath", nullptr},
                      {"processingStatus", "completed"},
                      {"processedAt", nullptr},
                      {"processingError", nullptr},
                      {"retryCount", 0}};
        record["videos"].push_back(video);
    }
    write_file(workspace() / "B" / "project.json", json::write_pretty(record));
    // Only the inside thumbnail is created as an actual file.
    write_file(workspace() / "B" / "Thumbnails" / "v2_0.jpg", "jpeg");

    auto overview = call("projects_overview");
    ASSERT_TRUE(overview.ok()) << overview.body.dump();
    // Each part of the overview equals the matching command's own answer.
    EXPECT_EQ(overview.body["workspace"], call("projects_get_workspace").body);
    EXPECT_EQ(overview.body["projects"], call("projects_list").body);
    EXPECT_EQ(overview.body["recentProjects"], call("projects_get_recent").body);
    // A was opened last; C and B follow in reverse creation order.
    EXPECT_EQ(names(overview.body["recentProjects"]), (std::vector<std::string>{"A", "C", "B"}));
    const auto& listed = overview.body["projects"];
    const auto with_poster = std::find_if(listed.begin(), listed.end(), [&](const Json& p) { return p["id"] == b["id"]; });
    ASSERT_NE(with_poster, listed.end());
    // The poster is the absolute path of the second video's thumbnail, because the first video's
    // thumbnail leads outside the folder.
    EXPECT_EQ((*with_poster)["posterPath"], (workspace() / "B" / "Thumbnails" / "v2_0.jpg").string());
    // videoCount counts both entries, even though only one supplies a usable poster.
    EXPECT_EQ((*with_poster)["statistics"]["videoCount"], 2);
    for (const auto& p : listed) {
        if (p["id"] != b["id"]) EXPECT_TRUE(p["posterPath"].is_null()) << p.dump();
    }
}

}  // namespace
}  // namespace vantora
