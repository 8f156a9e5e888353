// The one-time download of the improved speech model, from a loopback server: the .part file,
// its rename, refused bodies, failures, and stopping mid-transfer (a cancel, the shutdown).
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/application.hpp"
#include "services/transcription/model_download.hpp"
#include "services/transcription/whisper_locator.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves the model file from loopback. `body` is what a GET returns; `declared` (when set) is
// the Content-Length sent, so a shorter body is a transfer broken off. The first half goes out,
// then the server waits until the client shows the file as `.part` (and not yet under its name).
class ModelServer {
public:
    explicit ModelServer(fs::path models_dir) : models_(std::move(models_dir)) {
        server_.Get("/ggml-small-q5_1.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            if (status != 200) {
                res.status = status;
                res.set_content("not here", "text/plain");
                return;
            }
            // The response keeps its own copy: a client that gives up early lets the test move
            // on to its next body while this one may still be going out.
            auto sent = std::make_shared<const std::string>(body);
            const std::size_t length = declared.value_or(sent->size());
            res.set_content_provider(length, "application/octet-stream",
                                     [this, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         const std::size_t half = sent->size() / 2;
                                         if (offset == 0) return sink.write(sent->data(), half);
                                         if (offset == half) {
                                             observe_part();
                                             if (stall) {
                                                 // Nothing more until the test ends: a transfer only a
                                                 // cancel can stop in time.
                                                 for (int i = 0; i < 6000 && !released; ++i) {
                                                     std::this_thread::sleep_for(10ms);
                                                 }
                                                 return false;
                                             }
                                             return sink.write(sent->data() + half, sent->size() - half);
                                         }
                                         return false;  // nothing more: the connection is dropped
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ModelServer() {
        released = true;
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ggml-small-q5_1.bin"; }

    std::string body;
    std::optional<std::size_t> declared;
    int status = 200;
    std::atomic<int> requests{0};
    std::atomic<bool> saw_part_only{false};
    // The second half is never sent; the answer hangs until the server is destroyed.
    std::atomic<bool> stall{false};
    std::atomic<bool> released{false};

private:
    void observe_part() {
        const fs::path part = models_ / "ggml-small-q5_1.bin.part";
        for (int i = 0; i < 200 && !fs::exists(part); ++i) std::this_thread::sleep_for(25ms);
        saw_part_only = fs::exists(part) && !fs::exists(models_ / "ggml-small-q5_1.bin");
    }

    fs::path models_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class ModelDownloadTest : public ::testing::Test {
protected:
    ModelDownloadTest() {
        roots_.source_dir = dir_ / "repo" / "src";
        roots_.user_data_dir = dir_ / "data" / "Vantora";
        settings_.url = server_.url();
        settings_.min_bytes = 1000;
        settings_.connect_timeout = 5s;
    }

    fs::path models() const { return dir_ / "data" / "Vantora" / "models"; }
    fs::path target() const { return models() / "ggml-small-q5_1.bin"; }
    fs::path part() const { return models() / "ggml-small-q5_1.bin.part"; }
    static std::string pattern(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
        return s;
    }

    testing::TempDir dir_;
    ModelServer server_{dir_ / "data" / "Vantora" / "models"};
    WhisperSearchRoots roots_;
    ModelDownloadSettings settings_;
};

constexpr const char* kStart = "[Vantora] Downloading improved speech model (one-time, ~190 MB)…\n";
constexpr const char* kInstalled = "[Vantora] Improved speech model installed (ggml-small-q5_1.bin).\n";
constexpr const char* kIncomplete = "[Vantora] Speech model download incomplete - will retry next launch.\n";

TEST_F(ModelDownloadTest, DownloadsIntoPartThenRenames) {
    server_.body = pattern(4096);
    // A stale partial file from an earlier attempt is replaced, not appended to.
    testing::write_file(part(), "stale");
    std::ostringstream log;
    EXPECT_EQ(ensure_improved_model(roots_, settings_, log), ModelDownloadOutcome::Installed);
    EXPECT_EQ(log.str(), std::string(kStart) + kInstalled);
    EXPECT_TRUE(server_.saw_part_only);
    EXPECT_EQ(testing::read_file(target()), server_.body);
    EXPECT_FALSE(fs::exists(part()));

    // From now on the model search finds it, and nothing is fetched again.
    EXPECT_EQ(locate_whisper_model(roots_, "urdu").value(), target());
    std::ostringstream again;
    EXPECT_EQ(ensure_improved_model(roots_, settings_, again), ModelDownloadOutcome::AlreadyPresent);
    EXPECT_EQ(again.str(), "");
    EXPECT_EQ(server_.requests.load(), 1);
}

TEST_F(ModelDownloadTest, ShortOrBrokenBodiesAreRejected) {
    struct Case {
        std::string name;
        std::size_t size;
        std::optional<std::size_t> declared;
        std::uint64_t max_bytes;
    };
    const std::vector<Case> cases = {
        {"exactly the minimum is too small", 1000, {}, 1u << 20},
        {"short file", 500, {}, 1u << 20},
        {"broken off before the declared length", 4096, 8192, 1u << 20},
        {"larger than allowed", 4096, {}, 2048},
    };
    for (const auto& c : cases) {
        server_.body = pattern(c.size);
        server_.declared = c.declared;
        settings_.max_bytes = c.max_bytes;
        std::ostringstream log;
        EXPECT_EQ(ensure_improved_model(roots_, settings_, log), ModelDownloadOutcome::Incomplete) << c.name;
        EXPECT_EQ(log.str(), std::string(kStart) + kIncomplete) << c.name;
        EXPECT_FALSE(fs::exists(part())) << c.name;
        EXPECT_FALSE(fs::exists(target())) << c.name;
    }
}

TEST_F(ModelDownloadTest, RequestFailuresLeaveNothing) {
    server_.status = 404;
    std::ostringstream log;
    EXPECT_EQ(ensure_improved_model(roots_, settings_, log), ModelDownloadOutcome::RequestFailed);
    EXPECT_TRUE(log.str().starts_with(std::string(kStart) + "[Vantora] Speech model download failed: ")) << log.str();
    EXPECT_NE(log.str().find("404"), std::string::npos) << log.str();
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(target()));

    // Nobody listening.
    std::ostringstream refused;
    settings_.url = "http://127.0.0.1:1/ggml-small-q5_1.bin";
    EXPECT_EQ(ensure_improved_model(roots_, settings_, refused), ModelDownloadOutcome::RequestFailed);
    EXPECT_NE(refused.str().find("[Vantora] Speech model download failed: "), std::string::npos) << refused.str();
}

TEST_F(ModelDownloadTest, PresentModelsAndMissingFolders) {
    struct Case {
        std::string name;
        std::string model;  // relative to the test folder; empty: none
        bool data_folder;
        ModelDownloadOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"ggml-small.bin in the development folder", "repo/src/models/ggml-small.bin", true,
         ModelDownloadOutcome::AlreadyPresent},
        {"improved model already downloaded", "data/Vantora/models/ggml-small-q5_1.bin", true,
         ModelDownloadOutcome::AlreadyPresent},
        {"a base model does not stop the download, but no data folder does", "repo/src/models/ggml-base.bin", false,
         ModelDownloadOutcome::NoDataFolder},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        WhisperSearchRoots roots;
        roots.source_dir = dir / "repo" / "src";
        if (c.data_folder) roots.user_data_dir = dir / "data" / "Vantora";
        testing::write_file(dir / c.model, "model");
        std::ostringstream log;
        EXPECT_EQ(ensure_improved_model(roots, settings_, log), c.outcome) << c.name;
        EXPECT_EQ(log.str(), "") << c.name;
    }
    // A data folder that cannot hold a models folder.
    testing::TempDir dir;
    testing::write_file(dir / "Vantora", "a file, not a folder");
    WhisperSearchRoots roots;
    roots.source_dir = dir / "src";
    roots.user_data_dir = dir / "Vantora";
    std::ostringstream log;
    EXPECT_EQ(ensure_improved_model(roots, settings_, log), ModelDownloadOutcome::NoDataFolder);
    EXPECT_EQ(server_.requests.load(), 0);
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(ModelDownloadTest, TheSetUpStepStartsTheDownloadWithoutWaiting) {
    server_.body = pattern(4096);
    const fs::path data_home = dir_ / "data";
    EnvGuard data(("XDG_DATA_HOME"), data_home.string());
    ToolSearchRoots tools;
    tools.source_dir = dir_ / "repo" / "src";
    Application app(tools, ApplicationOptions{.model_download = settings_});
    std::ostringstream log;
    app.set_up(log);
    // The FFmpeg line is written while the download may still be running; the model arrives later.
    EXPECT_NE(log.str().find("[Vantora] FFmpeg unavailable: "), std::string::npos) << log.str();
    for (int i = 0; i < 400 && !fs::exists(target()); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(testing::read_file(target()), server_.body);
    EXPECT_EQ(server_.requests.load(), 1);
}

TEST_F(ModelDownloadTest, ACancelStopsAStalledTransferAndRemovesThePart) {
    server_.body = pattern(4096);
    server_.stall = true;
    std::atomic<bool> cancel{false};
    std::ostringstream log;
    auto outcome = std::async(std::launch::async, [&] { return ensure_improved_model(roots_, settings_, log, &cancel); });
    for (int i = 0; i < 2000 && !server_.saw_part_only; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server_.saw_part_only) << "the first half never arrived";
    cancel = true;
    // A generous bound keeps a transfer that ignores the cancel from hanging the run.
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready) << "the cancel was not honoured";
    EXPECT_EQ(outcome.get(), ModelDownloadOutcome::Cancelled);
    EXPECT_EQ(log.str(), std::string(kStart) + kIncomplete);
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(ModelDownloadTest, ShutdownStopsTheDownloadAndLeavesNoPart) {
    server_.body = pattern(4096);
    server_.stall = true;
    EnvGuard data(("XDG_DATA_HOME"), (dir_ / "data").string());
    ToolSearchRoots tools;
    tools.source_dir = dir_ / "repo" / "src";
    Application app(tools, ApplicationOptions{.model_download = settings_});
    std::ostringstream log;
    app.set_up(log);
    for (int i = 0; i < 2000 && !server_.saw_part_only; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server_.saw_part_only) << "the first half never arrived";
    EXPECT_TRUE(app.shut_down(60s)) << "the download did not stop";
    EXPECT_FALSE(fs::exists(part())) << "a partial model outlived the shutdown";
    EXPECT_FALSE(fs::exists(target()));
}

}  // namespace
}  // namespace vantora
