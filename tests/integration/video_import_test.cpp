// Video import end to end: an in-process Application behind the loopback HTTP bridge, HOME pointed
// at a fresh folder (workspace <tmp>/Documents/Vantora), no FFmpeg reachable, real files. Events
// are recorded by a subscriber on the application's hub, which runs on the emitting thread; a test
// can hold an import inside one of its events to act while the copy is under way.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "bridge/http_bridge.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "core/random_id.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/import/fast_copy.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/tools/tool_locator.hpp"
#include "services/import/video_import_service.hpp"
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

// Token the bridge is started with; every client in these tests sends it.
constexpr const char* kToken = "video-import-test-token-0123456789";
// One mebibyte, the size of the chunks and steps that copy progress is reported in.
constexpr std::uint64_t kMiB = 1048576;
// The processor's message when no ffmpeg can be located; the VideoImport fixture's tool roots make
// that the case.
constexpr const char* kFfmpegMissing = "FFmpeg not installed. Run .\\scripts\\setup-ffmpeg.ps1 from vantora-desktop.";

// `size` bytes that differ for every seed.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    // The same seed always yields the same bytes, so tests that need different content use
    // different seeds.
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Sorted entry names of one folder as a vector, for direct comparison with expected lists; a
// folder that cannot be opened gives an empty list through the error_code overload.
std::vector<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return {names.begin(), names.end()};
}

// One recorded event: its name and its payload parsed as JSON, or the raw text kept as a JSON
// string when it does not parse.
struct Event {
    std::string name;
    Json payload;
};

// Every event the hub sends, in order. `hold` lets a test stop the emitting thread inside the first
// event it matches until `release()`.
class EventRecorder {
public:
    explicit EventRecorder(EventHub& hub) : hub_(hub) {
        // The callback captures this, so the recorder must unsubscribe before it is destroyed,
        // which the destructor does.
        id_ = hub_.subscribe([this](const std::string& name, const std::string& payload) { on_event(name, payload); });
    }
    ~EventRecorder() {
        // Releasing first lets an import thread still held inside on_event return before the
        // subscription and the mutex go away.
        release();
        hub_.unsubscribe(id_);
    }

    using Match = std::function<bool(const std::string&, const Json&)>;
    // Returns a future that is ready once the emitting thread is held.
    std::future<void> hold(Match match) {
        // Arms a single-use match; a fresh promise replaces the previous one so each hold gets its
        // own future.
        std::lock_guard lock(mutex_);
        hold_match_ = std::move(match);
        held_ = std::promise<void>();
        return held_.get_future();
    }
    // Setting released_ ends the wait in on_event; notify_all also wakes wait_for callers, whose
    // predicates just check again.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Answers a copy taken under the lock, so callers can iterate while events keep arriving.
    std::vector<Event> all() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Filters a snapshot from all(), keeping the order of arrival.
    std::vector<Event> named(const std::string& name) {
        std::vector<Event> out;
        for (auto& e : all()) {
            if (e.name == name) out.push_back(std::move(e));
        }
        return out;
    }
    // Waits (at most a minute, against hangs) until `count` events of that name have arrived.
    std::vector<Event> wait_for(const std::string& name, std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        // The predicate counts matching events under the lock; on timeout the wait just returns
        // and the caller gets what arrived, so a missing event fails a later count check instead
        // of hanging the test.
        changed_.wait_for(lock, std::chrono::minutes(1), [&] {
            return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                          [&](const Event& e) { return e.name == name; })) >= count;
        });
        // The lock is dropped before named(), which takes the same non-recursive mutex again
        // through all(); keeping it would deadlock.
        lock.unlock();
        return named(name);
    }
    // Waits (at most five minutes) for the first event named one of `names` and returns it.
    Event wait_for_first_of(const std::vector<std::string>& names) {
        std::unique_lock lock(mutex_);
        auto is_wanted = [&](const Event& e) { return std::find(names.begin(), names.end(), e.name) != names.end(); };
        changed_.wait_for(lock, std::chrono::minutes(5),
                          [&] { return std::any_of(events_.begin(), events_.end(), is_wanted); });
        auto it = std::find_if(events_.begin(), events_.end(), is_wanted);
        // On timeout no wanted event exists and a default Event with an empty name is answered,
        // which the caller's name check then rejects.
        return it == events_.end() ? Event{} : *it;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Runs on the emitting thread, holding the mutex while it appends the event and wakes any
    // waiters.
    void on_event(const std::string& name, const std::string& payload) {
        std::unique_lock lock(mutex_);
        events_.push_back({name, json::parse_strict(payload).value_or(Json(payload))});
        changed_.notify_all();
        // When the armed match fires it is cleared first so one hold() holds one event; the future
        // is made ready, and the wait on the condition variable gives up the mutex so the test
        // thread can use the recorder while the import is blocked here.
        if (hold_match_ && hold_match_(name, events_.back().payload)) {
            hold_match_ = nullptr;
            released_ = false;
            held_.set_value();
            changed_.wait(lock, [&] { return released_; });
        }
    }

    EventHub& hub_;
    std::uint64_t id_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    Match hold_match_;
    std::promise<void> held_;
    // Starts true; only on_event sets it false, right before it blocks, and release() sets it true
    // again.
    bool released_ = true;
};

// A file system whose device runs out of room behind the page cache: an ext2 image that claims
// 64 MiB, on a loop device whose backing file lives on a 4 MiB tmpfs. Writes of a few MiB land in
// the cache and succeed; sending them to the device fails, so the error first shows at the sync,
// as it does on a failing disk or a full network share. Needs root and loop devices: `error()`
// says why it could not be set up.
class DeviceFullMount {
public:
    // Each step stops at the first failure with error_ set; backing_, loop_ and mounted_ record
    // only the steps that succeeded, so the destructor undoes exactly those.
    DeviceFullMount(const fs::path& mount_point, const fs::path& scratch) : mount_point_(mount_point) {
        const fs::path backing = scratch / "backing";
        fs::create_directories(backing);
        // The tmpfs caps the real room behind the image at 4 MiB.
        if (!run("/usr/bin/mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", backing.string()})) return;
        backing_ = backing;
        const fs::path image = backing / "disk.img";
        write_file(image, "");
        fs::resize_file(image, 64 * kMiB);  // sparse: only what is written takes room
        // -F formats the image although it is a plain file rather than a block device; -q keeps
        // mkfs quiet.
        if (!run("/usr/sbin/mkfs.ext2", {"-q", "-F", image.string()})) return;
        // -f takes the first free loop device and --show prints its path, which is read from the
        // first line of output.
        auto attached = platform::run_process({.program = "/usr/sbin/losetup", .args = {"-f", "--show", image.string()}});
        if (!attached || !attached->success()) {
            error_ = "losetup failed";
            return;
        }
        loop_ = attached->out.substr(0, attached->out.find('\n'));
        // Mounted over the given folder, which the failed-sync test passes as the project's
        // Original folder.
        if (!run("/usr/bin/mount", {"-t", "ext2", loop_, mount_point.string()})) return;
        mounted_ = true;
    }
    ~DeviceFullMount() {
        // Undoes the setup in reverse: unmount the ext2 file system, detach the loop device, then
        // unmount the tmpfs; failures here only overwrite error_.
        if (mounted_) run("/usr/bin/umount", {mount_point_.string()});
        if (!loop_.empty()) run("/usr/sbin/losetup", {"-d", loop_});
        if (!backing_.empty()) run("/usr/bin/umount", {backing_.string()});
    }
    // Copies are refused, since two objects would tear down the same mounts.
    DeviceFullMount(const DeviceFullMount&) = delete;
    DeviceFullMount& operator=(const DeviceFullMount&) = delete;

    const std::string& error() const { return error_; }

private:
    // Runs a program and answers whether it succeeded; on failure error_ names the program and
    // either its stderr or the error from starting it.
    bool run(const std::string& program, std::vector<std::string> args) {
        auto result = platform::run_process({.program = program, .args = std::move(args)});
        if (result && result->success()) return true;
        error_ = program + " failed: " + (result ? result->err : result.error());
        return false;
    }

    fs::path mount_point_;
    fs::path backing_;
    std::string loop_;
    bool mounted_ = false;
    std::string error_;
};

// The system search path only when FFmpeg is wanted; no tool can be found otherwise.
ToolSearchRoots test_tools(bool with_ffmpeg) {
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    if (with_ffmpeg) roots.search_path = platform::search_path_dirs();
    return roots;
}

// kWithFfmpeg only chooses the tool roots; each test begins with one project named "Imports"
// created through the bridge, and events_ follows app_ so it subscribes to the built application's
// hub and is destroyed before the bridge and the application.
template <bool kWithFfmpeg>
class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; start answers the one actually bound.
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        port_ = *port;
        client_ = std::make_unique<BridgeClient>(port_, kToken);
        const BridgeReply created = call("projects_create", Json{{"name", "Imports"}});
        ASSERT_TRUE(created.ok()) << created.body.dump();
        // The id and folder of the project every import in the test targets.
        project_id_ = created.body["id"].get<std::string>();
        project_dir_ = created.body["path"].get<std::string>();
    }
    void TearDown() override { bridge_.stop(); }

    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }
    // A call on a connection of its own, from another thread.
    std::future<BridgeReply> call_async(const std::string& command, Json input) {
        // The lambda copies command and input and opens its own BridgeClient, so the call runs on
        // a separate thread and connection while the test thread keeps using client_.
        return std::async(std::launch::async, [this, command, input] {
            BridgeClient other(port_, kToken);
            return other.call(command, input);
        });
    }

    // The minimal import arguments; autoProcess is false so no processing starts unless a test
    // removes the key, and each call gets a fresh UUID as job id unless one is given.
    Json import_input(const fs::path& source, std::string job_id = new_uuid_v4()) const {
        return Json{{"projectId", project_id_}, {"sourcePath", source.string()}, {"jobId", std::move(job_id)},
                    {"autoProcess", false}};
    }
    // Writes a source file into sources_ and answers its path.
    fs::path source(const std::string& name, const std::string& content) const {
        const auto path = sources_ / name;
        write_file(path, content);
        return path;
    }
    fs::path original() const { return project_dir_ / "Original"; }
    std::string project_json() const { return read_file(project_dir_ / "project.json"); }
    ProjectConfig stored_project() const {
        // On a parse failure the test is marked failed and an empty ProjectConfig answered, so the
        // checks that follow fail instead of crashing.
        auto p = json::read_record<ProjectConfig>(project_json());
        EXPECT_TRUE(p.has_value());
        return p ? *p : ProjectConfig{};
    }

    TempDir home_;
    TempDir sources_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    Application app_{test_tools(kWithFfmpeg)};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    EventRecorder events_{app_.events()};
    int port_ = 0;
    std::unique_ptr<BridgeClient> client_;
    std::string project_id_;
    fs::path project_dir_;
};

using VideoImport = ImportFixture<false>;
using VideoImportWithFfmpeg = ImportFixture<true>;

// ---------------------------------------------------------------------------------------------
// Validation

TEST_F(VideoImport, ValidateReportsEachRefusalAsAResult) {
    // Each case pairs a path and an optional limit with the exact compact JSON the command must
    // answer; refusals come back as a successful reply with valid false, not as an error.
    const auto exact = source("exact.mp4", std::string(1000, 'x'));
    const auto upper = source("Clip.MP4", "data");
    const auto notes = source("notes", "text");
    const auto empty = source("empty.mp4", "");
    const auto text = source("readme.txt", "text");
    fs::create_directories(sources_ / "folder.mp4");
    fs::create_symlink(sources_ / "nowhere.mp4", sources_ / "dangling.mp4");
    const auto under_a_file = text / "inside.mp4";  // the parent is a file

    struct Case {
        fs::path path;
        std::optional<std::uint64_t> limit;
        std::string expected;
    };
    // The suffix every unsupported-format message ends with.
    const std::string allowed = ". Allowed: MP4, MOV, AVI, MKV, WEBM.";
    // A limit of 1000 against 1000 bytes passes and 999 fails, so the limit is inclusive; refusals
    // report empty extension and MIME type except unsupported format, which still gives "txt"; a
    // name without an extension is reported as ".".
    const Case cases[] = {
        {exact, 1000,
         R"({"valid":true,"fileName":"exact.mp4","fileSizeBytes":1000,"extension":"mp4","mimeType":"video/mp4","errorCode":null,"errorMessage":null})"},
        {exact, 999,
         R"({"valid":false,"fileName":"exact.mp4","fileSizeBytes":1000,"extension":"","mimeType":"","errorCode":"FILE_TOO_LARGE","errorMessage":"File exceeds the maximum allowed size of 999 bytes."})"},
        {exact, std::nullopt,
         R"({"valid":true,"fileName":"exact.mp4","fileSizeBytes":1000,"extension":"mp4","mimeType":"video/mp4","errorCode":null,"errorMessage":null})"},
        {upper, std::nullopt,
         R"({"valid":true,"fileName":"Clip.MP4","fileSizeBytes":4,"extension":"mp4","mimeType":"video/mp4","errorCode":null,"errorMessage":null})"},
        {notes, std::nullopt,
         R"({"valid":false,"fileName":"notes","fileSizeBytes":4,"extension":"","mimeType":"","errorCode":"UNSUPPORTED_FORMAT","errorMessage":"Unsupported format \".\")" +
             allowed + R"("})"},
        {text, std::nullopt,
         R"({"valid":false,"fileName":"readme.txt","fileSizeBytes":4,"extension":"txt","mimeType":"","errorCode":"UNSUPPORTED_FORMAT","errorMessage":"Unsupported format \".txt\")" +
             allowed + R"("})"},
        {empty, std::nullopt,
         R"({"valid":false,"fileName":"empty.mp4","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"EMPTY_FILE","errorMessage":"The file is empty."})"},
        {sources_ / "folder.mp4", std::nullopt,
         R"({"valid":false,"fileName":"folder.mp4","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"NOT_A_FILE","errorMessage":"The selected path is not a file."})"},
        {sources_ / "missing.mp4", std::nullopt,
         R"({"valid":false,"fileName":"missing.mp4","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"FILE_NOT_FOUND","errorMessage":"The selected file does not exist."})"},
        {sources_ / "dangling.mp4", std::nullopt,
         R"({"valid":false,"fileName":"dangling.mp4","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"FILE_NOT_FOUND","errorMessage":"The selected file does not exist."})"},
        {under_a_file, std::nullopt,
         R"({"valid":false,"fileName":"inside.mp4","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"FILE_NOT_FOUND","errorMessage":"The selected file does not exist."})"},
        {"/", std::nullopt,
         R"({"valid":false,"fileName":"","fileSizeBytes":0,"extension":"","mimeType":"","errorCode":"INVALID_PATH","errorMessage":"Could not determine the file name."})"},
    };
    // The reply is written compactly and compared as text, so key order and number formatting are
    // checked as well as the values.
    for (const auto& c : cases) {
        Json input{{"sourcePath", c.path.string()}};
        if (c.limit) input["maxFileSizeBytes"] = *c.limit;
        auto reply = call("video_import_validate", input);
        ASSERT_TRUE(reply.ok()) << c.path << ": " << reply.body.dump();
        EXPECT_EQ(json::write_compact(reply.body), c.expected) << c.path;
    }
}

TEST_F(VideoImport, APathThatIsNotTextIsRefusedBeforeAnythingRuns) {
    // A file whose name is not UTF-8 exists here, but a JSON string cannot name it: the bridge
    // refuses the bytes as invalid JSON, and the service itself refuses the name.
    const std::string raw_name = "clip\xff.mp4";
    write_file(sources_ / raw_name, "data");
    // Kept to show the refused import left project.json byte for byte unchanged.
    const auto before = project_json();

    httplib::Client http("127.0.0.1", port_);
    // Concatenated by hand so the path's bytes go into the body exactly as they are.
    const std::string body = R"({"input":{"projectId":")" + project_id_ + R"(","sourcePath":")" +
                             (sources_ / raw_name).string() + R"(","jobId":"j","autoProcess":false}})";
    // Sent to the plain command route; the bridge refuses the body with 400 INVALID_ARGS before
    // any import runs.
    auto res = http.Post("/ipc/video_import_file", {{"X-Vantora-Token", kToken}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(res->body.find("\"INVALID_ARGS\""), std::string::npos) << res->body;

    // Calls the validator in process, without the bridge, to show the service refuses the name on
    // its own.
    const auto direct = validate_video_file((sources_ / raw_name).string(), kDefaultMaxFileSizeBytes);
    EXPECT_EQ(direct.errorCode, "INVALID_PATH");
    EXPECT_EQ(direct.errorMessage, "Could not determine the file name.");
    EXPECT_EQ(direct.fileName, "");

    ImportVideoRequest request;
    request.projectId = project_id_;
    request.sourcePath = (sources_ / raw_name).string();
    request.jobId = "raw";
    request.autoProcess = false;
    // The import itself, called in process with the same path, fails with INVALID_PATH.
    auto imported = import_video(app_.context(), request);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error(), AppError::plain("INVALID_PATH", "Could not determine the file name."));
    // The events name such a source "video".
    auto progress = events_.named("video-import-progress");
    // Only the single event emitted before the refusal.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].payload["fileName"], "video");
    EXPECT_EQ(names_in(original()), std::vector<std::string>{});
    // Nothing copied and project.json unchanged.
    EXPECT_EQ(project_json(), before);
}

// ---------------------------------------------------------------------------------------------
// Importing

TEST_F(VideoImport, HashedImportCopiesRecordsAndReportsEveryChunk) {
    // 2 MiB + 3 bytes: two full 1 MiB chunks and a 3-byte tail, which yields the progress steps
    // checked below.
    const std::string content = random_bytes(2 * kMiB + 3, 1);
    const auto path = source("My Video (final).mov", content);
    Json input = import_input(path, "job-hashed");
    // A duration supplied by the caller is stored as given.
    input["durationSeconds"] = 12.5;
    auto reply = call("video_import_file", input);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();

    const auto video = reply.body;
    const std::string stored = "My_Video__final_.mov";
    // A version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(video["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(video["originalFileName"], "My Video (final).mov");
    EXPECT_EQ(video["storedFileName"], stored);
    EXPECT_EQ(video["relativePath"], "Original/" + stored);
    EXPECT_EQ(video["absolutePath"], (original() / stored).string());
    EXPECT_EQ(video["fileHash"], sha256_hex(content));
    EXPECT_EQ(video["fileSizeBytes"], content.size());
    EXPECT_EQ(video["mimeType"], "video/quicktime");
    EXPECT_EQ(video["extension"], "mov");
    EXPECT_EQ(video["durationSeconds"], 12.5);
    EXPECT_TRUE(std::regex_match(video["importedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    EXPECT_EQ(video["processingStatus"], "pending");
    EXPECT_EQ(video["retryCount"], 0);
    EXPECT_EQ(read_file(original() / stored), content);

    const auto project = stored_project();
    ASSERT_EQ(project.videos.size(), 1u);
    // The record saved in project.json equals the reply exactly.
    EXPECT_EQ(to_json(project.videos[0]), video);
    EXPECT_EQ(project.statistics.videoCount, 1u);
    // At least this file's size; the check asks only that the total covers it.
    EXPECT_GE(project.statistics.totalSizeBytes, content.size());

    // validating, importing at 0 and after each of the three chunks, saving, complete — then complete.
    const auto all = events_.all();
    const std::uint64_t size = content.size();
    struct Expected {
        std::uint64_t done;
        std::uint64_t total;
        const char* phase;
    };
    const Expected steps[] = {{0, 0, "validating"}, {0, size, "importing"}, {kMiB, size, "importing"},
                              {2 * kMiB, size, "importing"}, {size, size, "importing"}, {size, size, "saving"},
                              {size, size, "complete"}};
    // Seven progress events plus the closing video-import-complete.
    ASSERT_EQ(all.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(all[i].name, "video-import-progress");
        Json expected = Json::object();
        expected["jobId"] = "job-hashed";
        expected["projectId"] = project_id_;
        expected["fileName"] = "My Video (final).mov";
        expected["bytesProcessed"] = steps[i].done;
        expected["totalBytes"] = steps[i].total;
        expected["phase"] = steps[i].phase;
        // 0 when the total is 0, as in the validating step; otherwise done over total times 100,
        // e.g. 1048576 of 2097155 bytes gives about 49.9999.
        expected["progressPercent"] =
            steps[i].total == 0 ? 0.0 : static_cast<double>(steps[i].done) / static_cast<double>(steps[i].total) * 100.0;
        // Compared as compact text, so the field order and the formatting of progressPercent are
        // pinned too.
        EXPECT_EQ(json::write_compact(all[i].payload), json::write_compact(expected)) << i;
    }
    EXPECT_EQ(all.back().name, "video-import-complete");
    EXPECT_EQ(json::write_compact(all.back().payload),
              json::write_compact(Json{{"jobId", "job-hashed"}, {"projectId", project_id_}, {"video", video}}));
    // The validating payload spelled out, pinning progressPercent as 0.0 rather than an integer 0.
    EXPECT_EQ(json::write_compact(all[0].payload),
              R"({"jobId":"job-hashed","projectId":")" + project_id_ +
                  R"(","fileName":"My Video (final).mov","bytesProcessed":0,"totalBytes":0,"phase":"validating","progressPercent":0.0})");
}

TEST_F(VideoImport, StoredNamesAreSanitisedAndNumbered) {
    struct Case {
        std::string source_name;
        std::string stored;
        bool skip_hash;
    };
    // Run in order against one project: the same name with new content takes _1, then _2, before
    // the extension, whatever skipHash is; "Clip.MP4" keeps its case; a name that is only spaces
    // before ".mp4" becomes "video.mp4"; letters outside ASCII are kept while the space and "!"
    // become underscores.
    const Case cases[] = {
        {"My Video (final).mov", "My_Video__final_.mov", false},
        {"My Video (final).mov", "My_Video__final__1.mov", true},
        {"My Video (final).mov", "My_Video__final__2.mov", false},
        {"Clip.MP4", "Clip.MP4", false},
        {"   .mp4", "video.mp4", true},
        {"\u65e5\u672c \u8a9e!.mkv", "\u65e5\u672c_\u8a9e_.mkv", false},
    };
    std::uint32_t seed = 10;
    std::vector<std::string> expected_names;
    for (const auto& c : cases) {
        // Each source lives in its own folder so the same name can be written again with different
        // bytes.
        TempDir folder;
        const auto path = folder / c.source_name;
        // Sizes 1010, 1011 and so on with matching seeds, so no two imports share content or size
        // and none counts as a duplicate.
        write_file(path, random_bytes(1000 + seed, seed));
        ++seed;
        Json input = import_input(path);
        input["skipHash"] = c.skip_hash;
        auto reply = call("video_import_file", input);
        ASSERT_TRUE(reply.ok()) << c.source_name << ": " << reply.body.dump();
        EXPECT_EQ(reply.body["storedFileName"], c.stored);
        EXPECT_EQ(reply.body["originalFileName"], c.source_name);
        expected_names.push_back(c.stored);
    }
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(names_in(original()), expected_names);
    // The listing answers the videos in the order they were imported.
    auto listed = call("video_import_list", Json{{"projectId", project_id_}});
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.body.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(listed.body[i]["storedFileName"], cases[i].stored);
    EXPECT_EQ(stored_project().statistics.videoCount, std::size(cases));
}

TEST_F(VideoImport, FastCopyReportsEveryMebibyteAndUsesTheSizeAndNameAsItsHash) {
    const std::string content = random_bytes(3 * kMiB + 1, 2);
    const auto path = source("Clip.MP4", content);
    Json input = import_input(path, "job-fast");
    input["skipHash"] = true;
    auto reply = call("video_import_file", input);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // The fast hash is "fast-", the size and the name: here "fast-3145729-Clip.MP4".
    EXPECT_EQ(reply.body["fileHash"], "fast-" + std::to_string(content.size()) + "-Clip.MP4");
    EXPECT_EQ(reply.body["storedFileName"], "Clip.MP4");
    EXPECT_EQ(reply.body["extension"], "mp4");
    EXPECT_EQ(reply.body["mimeType"], "video/mp4");
    // No duration was given, so the record holds null.
    EXPECT_EQ(reply.body["durationSeconds"], nullptr);
    EXPECT_EQ(read_file(original() / "Clip.MP4"), content);

    std::vector<std::pair<std::string, std::uint64_t>> phases;
    for (const auto& e : events_.named("video-import-progress")) {
        phases.emplace_back(e.payload["phase"].get<std::string>(), e.payload["bytesProcessed"].get<std::uint64_t>());
    }
    // Byte progress as the hashing copy gives it: at 0, after each MiB, and at the end.
    const std::uint64_t size = content.size();
    // For 3145729 bytes: importing at 0, after each of the three full MiB, then at the full size
    // for the last byte, followed by saving and complete.
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"validating", 0},         {"importing", 0},         {"importing", kMiB}, {"importing", 2 * kMiB},
        {"importing", 3 * kMiB}, {"importing", size}, {"saving", size},     {"complete", size}};
    EXPECT_EQ(phases, expected);
}

TEST_F(VideoImport, TheSameContentTwiceIsADuplicateAndChangesNothing) {
    const std::string content = random_bytes(kMiB + 17, 3);
    auto first = call("video_import_file", import_input(source("first.mp4", content)));
    ASSERT_TRUE(first.ok()) << first.body.dump();
    const auto project_before = project_json();
    // Cleared so only the second import's events are examined.
    events_.clear();

    // A different name with the same bytes: the hashed import recognises the content.
    auto second = call("video_import_file", import_input(source("second copy.mp4", content), "job-dup"));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.code(), "DUPLICATE_FILE");
    EXPECT_EQ(second.message(), "This video has already been imported to this project.");
    // Only the first file remains; the second import's copy was removed.
    EXPECT_EQ(names_in(original()), std::vector<std::string>{"first.mp4"});
    EXPECT_EQ(project_json(), project_before);

    auto errors = events_.named("video-import-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(json::write_compact(errors[0].payload),
              R"({"jobId":"job-dup","projectId":")" + project_id_ +
                  R"(","fileName":"second copy.mp4","code":"DUPLICATE_FILE","message":"This video has already been imported to this project."})");
    // The copy was made and checked, but never saved.
    std::vector<std::string> phases;
    for (const auto& e : events_.named("video-import-progress")) phases.push_back(e.payload["phase"].get<std::string>());
    // Progress begins at validating and ends at importing; no saving phase is ever reached.
    EXPECT_EQ(phases.front(), "validating");
    EXPECT_EQ(phases.back(), "importing");
    EXPECT_TRUE(events_.named("video-import-complete").empty());
}

TEST_F(VideoImport, FastImportsCollideOnlyByNameAndSize) {
    const std::string content = random_bytes(5000, 4);
    // The hashed import records the SHA-256 of the content.
    auto hashed = call("video_import_file", import_input(source("a.mp4", content)));
    ASSERT_TRUE(hashed.ok()) << hashed.body.dump();

    Json fast = import_input(sources_ / "a.mp4");
    fast["skipHash"] = true;
    // The fast import of the same file records the size-and-name form, which never equals a
    // SHA-256, so it is accepted and numbered "a_1.mp4".
    auto first_fast = call("video_import_file", fast);
    ASSERT_TRUE(first_fast.ok()) << "a fast import never matches a hashed one: " << first_fast.body.dump();
    EXPECT_EQ(first_fast.body["storedFileName"], "a_1.mp4");

    // Different bytes, same name and size: the fast form cannot tell them apart.
    TempDir other;
    write_file(other / "a.mp4", random_bytes(5000, 5));
    Json same_name = import_input(other / "a.mp4");
    same_name["skipHash"] = true;
    // Same name and same 5000 bytes give the same fast hash as the second import, so these
    // different bytes are refused as a duplicate.
    auto collided = call("video_import_file", same_name);
    EXPECT_EQ(collided.code(), "DUPLICATE_FILE");
    // Only the two accepted files are in Original.
    EXPECT_EQ(names_in(original()), (std::vector<std::string>{"a.mp4", "a_1.mp4"}));
    EXPECT_EQ(stored_project().videos.size(), 2u);
}

TEST_F(VideoImport, CancelDuringAHashedCopyDeletesThePartialFile) {
    // 8 MiB so the copy is far from done when it is held after the first MiB.
    const auto path = source("long.mp4", random_bytes(8 * kMiB, 6));
    const auto before = project_json();
    // Hold the import right after its first chunk has been written.
    auto held = events_.hold([](const std::string& name, const Json& p) {
        // Matches only the importing event at exactly 1 MiB; the import's thread then blocks
        // inside the recorder.
        return name == "video-import-progress" && p["phase"] == "importing" && p["bytesProcessed"] == kMiB;
    });
    auto import = call_async("video_import_file", import_input(path, "job-long"));
    // Waits at most a minute, failing instead of hanging if that event never comes.
    ASSERT_EQ(held.wait_for(std::chrono::minutes(1)), std::future_status::ready);

    // Other commands are answered while the copy is under way.
    auto listed = call("projects_list");
    // projects_list answers while the import thread is blocked.
    EXPECT_TRUE(listed.ok());
    EXPECT_EQ(listed.body.size(), 1u);
    // The copy runs under a hidden name of its own; nothing has the stored name yet.
    const auto during = names_in(original());
    ASSERT_EQ(during.size(), 1u);
    // A leading dot, the sanitised stem, 12 hex digits, ".partial" and the original extension.
    EXPECT_TRUE(std::regex_match(during[0], std::regex(R"(\.long\.[0-9a-f]{12}\.partial\.mp4)"))) << during[0];
    // True because the job is still registered while it is held.
    auto cancelled = call("video_import_cancel", Json{{"jobId", "job-long"}});
    ASSERT_TRUE(cancelled.ok()) << cancelled.body.dump();
    EXPECT_EQ(cancelled.body, true);
    // Lets the import resume; the next check of the flag ends it before another chunk is reported.
    events_.release();

    auto reply = import.get();
    EXPECT_EQ(reply.code(), "IMPORT_CANCELLED");
    EXPECT_EQ(reply.message(), "Import was cancelled.");
    // The partial file is removed and no stored file exists.
    EXPECT_EQ(names_in(original()), std::vector<std::string>{});
    EXPECT_EQ(project_json(), before);
    // The job has left the registry: a second cancel and an unknown id both answer false.
    EXPECT_EQ(call("video_import_cancel", Json{{"jobId", "job-long"}}).body, false);
    EXPECT_EQ(call("video_import_cancel", Json{{"jobId", "no-such-job"}}).body, false);
    // No chunk after the one that saw the flag, and no error event.
    std::uint64_t last = 0;
    for (const auto& e : events_.named("video-import-progress")) last = e.payload["bytesProcessed"];
    // The last report stays at 1 MiB, the chunk during which the hold happened.
    EXPECT_EQ(last, kMiB);
    EXPECT_TRUE(events_.named("video-import-error").empty());
}

TEST_F(VideoImport, CancelDuringAFastCopyLeavesNoFileAndNoRecord) {
    const auto path = source("long fast.mp4", random_bytes(8 * kMiB, 16));
    const auto before = project_json();
    auto held = events_.hold([](const std::string& name, const Json& p) {
        return name == "video-import-progress" && p["phase"] == "importing" && p["bytesProcessed"] == kMiB;
    });
    Json input = import_input(path, "job-fast-long");
    input["skipHash"] = true;
    auto import = call_async("video_import_file", input);
    // The message is printed if the fast copy emits no 1 MiB step.
    ASSERT_EQ(held.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "no progress during the copy";
    const auto during = names_in(original());
    ASSERT_EQ(during.size(), 1u);
    // The space in "long fast" becomes an underscore in the hidden name too.
    EXPECT_TRUE(std::regex_match(during[0], std::regex(R"(\.long_fast\.[0-9a-f]{12}\.partial\.mp4)"))) << during[0];
    EXPECT_EQ(call("video_import_cancel", Json{{"jobId", "job-fast-long"}}).body, true);
    events_.release();

    auto reply = import.get();
    EXPECT_EQ(reply.code(), "IMPORT_CANCELLED");
    EXPECT_EQ(reply.message(), "Import was cancelled.");
    EXPECT_EQ(names_in(original()), std::vector<std::string>{});
    EXPECT_EQ(project_json(), before);
    std::uint64_t last = 0;
    for (const auto& e : events_.named("video-import-progress")) last = e.payload["bytesProcessed"];
    // The fast copy also stops at the step during which the cancel arrived.
    EXPECT_EQ(last, kMiB);
    EXPECT_TRUE(events_.named("video-import-complete").empty());
}

TEST_F(VideoImport, CancelBeforeTheCopyStopsAfterValidation) {
    const auto path = source("early.mp4", random_bytes(1000, 7));
    auto held = events_.hold([](const std::string& name, const Json& p) {
        // The validating event comes before any copying starts.
        return name == "video-import-progress" && p["phase"] == "validating";
    });
    Json input = import_input(path, "job-early");
    input["skipHash"] = true;
    auto import = call_async("video_import_file", input);
    ASSERT_EQ(held.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // True: the job is registered before validation is reported.
    EXPECT_EQ(call("video_import_cancel", Json{{"jobId", "job-early"}}).body, true);
    events_.release();
    auto reply = import.get();
    EXPECT_EQ(reply.code(), "IMPORT_CANCELLED");
    EXPECT_EQ(names_in(original()), std::vector<std::string>{});
    // Only the validating event; the importing phase never began.
    EXPECT_EQ(events_.named("video-import-progress").size(), 1u);
}

TEST_F(VideoImport, AutoProcessWithoutFfmpegReturnsTheRecordThenReportsTheProcessorError) {
    const auto path = source("auto.webm", random_bytes(4000, 8));
    Json input = import_input(path, "job-auto");
    input.erase("autoProcess");  // absent means true
    auto reply = call("video_import_file", input);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // The import succeeds and the record stays pending; the processing failure arrives later as an
    // event.
    EXPECT_EQ(reply.body["processingStatus"], "pending");

    // Processing runs after the reply, so this waits (at most a minute) for its error event.
    auto errors = events_.wait_for("video-processor-error");
    ASSERT_EQ(errors.size(), 1u);
    Json expected = Json::object();
    expected["jobId"] = "";
    expected["projectId"] = project_id_;
    expected["videoId"] = reply.body["id"];
    expected["code"] = "FFMPEG_NOT_FOUND";
    expected["message"] = kFfmpegMissing;
    expected["attempt"] = 0;
    EXPECT_EQ(json::write_compact(errors[0].payload), json::write_compact(expected));
    const auto all = events_.all();
    ASSERT_GE(all.size(), 2u);
    // The processor error is the last event and video-import-complete the one before it, so
    // processing begins only after the import finished.
    EXPECT_EQ(all[all.size() - 2].name, "video-import-complete");
    EXPECT_EQ(stored_project().videos.size(), 1u);
}

TEST_F(VideoImportWithFfmpeg, AutoProcessHandsTheVideoToTheProcessingJob) {
    // Searches the system path given to this fixture's application.
    const auto ffmpeg = find_tool_executable("ffmpeg", app_.context().tools);
    ASSERT_TRUE(ffmpeg.has_value()) << "FFmpeg is installed by scripts/setup.sh";
    const auto clip = sources_ / "tiny clip.mp4";
    // Makes a 2-second 160x120 clip from a test pattern and a 440 Hz tone, encoded as H.264 and
    // AAC, so processing has real input.
    auto made = platform::run_process(
        {.program = *ffmpeg,
         .args = {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-f", "lavfi", "-i",
                  "sine=frequency=440", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                  "-shortest", clip.string()}});
    ASSERT_TRUE(made.has_value() && made->success()) << (made ? made->err : made.error());

    Json input = import_input(clip, "job-import");
    input.erase("autoProcess");
    auto reply = call("video_import_file", input);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const auto video_id = reply.body["id"].get<std::string>();

    // The job runs on its own thread; wait for its end so it never outlives the application.
    const auto end = events_.wait_for_first_of({"video-processor-complete", "video-processor-error"});
    // Anything but complete fails here and prints the payload of the event that ended the job.
    ASSERT_EQ(end.name, "video-processor-complete") << end.payload.dump();
    const auto job_id = end.payload["jobId"].get<std::string>();
    // The processing job gets its own fresh version 4 UUID.
    EXPECT_TRUE(std::regex_match(job_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << job_id;
    EXPECT_EQ(end.payload["projectId"], project_id_);
    EXPECT_EQ(end.payload["result"]["videoId"], video_id);
    // The processing result is written back to the record in project.json.
    EXPECT_EQ(stored_project().videos.at(0).processingStatus, "completed");
    // The import was over before processing began.
    const auto all = events_.all();
    const auto complete = std::find_if(all.begin(), all.end(), [](const Event& e) { return e.name == "video-import-complete"; });
    const auto first_processing =
        std::find_if(all.begin(), all.end(), [](const Event& e) { return e.name.starts_with("video-processor-"); });
    // Compares positions in the event list: import-complete must come before the first processor
    // event.
    EXPECT_LT(complete - all.begin(), first_processing - all.begin());
}

TEST_F(VideoImport, BadSourcesFailWithoutLeavingAFileOrARecord) {
    write_file(sources_ / "note.txt", "text");
    write_file(sources_ / "empty.mp4", "");
    // 6000 bytes, one over the 5999-byte limit used below.
    write_file(sources_ / "big.mp4", std::string(6000, 'b'));
    fs::create_directories(sources_ / "folder.mp4");
    fs::create_symlink(sources_ / "nowhere.mp4", sources_ / "dangling.mp4");
    struct Case {
        fs::path path;
        std::string code;
        std::string message;
    };
    // A folder, a missing file, a dangling link, a path below a regular file, an empty file, a
    // wrong extension and an over-limit file, each refused by its own check.
    std::vector<Case> cases = {
        {sources_ / "folder.mp4", "NOT_A_FILE", "The selected path is not a file."},
        {sources_ / "missing.mp4", "FILE_NOT_FOUND", "The selected file does not exist."},
        {sources_ / "dangling.mp4", "FILE_NOT_FOUND", "The selected file does not exist."},
        {sources_ / "note.txt" / "x.mp4", "FILE_NOT_FOUND", "The selected file does not exist."},
        {sources_ / "empty.mp4", "EMPTY_FILE", "The file is empty."},
        {sources_ / "note.txt", "UNSUPPORTED_FORMAT", "Unsupported format \".txt\". Allowed: MP4, MOV, AVI, MKV, WEBM."},
        {sources_ / "big.mp4", "FILE_TOO_LARGE", "File exceeds the maximum allowed size of 5999 bytes."},
    };
    // A file that passes every check but that even root cannot open: a write-only sysfs attribute
    // behind a link with a video name.
    if (::access("/sys/bus/pci/rescan", F_OK) == 0) {
        // The link's name carries a video extension, so it passes every check until the file is
        // opened.
        fs::create_symlink("/sys/bus/pci/rescan", sources_ / "locked.mp4");
        cases.push_back({sources_ / "locked.mp4", "READ_FAILED", "Failed to open source file: Permission denied"});
    }
    const auto before = project_json();
    for (const auto& c : cases) {
        for (const bool skip_hash : {false, true}) {
            Json input = import_input(c.path);
            // 5999 so big.mp4 is exactly one byte too large.
            input["maxFileSizeBytes"] = 5999;
            input["skipHash"] = skip_hash;
            auto reply = call("video_import_file", input);
            EXPECT_EQ(reply.status, 400) << c.path;
            // A source that cannot be opened is a read failure for both copies.
            EXPECT_EQ(reply.code(), c.code) << c.path << " skipHash " << skip_hash;
            EXPECT_EQ(reply.message(), c.message) << c.path << " skipHash " << skip_hash;
            EXPECT_EQ(names_in(original()), std::vector<std::string>{}) << c.path;
            EXPECT_EQ(project_json(), before) << c.path;
        }
    }
    // These refusals reach the caller only in the reply; no error or complete event is sent.
    EXPECT_TRUE(events_.named("video-import-error").empty());
    EXPECT_TRUE(events_.named("video-import-complete").empty());
}

// The copy is written whole, but the device refuses it at a sync: the one at the end (a small
// copy), or the first one made while a larger copy goes on. Either way the import fails like any
// other write failure, leaves no file and records nothing. (Here the later writes fail too, so the
// final sync would also hear of the larger copy's failure; this shows the copy ends cleanly when a
// sync during it fails.)
TEST_F(VideoImport, AFailedSyncFailsTheImport) {
    // Mounting needs root, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a test file system needs root";
    const auto before = project_json();
    struct Case {
        std::uint64_t size;
        bool skip_hash;
        const char* context;
    };
    // The fast copy syncs before it reports success, as the hashing copy does.
    const Case cases[] = {{6 * kMiB, false, "Failed to write destination file: "},
                          {48 * kMiB, false, "Failed to write destination file: "},
                          {6 * kMiB, true, "Failed to copy video file: "}};
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.size) + (c.skip_hash ? "-fast" : "");
        // A fresh device is mounted over Original for each case with its own scratch folder, and
        // torn down at the end of the iteration.
        DeviceFullMount device(original(), sources_ / ("device" + label));
        // Skipped when any mount step failed, with the reason as the message.
        if (!device.error().empty()) GTEST_SKIP() << device.error();
        const auto path = source("clip" + label + ".mp4", random_bytes(c.size, 31));

        Json input = import_input(path);
        input["skipHash"] = c.skip_hash;
        auto reply = call("video_import_file", input);
        // Whichever sync fails, the code is WRITE_FAILED; the message prefix tells the hashing
        // copy from the fast one.
        EXPECT_EQ(reply.code(), "WRITE_FAILED") << label << " " << reply.body.dump();
        EXPECT_TRUE(reply.message().starts_with(c.context)) << reply.message();
        // Only the file system's own lost+found folder remains; the copy was removed.
        EXPECT_EQ(names_in(original()), (std::vector<std::string>{"lost+found"})) << label;
        EXPECT_EQ(project_json(), before);
        EXPECT_TRUE(events_.named("video-import-complete").empty());
    }
}

TEST_F(VideoImport, ProjectAndFolderFailuresComeFromTheStoreAndTheSystem) {
    const auto path = source("clip.mp4", random_bytes(100, 9));
    Json unknown = import_input(path);
    // A well-formed version 4 UUID that no project has.
    unknown["projectId"] = "00000000-0000-4000-8000-000000000000";
    auto missing = call("video_import_file", unknown);
    EXPECT_EQ(missing.code(), "PROJECT_NOT_FOUND");
    EXPECT_EQ(missing.message(), "Project not found.");
    auto listed = call("video_import_list", Json{{"projectId", "00000000-0000-4000-8000-000000000000"}});
    EXPECT_EQ(listed.code(), "PROJECT_NOT_FOUND");

    // "Original" taken by a file: something exists there, so no folder is made and the copy
    // reports its own failure.
    fs::remove_all(original());
    write_file(original(), "not a folder");
    struct Blocked {
        bool skip_hash;
        std::string message;
    };
    // The hashed copy fails creating the destination file, the fast copy under its own prefix;
    // both carry the system's "Not a directory" text.
    const Blocked blocked_cases[] = {
        {false, "Failed to create destination file: Not a directory"},
        {true, "Failed to copy video file: Not a directory"},
    };
    for (const auto& c : blocked_cases) {
        Json input = import_input(path);
        input["skipHash"] = c.skip_hash;
        auto blocked = call("video_import_file", input);
        EXPECT_EQ(blocked.code(), "WRITE_FAILED") << c.skip_hash;
        EXPECT_EQ(blocked.message(), c.message) << c.skip_hash;
        // The file standing in for Original is left untouched.
        EXPECT_EQ(read_file(original()), "not a folder");
        EXPECT_EQ(stored_project().videos.size(), 0u);
    }

    // A missing "Original" is created.
    fs::remove(original());
    // The import creates the missing folder and stores the file under its plain name.
    auto created = call("video_import_file", import_input(path));
    ASSERT_TRUE(created.ok()) << created.body.dump();
    EXPECT_EQ(names_in(original()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(VideoImport, ConcurrentImportsAllLandWithDistinctNames) {
    // Same file name, different content: every import gets its own stored name and record.
    constexpr int kImports = 4;
    std::vector<std::unique_ptr<TempDir>> folders;
    std::vector<std::future<BridgeReply>> replies;
    for (int i = 0; i < kImports; ++i) {
        folders.push_back(std::make_unique<TempDir>());
        const auto path = *folders.back() / "same.mp4";
        // Sizes 1 MiB plus 0, 100, 200 and 300 bytes with seeds 20 to 23, so no content repeats
        // and none is a duplicate.
        write_file(path, random_bytes(kMiB + 100 * i, 20 + i));
        // All four are started on their own threads and connections before any reply is awaited.
        replies.push_back(call_async("video_import_file", import_input(path)));
    }
    std::set<std::string> stored;
    for (auto& r : replies) {
        auto reply = r.get();
        ASSERT_TRUE(reply.ok()) << reply.body.dump();
        stored.insert(reply.body["storedFileName"].get<std::string>());
    }
    // Whatever order they finish in, the four names are the plain one and _1 to _3.
    EXPECT_EQ(stored, (std::set<std::string>{"same.mp4", "same_1.mp4", "same_2.mp4", "same_3.mp4"}));
    EXPECT_EQ(stored_project().videos.size(), static_cast<std::size_t>(kImports));
    EXPECT_EQ(stored_project().statistics.videoCount, static_cast<std::uint32_t>(kImports));

    // The same content at once: exactly one gets in.
    const std::string content = random_bytes(kMiB, 99);
    std::vector<std::future<BridgeReply>> twins;
    // Three sources with identical bytes under different names, imported at once.
    for (int i = 0; i < 3; ++i) twins.push_back(call_async("video_import_file", import_input(source("twin" + std::to_string(i) + ".mp4", content))));
    int accepted = 0;
    int duplicates = 0;
    for (auto& t : twins) {
        auto reply = t.get();
        if (reply.ok()) ++accepted;
        if (reply.code() == "DUPLICATE_FILE") ++duplicates;
    }
    // Exactly one is accepted and two are refused as duplicates; records and files each grow by
    // one.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(duplicates, 2);
    EXPECT_EQ(stored_project().videos.size(), static_cast<std::size_t>(kImports + 1));
    EXPECT_EQ(names_in(original()).size(), static_cast<std::size_t>(kImports + 1));
}

// ---------------------------------------------------------------------------------------------
// The hashing copy on its own

TEST(FileHash, Sha256MatchesKnownDigests) {
    struct Case {
        std::string input;
        std::string digest;
    };
    // Fixed input and digest pairs: empty input, a short string, a 56-byte string whose padding
    // needs a second block, and a million 'a' bytes.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // On failure only the input's size is printed, not the input.
    for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size();
}

// The same bytes, digest and reports whichever way the chunks reach the destination: copied by
// the system within one file system, or written by the program (past the cache, as for a large
// file) when the source is on another one (the shared-memory file system, where it exists).
TEST(FileHash, HashingCopyIsExactAtEveryChunkBoundary) {
    TempDir dir;
    std::vector<fs::path> sources = {dir / "in"};
    struct stat here {}, shm {};
    std::optional<TempDir> shm_dir;
    // /dev/shm becomes a second source only when it exists and sits on a different device than the
    // temporary folder, so the cross-file-system path is taken.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.path().c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
        shm_dir.emplace("/dev/shm");
        sources.push_back(*shm_dir / "in");
    }
    // Sizes around the 1 MiB chunk: one byte, one short, exact, one over, five chunks plus 3, and
    // exactly nine.
    const std::size_t sizes[] = {1, kMiB - 1, kMiB, kMiB + 1, 5 * kMiB + 3, 9 * kMiB};
    for (const auto& source : sources) {
        for (const auto size : sizes) {
            SCOPED_TRACE(source.string());
            const std::string content = random_bytes(size, static_cast<std::uint32_t>(size));
            write_file(source, content);
            auto in = platform::InputFile::open(source);
            ASSERT_TRUE(in.has_value());
            auto out = platform::OutputFile::create_new(dir / "out");
            ASSERT_TRUE(out.has_value());
            std::vector<std::uint64_t> reported;
            HashCopyOptions options;
            options.on_chunk = [&](std::uint64_t copied) { reported.push_back(copied); };
            // 0 makes every size go the way a large file would.
            options.bypass_cache_from_bytes = 0;
            auto copied = hashing_copy(*in, *out, options);
            ASSERT_TRUE(copied.has_value()) << copied.error().message;
            // close answers an error value; false means the file closed without one.
            ASSERT_FALSE(out->close());
            EXPECT_EQ(copied->sha256, sha256_hex(content)) << size;
            EXPECT_EQ(copied->bytes, size);
            EXPECT_EQ(read_file(dir / "out"), content) << size;
            std::vector<std::uint64_t> expected;
            // One report per chunk with the running total and none at 0: e.g. 1048577 bytes give
            // 1048576 then 1048577, and 1 byte gives just 1.
            for (std::uint64_t done = 0; done < size;) {
                done = std::min<std::uint64_t>(done + kMiB, size);
                expected.push_back(done);
            }
            EXPECT_EQ(reported, expected) << size;
            // Removed so create_new can make it again on the next round.
            fs::remove(dir / "out");
        }
    }
}

TEST(FileHash, HashingCopyStopsOnCancelAndOnReadErrors) {
    TempDir dir;
    write_file(dir / "in", random_bytes(3 * kMiB, 1));
    {
        // Set before the first read: nothing is read or written.
        auto in = platform::InputFile::open(dir / "in");
        auto out = platform::OutputFile::create_new(dir / "out1");
        std::atomic<bool> cancel{true};
        int chunks = 0;
        // The cancel flag and the chunk callback, given in that order.
        HashCopyOptions options{&cancel, [&](std::uint64_t) { ++chunks; }};
        auto copied = hashing_copy(*in, *out, options);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
        EXPECT_EQ(chunks, 0);
        // The output was created but nothing was written to it.
        EXPECT_EQ(fs::file_size(dir / "out1"), 0u);
    }
    {
        // Set during the second chunk: the copy ends after it.
        auto in = platform::InputFile::open(dir / "in");
        auto out = platform::OutputFile::create_new(dir / "out2");
        std::atomic<bool> cancel{false};
        std::vector<std::uint64_t> reported;
        HashCopyOptions options{&cancel, [&](std::uint64_t copied) {
                                    reported.push_back(copied);
                                    // The flag is set in the callback after the second chunk's
                                    // report, so the copy stops with exactly two reports.
                                    if (copied == 2 * kMiB) cancel = true;
                                }};
        auto copied = hashing_copy(*in, *out, options);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().code, "IMPORT_CANCELLED");
        EXPECT_EQ(reported, (std::vector<std::uint64_t>{kMiB, 2 * kMiB}));
    }
    {
        // A folder opens for reading but cannot be read.
        auto in = platform::InputFile::open(dir.path());
        ASSERT_TRUE(in.has_value());
        auto out = platform::OutputFile::create_new(dir / "out3");
        // Default options: no cancel flag and no callback.
        auto copied = hashing_copy(*in, *out, {});
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), AppError::plain("READ_FAILED", "Failed to read source file: Is a directory"));
    }
    // A name in use is never taken over, not even a dangling link's.
    fs::create_symlink(dir / "elsewhere", dir / "link");
    // The link's name is in use even though its target does not exist, so create_new refuses it.
    auto taken = platform::OutputFile::create_new(dir / "link");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), std::errc::file_exists);
    // The target was not created through the link.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// ---------------------------------------------------------------------------------------------
// The fast copy on its own

// The same bytes and reports whichever way the steps reach the destination: copied by the system
// within one file system, or by the program from another one (the shared-memory file system,
// where it exists).
TEST(FastCopy, ExactAtEveryStepBoundary) {
    TempDir dir;
    std::vector<fs::path> sources = {dir / "in"};
    struct stat here {}, shm {};
    std::optional<TempDir> shm_dir;
    if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.path().c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
        shm_dir.emplace("/dev/shm");
        sources.push_back(*shm_dir / "in");
    }
    // Sizes around the 1 MiB step, ending on a 3-byte tail after nine steps.
    const std::size_t sizes[] = {1, kMiB - 1, kMiB, kMiB + 1, 9 * kMiB + 3};
    for (const auto& source : sources) {
        for (const auto size : sizes) {
            SCOPED_TRACE(source.string());
            const std::string content = random_bytes(size, static_cast<std::uint32_t>(size) + 7);
            write_file(source, content);
            auto in = platform::InputFile::open(source);
            ASSERT_TRUE(in.has_value());
            auto out = platform::OutputFile::create_new(dir / "out");
            ASSERT_TRUE(out.has_value());
            std::vector<std::uint64_t> reported;
            // fast_copy is given the size to copy; on_step receives the running total after each
            // step.
            auto copied = fast_copy(*in, *out, size, {.on_step = [&](std::uint64_t done) { reported.push_back(done); }});
            ASSERT_TRUE(copied.has_value()) << copied.error().message;
            ASSERT_FALSE(out->close());
            // The answer is the number of bytes copied.
            EXPECT_EQ(*copied, size);
            EXPECT_EQ(read_file(dir / "out"), content) << size;
            std::vector<std::uint64_t> expected;
            for (std::uint64_t done = 0; done < size;) {
                done = std::min<std::uint64_t>(done + kMiB, size);
                expected.push_back(done);
            }
            EXPECT_EQ(reported, expected) << size;
            fs::remove(dir / "out");
        }
    }
}

TEST(FastCopy, StopsOnCancelAndOnAShortSource) {
    TempDir dir;
    const std::string content = random_bytes(3 * kMiB, 2);
    write_file(dir / "in", content);
    {
        // Set before the first step: nothing is copied.
        auto in = platform::InputFile::open(dir / "in");
        auto out = platform::OutputFile::create_new(dir / "out1");
        std::atomic<bool> cancel{true};
        // The flag is already set, so no step runs.
        auto copied = fast_copy(*in, *out, content.size(), {.cancel = &cancel});
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
        EXPECT_EQ(fs::file_size(dir / "out1"), 0u);
    }
    {
        // Set during the second step: the copy ends after it.
        auto in = platform::InputFile::open(dir / "in");
        auto out = platform::OutputFile::create_new(dir / "out2");
        std::atomic<bool> cancel{false};
        std::vector<std::uint64_t> reported;
        auto copied = fast_copy(*in, *out, content.size(),
                                {.cancel = &cancel, .on_step = [&](std::uint64_t done) {
                                     reported.push_back(done);
                                     // Set on the second step's report, so the copy stops after
                                     // two steps.
                                     if (done == 2 * kMiB) cancel = true;
                                 }});
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().code, "IMPORT_CANCELLED");
        EXPECT_EQ(reported, (std::vector<std::uint64_t>{kMiB, 2 * kMiB}));
        // The output holds exactly the two completed steps' bytes.
        EXPECT_EQ(fs::file_size(dir / "out2"), 2 * kMiB);
    }
    {
        // A source shorter than promised (cut while it was copied) is a failed copy.
        auto in = platform::InputFile::open(dir / "in");
        auto out = platform::OutputFile::create_new(dir / "out3");
        // Ten more bytes are promised than the file has, so the copy fails once the source runs
        // out.
        auto copied = fast_copy(*in, *out, content.size() + 10, {});
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().code, "WRITE_FAILED");
        EXPECT_TRUE(copied.error().message.starts_with("Failed to copy video file: ")) << copied.error().message;
    }
}

}  // namespace
}  // namespace vantora
