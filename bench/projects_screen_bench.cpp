// What the Projects screen costs to load, through the loopback bridge as the page calls it, for a
// workspace of processed projects: one `projects_list` beside the screen's data as it was loaded
// before (workspace, list and recent, then one `video_import_list` per card for its poster) and as
// it is loaded now (one `projects_overview`, posters included). Prints figures; judges nothing.
//
//   projects_screen_bench [projects=200] [videos-per-project=3] [rounds=5]
//
// The workspace lives in a fresh HOME under the system temp folder, removed at the end.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bridge/http_bridge.hpp"
#include "core/random_id.hpp"
#include "json/json.hpp"
#include "lib/application.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Sorts a copy and takes the upper middle, e.g. five rounds {4, 9, 5, 7, 6} give 6. It is only
// called when every round completed, so the vector is never empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A processed video as processing leaves it: a proxy, a waveform and a thumbnail every 10 s.
vantora::ImportedVideo processed_video(const fs::path& folder, int index) {
    // Each call gets a fresh id, so the thumbnail, proxy and waveform paths built from it are
    // unique per video. Every other field is the same for every video, apart from the take number
    // in the file name.
    vantora::ImportedVideo v;
    v.id = vantora::new_uuid_v4();
    // Index 0 gives "Interview take 1.mp4"; the stored name and the path under Original reuse it,
    // so videos in different projects share names but never folders.
    v.originalFileName = fmt::format("Interview take {}.mp4", index + 1);
    v.storedFileName = v.originalFileName;
    v.relativePath = "Original/" + v.storedFileName;
    v.absolutePath = (folder / "Original" / v.storedFileName).string();
    v.fileHash = std::string(64, 'a');
    v.fileSizeBytes = 734'003'200;
    v.mimeType = "video/mp4";
    v.extension = "mp4";
    v.durationSeconds = 600;
    v.importedAt = "2025-03-01T10:00:00+00:00";
    v.technicalMetadata = vantora::VideoTechnicalMetadata{600, 1920, 1080, 30, 8'000'000, "h264", "aac", 0};
    // Sixty paths named by the id and the suffixes 0, 10000, …, 590000.
    for (int t = 0; t < 60; ++t) v.thumbnailPaths.push_back(fmt::format("Thumbnails/{}_{}.jpg", v.id, t * 10000));
    // front() has an element because the loop above always adds sixty.
    v.thumbnailPath = v.thumbnailPaths.front();
    v.previewPaths = v.thumbnailPaths;
    v.proxyPath = "Proxy/" + v.id + "_proxy.mp4";
    v.waveformPath = "Waveforms/" + v.id + ".json";
    v.processingStatus = "completed";
    v.processedAt = "2025-03-01T10:05:00+00:00";
    return v;
}

// For each project, builds the config with its videos and writes one small file at every thumbnail
// path and at each video's relative path, then writes the config. It returns false only when a
// config cannot be written, because the small files' writes are not checked.
bool generate(const fs::path& workspace, int projects, int videos) {
    for (int p = 0; p < projects; ++p) {
        const fs::path folder = workspace / fmt::format("Project {:03}", p);
        for (auto sub : vantora::kProjectSubfolders) fs::create_directories(folder / sub);
        vantora::ProjectConfig config;
        config.id = vantora::new_uuid_v4();
        config.name = folder.filename().string();
        config.path = folder.string();
        config.createdAt = "2025-03-01T10:00:00+00:00";
        config.updatedAt = config.createdAt;
        config.lastOpenedAt = fmt::format("2025-03-01T10:{:02}:{:02}+00:00", (p / 60) % 60, p % 60);
        for (int i = 0; i < videos; ++i) {
            config.videos.push_back(processed_video(folder, i));
            // The files of the video: small stand-ins, one per stored path.
            for (const auto& thumb : config.videos.back().thumbnailPaths) std::ofstream(folder / thumb) << "jpeg";
            std::ofstream(folder / config.videos.back().relativePath) << "video";
        }
        // Written once all videos are in, so the stored config lists every one of them.
        if (!vantora::write_project_config(folder, config)) return false;
    }
    return true;
}

// Plays the page's side of the bridge: each call is one HTTP request on a single client
// connection.
class Page {
public:
    // Connects to the loopback address on the bridge's port and sends the token in the
    // X-Vantora-Token header on every request.
    Page(int port, std::string token) : client_("127.0.0.1", port), auth_{{"X-Vantora-Token", std::move(token)}} {
        // Keep-alive reuses one connection, so the timings do not include opening a connection per
        // call.
        client_.set_keep_alive(true);
        // A 300 s read timeout lets a slow listing of a large workspace finish instead of failing
        // the call.
        client_.set_read_timeout(300, 0);
    }
    // POSTs the JSON body to /ipc/<command>. A missing answer, or any status other than 200,
    // prints the command with the reply body and returns nullopt; otherwise it returns the parsed
    // body.
    std::optional<vantora::json::Json> call(const std::string& command, const std::string& body = "{}") {
        auto r = client_.Post(("/ipc/" + command).c_str(), auth_, body, "application/json");
        if (!r || r->status != 200) {
            std::fprintf(stderr, "%s failed: %s\n", command.c_str(), r ? r->body.c_str() : "no answer");
            return std::nullopt;
        }
        return vantora::json::Json::parse(r->body);
    }

private:
    httplib::Client client_;
    httplib::Headers auth_;
};

}  // namespace

int main(int argc, char** argv) {
    const int projects = argc > 1 ? std::atoi(argv[1]) : 200;
    const int videos = argc > 2 ? std::atoi(argv[2]) : 3;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    // atoi gives 0 for non-numeric text, which rejects a project count but is a valid video count.
    if (projects <= 0 || videos < 0) {
        std::fprintf(stderr, "usage: projects_screen_bench [projects] [videos-per-project] [rounds]\n");
        return 2;
    }
    // A random suffix gives each run its own home folder, which is removed at the end.
    const fs::path home = fs::temp_directory_path() / ("vantora-screen-bench-" + vantora::random_hex(6));
    const fs::path workspace = home / "Documents" / "Vantora";
    fs::create_directories(workspace);
    // Set before the application exists: it finds the workspace through these.
    setenv("HOME", home.c_str(), 1);
    // The XDG config and data folders are also placed inside the throwaway home, so they are
    // removed with it.
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);

    int exit_code = 0;
    auto start = Clock::now();
    if (!generate(workspace, projects, videos)) {
        std::fprintf(stderr, "could not generate the workspace in %s\n", home.c_str());
        exit_code = 1;
    } else {
        fmt::print("workspace: {} projects x {} processed videos (60 thumbnails each) generated in {:.0f} ms\n", projects,
                   videos, ms_since(start));
        vantora::ToolSearchRoots roots;
        roots.source_dir = "/nonexistent/src";
        vantora::Application app(roots, vantora::ApplicationOptions{.model_download = std::nullopt});
        std::ostringstream log;
        // set_up writes its log to a string stream that is never printed, so the output holds only
        // the figures.
        app.set_up(log);
        // The bridge gets the application's router, context and events and a fixed token; the Page
        // sends that token back, read through bridge.token().
        vantora::HttpBridge bridge(app.router(), app.context(), app.events(), {}, "bench-token-0123456789abcdef012345");
        // start(0) yields the port the bridge listens on, and the Page connects there.
        Page page(bridge.start(0).value(), bridge.token());

        std::vector<double> list_ms, before_ms, now_ms;
        std::size_t cards = 0;
        // The exit_code check ends the rounds after the first round with a failed call.
        for (int r = 0; r < rounds && exit_code == 0; ++r) {
            start = Clock::now();
            // The baseline that both printed ratios divide by.
            auto listed = page.call("projects_list");
            list_ms.push_back(ms_since(start));

            // Before: the three listing commands, then each card asked for its videos.
            start = Clock::now();
            auto ws = page.call("projects_get_workspace");
            auto all = page.call("projects_list");
            auto recent = page.call("projects_get_recent");
            // Reset each round, so the printed card count is that of the last round.
            cards = 0;
            if (all) {
                for (const auto& p : *all) {
                    // Only projects whose statistics count at least one video get a card that asks
                    // for its videos.
                    if (p["statistics"]["videoCount"].get<int>() == 0) continue;
                    ++cards;
                    // fmt's doubled braces print single ones, so the body reads
                    // {"input":{"projectId":"<id>"}}.
                    if (!page.call("video_import_list", fmt::format(R"({{"input":{{"projectId":"{}"}}}})",
                                                                   p["id"].get<std::string>()))) {
                        exit_code = 1;
                        // The break leaves only the card loop: the round's time is still recorded,
                        // and the outer loop's exit_code check stops further rounds.
                        break;
                    }
                }
            }
            before_ms.push_back(ms_since(start));

            start = Clock::now();
            auto overview = page.call("projects_overview");
            now_ms.push_back(ms_since(start));
            // Any missing reply fails the run, and so does an overview whose projects array
            // differs in length from the list taken at the start of the round.
            if (!listed || !ws || !all || !recent || !overview) exit_code = 1;
            else if ((*overview)["projects"].size() != listed->size()) {
                std::fprintf(stderr, "the overview lists %zu projects, the list %zu\n", (*overview)["projects"].size(),
                             listed->size());
                exit_code = 1;
            }
        }
        // Stopped once the rounds are over, whether or not they succeeded.
        bridge.stop();
        if (exit_code == 0) {
            // Both ratios divide by this median, e.g. a screen load of 90 ms against one list of
            // 30 ms prints 3.00x.
            const double one_list = median(list_ms);
            fmt::print("one projects_list:                                     median {:8.1f} ms over {} rounds\n",
                       one_list, rounds);
            fmt::print("screen data before (3 listings + {} video_import_list): median {:8.1f} ms = {:.2f}x one list\n",
                       cards, median(before_ms), median(before_ms) / one_list);
            fmt::print("screen data now (one projects_overview):               median {:8.1f} ms = {:.2f}x one list\n",
                       median(now_ms), median(now_ms) / one_list);
            fmt::print("caches: warm (the tree was just written; nothing is dropped)\n");
        }
    }
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, and the failure does not change
    // the exit code.
    fs::remove_all(home, ec);
    if (ec) std::fprintf(stderr, "cleanup of %s failed: %s\n", home.c_str(), ec.message().c_str());
    return exit_code;
}
