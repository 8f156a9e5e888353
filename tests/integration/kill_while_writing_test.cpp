// The real program killed with SIGKILL while three connections keep writing project.json (settings
// and favourite) and shorts.json (caption position), 200 times over the same workspace. After
// every kill each JSON file under the home folder must parse, and each stored value must be one
// the program acknowledged last or was still writing: atomic replacement leaves the old or the
// new file, never a torn or mixed one, and the next start reads what the last one left.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "json/project_records.hpp"
#include "json/shorts_records.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kTrials = 200;
constexpr const char* kShortId = "short-under-test";

// vantora-desktop --serve on any port, its search path an empty folder (no FFmpeg: the caption
// re-render each position change starts fails at once) and its own home.
class ServedProgram {
public:
    explicit ServedProgram(const fs::path& home) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string home_var = "HOME=" + home.string();
        const std::string path_var = "PATH=" + (home / "bin").string();
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_var = std::string("ASAN_OPTIONS=") + (asan ? asan : "");
        std::vector<char*> env = {const_cast<char*>(home_var.c_str()), const_cast<char*>(path_var.c_str()),
                                  const_cast<char*>(asan_var.c_str()), nullptr};
        std::vector<char*> argv = {const_cast<char*>(VANTORA_DESKTOP_BIN), const_cast<char*>("--serve"),
                                   const_cast<char*>("--port"), const_cast<char*>("0"), nullptr};
        if (posix_spawn(&pid_, VANTORA_DESKTOP_BIN, &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const auto colon = line.rfind(':');
        const auto token_at = line.find("token=");
        if (colon == std::string::npos || token_at == std::string::npos) return;
        port = std::atoi(line.c_str() + colon + 1);
        token = line.substr(token_at + 6);
    }
    ~ServedProgram() { kill(); }
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int port = 0;
    std::string token;

private:
    pid_t pid_ = -1;
};

// One keep-alive connection calling one command.
class Connection {
public:
    Connection(int port, std::string token) : client_("127.0.0.1", port), token_(std::move(token)) {
        client_.set_keep_alive(true);
        client_.set_read_timeout(10, 0);
    }
    std::optional<json::Json> call(const std::string& command, const json::Json& input) {
        json::Json args = {{"input", input}};
        auto res = client_.Post(("/ipc/" + command).c_str(), {{"X-Vantora-Token", token_}}, json::write_compact(args),
                                "application/json");
        if (!res || res->status != 200) return std::nullopt;
        auto parsed = json::parse_strict(res->body);
        if (!parsed) return std::nullopt;
        return *parsed;
    }

private:
    httplib::Client client_;
    std::string token_;
};

// What one writer may find on disk after the kill: the value of its last acknowledged write, or
// the one of the write still under way.
template <typename T>
struct Allowed {
    T acknowledged;
    std::optional<T> in_flight;
    bool admits(const T& value) const { return value == acknowledged || (in_flight && value == *in_flight); }
};

struct StoredState {
    std::string notes;
    bool favorite = false;
    double pos_x = 0;
};

std::optional<StoredState> read_state(const fs::path& project, std::string& problem) {
    auto config = json::read_record<ProjectConfig>(testing::read_file(project / "project.json"));
    if (!config) {
        problem = "project.json: " + config.error();
        return std::nullopt;
    }
    auto catalog = json::read_record<ShortsCatalog>(testing::read_file(project / "AI" / "shorts.json"));
    if (!catalog) {
        problem = "shorts.json: " + catalog.error();
        return std::nullopt;
    }
    if (catalog->entries.size() != 1 || !catalog->entries[0].renderConfig ||
        !catalog->entries[0].renderConfig->captionPosX) {
        problem = "shorts.json lost its short or its position";
        return std::nullopt;
    }
    return StoredState{config->settings.notes, config->favorite, *catalog->entries[0].renderConfig->captionPosX};
}

// Every *.json under `root` parses; the first that does not, with the parser's text.
std::string unreadable_json(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        if (auto parsed = json::parse_strict(testing::read_file(entry.path())); !parsed) {
            return entry.path().string() + ": " + parsed.error();
        }
    }
    return {};
}

// One trial: start, write from three connections, kill after `delay`, check. Empty when sound.
std::string run_trial(const fs::path& home, const fs::path& project, const std::string& project_id, int trial,
                      std::chrono::microseconds delay) {
    std::string problem;
    const auto before = read_state(project, problem);
    if (!before) return "before the start: " + problem;

    ServedProgram program(home);
    if (program.port == 0) return "the program did not start";

    Allowed<std::string> notes{before->notes, {}};
    Allowed<bool> favorite{before->favorite, {}};
    Allowed<double> pos_x{before->pos_x, {}};
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};

    auto writer = [&](auto body) {
        return std::thread([&, body] {
            Connection connection(program.port, program.token);
            for (int i = 0; !stop; ++i) {
                if (!body(connection, i)) return;
                ++acknowledged;
            }
        });
    };
    std::vector<std::thread> writers;
    writers.push_back(writer([&](Connection& c, int i) {
        const std::string value = "notes " + std::to_string(trial) + "." + std::to_string(i);
        { std::lock_guard lock(mutex); notes.in_flight = value; }
        auto reply = c.call("projects_update_settings",
                            {{"id", project_id},
                             {"settings", {{"autoSave", true}, {"defaultExportFormat", "mp4"}, {"notes", value}}}});
        if (!reply) return false;
        std::lock_guard lock(mutex);
        notes = {(*reply)["settings"]["notes"].get<std::string>(), {}};
        return true;
    }));
    writers.push_back(writer([&](Connection& c, int) {
        { std::lock_guard lock(mutex); favorite.in_flight = !favorite.acknowledged; }
        auto reply = c.call("projects_toggle_favorite", {{"id", project_id}});
        if (!reply) return false;
        std::lock_guard lock(mutex);
        favorite = {(*reply)["favorite"].get<bool>(), {}};
        return true;
    }));
    writers.push_back(writer([&](Connection& c, int i) {
        // Distinct positions inside 0–100, so the clamp keeps them as sent.
        const double value = 1.0 + (trial * 1000 + i % 1000) / 2048.0;
        { std::lock_guard lock(mutex); pos_x.in_flight = value; }
        auto reply = c.call("shorts_update_caption_position",
                            {{"projectId", project_id}, {"shortId", kShortId}, {"posX", value}, {"posY", 50.0}});
        if (!reply) return false;
        std::lock_guard lock(mutex);
        pos_x = {(*reply)["renderConfig"]["captionPosX"].get<double>(), {}};
        return true;
    }));

    // Kill once writes are flowing, at a different moment of them each time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (acknowledged < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(200us);
    std::this_thread::sleep_for(delay);
    program.kill();
    stop = true;
    for (auto& t : writers) t.join();
    if (acknowledged < 3) return "no writes were acknowledged before the kill";

    if (auto bad = unreadable_json(home); !bad.empty()) return "unreadable JSON file " + bad;
    const auto after = read_state(project, problem);
    if (!after) return problem;
    if (!notes.admits(after->notes)) return "project.json has notes never written last: " + after->notes;
    if (!favorite.admits(after->favorite)) return "project.json has a favourite flag never written last";
    if (!pos_x.admits(after->pos_x)) return "shorts.json has a position never written last";
    return {};
}

TEST(KillWhileWriting, EveryJsonFileHoldsAWrittenStateAfterSigkill) {
    testing::TempDir home;
    fs::create_directories(home / "bin");
    // A model already in the user's data folder keeps the start-up from downloading one.
    testing::write_file(home / ".local" / "share" / "Vantora" / "models" / "ggml-small-q5_1.bin", "ggml");

    std::string project_id;
    fs::path project;
    {
        ServedProgram program(home.path());
        ASSERT_NE(program.port, 0) << testing::read_file(home / "stderr.log");
        Connection connection(program.port, program.token);
        auto created = connection.call("projects_create", {{"name", "Kill test"}});
        ASSERT_TRUE(created);
        project_id = (*created)["id"].get<std::string>();
        project = (*created)["path"].get<std::string>();
    }
    GeneratedShort entry;
    entry.id = kShortId;
    entry.videoId = "video-1";
    entry.fileName = "short_001.mp4";
    entry.relativePath = "Export/short_001.mp4";
    entry.absolutePath = (project / "Export" / "short_001.mp4").string();
    entry.endSec = entry.durationSec = 30;
    entry.captionStyle = "bold-center";
    entry.renderConfig = ShortsConfig{};
    entry.renderConfig->captionPosX = 50;
    entry.renderConfig->captionPosY = 50;
    testing::write_file(project / "AI" / "shorts.json",
                        json::write_pretty(to_json(ShortsCatalog{1, "2026-01-01T00:00:00Z", {entry}})));

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    int passed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto problem = run_trial(home.path(), project, project_id, trial, std::chrono::microseconds(delay_us(random)));
        EXPECT_EQ(problem, "") << "trial " << trial;
        if (problem.empty()) ++passed;
    }
    std::cout << "[kill -9] " << passed << " of " << kTrials << " trials left only written states\n";
    EXPECT_EQ(passed, kTrials);
    // The workspace still lists the project, read from what the last kill left.
    ServedProgram program(home.path());
    ASSERT_NE(program.port, 0);
    Connection connection(program.port, program.token);
    auto listed = connection.call("projects_get", {{"id", project_id}});
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["id"], project_id);
}

}  // namespace
}  // namespace vantora
