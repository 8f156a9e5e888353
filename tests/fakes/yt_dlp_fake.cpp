// Stand-in for yt-dlp (2023.03.x) where the video site cannot be reached. It speaks the real
// tool's interface for the options Vantora uses: unknown options and a missing URL end with the
// option parser's usage text on standard error and exit code 2; "--print title" writes only the
// title line on standard output; a download writes "[download] Destination: …" and
// "[download]  42.0% of …" lines, then "[Merger] Merging formats into …" when a video and an audio
// stream were fetched, all on standard output (where the real tool prints them unless --quiet);
// warnings and "ERROR: …" lines go to standard error and a failure exits 1. The output template
// (-o) is honoured for %(id)s, %(ext)s and %(title)s, the streams land as "<name>.f137.mp4" and
// "<name>.f140.m4a" and are deleted after the merge, as the real tool does.
//
// What happens is decided by the test, in "<this program's path>.scenario.json":
//   {"title": "AC/DC: Live?",           // what --print title shows (default "Fake Video")
//    "title_exit": 1, "title_stderr": "ERROR: …",   // a failing title query
//    "id": "dQw4w9WgXcQ",               // default: the 11 characters after "v=" or the last path part
//    "source": "/abs/video.mp4",        // copied as the downloaded file (default: a few bytes)
//    "streams": 2,                      // 1: one file, no merge; 2 (default): video + audio, merged
//    "percents": [0, 42, 100],          // progress lines per stream (default 0, 25, 50, 75, 100)
//    "progress_stream": "stdout",       // or "stderr"
//    "errors": ["ERROR: a", "ERROR: b"],// after the progress lines: these on stderr, no file, exit
//    "exit": 1,                         // exit code with "errors" (default 1)
//    "write": false,                    // report success but leave no file (as if written elsewhere)
//    "delay_ms": 50,                    // pause after each progress line
//    "stall_ms": 600000,                // after the first progress line of each stream: a few bytes
//                                       // in "<name>.part" (where the real tool downloads to), then
//                                       // nothing at all for this long
//    "calls": "/abs/calls.jsonl"}       // each run's arguments appended as a JSON array
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kUsage = "Usage: yt-dlp [OPTIONS] URL [URL...]\n\n";

int option_error(const std::string& text) {
    std::cerr << kUsage << "yt-dlp: error: " << text << "\n";
    return 2;
}

Json read_scenario(const std::string& self) {
    std::ifstream in(self + ".scenario.json");
    if (!in) return Json::object();
    Json j = Json::parse(in, nullptr, false);
    return j.is_object() ? j : Json::object();
}

std::string video_id_of(const std::string& url) {
    const auto v = url.find("v=");
    if (v != std::string::npos) return url.substr(v + 2, 11);
    auto tail = url.substr(url.find_last_of('/') + 1);
    return tail.substr(0, tail.find_first_of("?#"));
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string fill_template(const std::string& tmpl, const std::string& id, const std::string& title, const std::string& ext) {
    return replace_all(replace_all(replace_all(tmpl, "%(id)s", id), "%(title)s", title), "%(ext)s", ext);
}

bool write_file(const fs::path& path, const std::string& source, const std::string& filler) {
    std::error_code ec;
    if (!source.empty()) {
        fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << filler;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::set<std::string> flags = {"--no-playlist", "--newline", "--progress", "--simulate", "--quiet", "-q"};
    const std::set<std::string> valued = {"--ffmpeg-location", "--extractor-args", "--print", "-O", "--concurrent-fragments",
                                          "-N", "-f", "--format", "--merge-output-format", "-o", "--output"};
    std::map<std::string, std::string> options;
    std::vector<std::string> urls;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (flags.count(a)) {
            options[a] = "1";
        } else if (valued.count(a)) {
            if (i + 1 >= args.size()) return option_error(a + " option requires 1 argument");
            options[a] = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return option_error("no such option: " + a);
        } else {
            urls.push_back(a);
        }
    }

    const Json scenario = read_scenario(self);
    if (scenario.contains("calls")) {
        std::ofstream calls(scenario["calls"].get<std::string>(), std::ios::app);
        calls << Json(args).dump() << "\n";
    }
    if (urls.empty()) {
        std::cerr << kUsage << "yt-dlp: error: You must provide at least one URL.\nType yt-dlp --help to see a list of all options.\n";
        return 2;
    }
    if (options.count("--ffmpeg-location") && !fs::exists(options["--ffmpeg-location"])) {
        std::cerr << "WARNING: ffmpeg-location " << options["--ffmpeg-location"] << " does not exist! Continuing without ffmpeg.\n";
    }

    const std::string url = urls.front();
    const std::string id = scenario.value("id", video_id_of(url));
    const std::string title = scenario.value("title", std::string("Fake Video"));

    const auto print = options.find("--print") != options.end() ? options["--print"] : options["-O"];
    if (!print.empty()) {
        const int code = scenario.value("title_exit", 0);
        if (code != 0) {
            std::cerr << scenario.value("title_stderr", std::string());
            return code;
        }
        if (print == "title") std::cout << title << "\n";
        else if (print == "id") std::cout << id << "\n";
        else std::cout << "NA\n";
        return 0;
    }

    const bool to_stderr = scenario.value("progress_stream", std::string("stdout")) == "stderr";
    std::ostream& progress = to_stderr ? std::cerr : std::cout;
    const int delay_ms = scenario.value("delay_ms", 0);
    const int stall_ms = scenario.value("stall_ms", 0);
    const std::vector<double> percents = scenario.value("percents", std::vector<double>{0, 25, 50, 75, 100});
    const int streams = scenario.value("streams", 2);
    const std::string source = scenario.value("source", std::string());
    const bool write_output = scenario.value("write", true);
    const std::string ext = options.count("--merge-output-format") ? options["--merge-output-format"] : "mp4";
    const std::string tmpl = options.count("-o") ? options["-o"] : (options.count("--output") ? options["--output"] : "%(title)s [%(id)s].%(ext)s");

    std::cout << "[youtube] Extracting URL: " << url << "\n"
              << "[youtube] " << id << ": Downloading webpage\n"
              << "[youtube] " << id << ": Downloading android player API JSON\n"
              << "[info] " << id << ": Downloading 1 format(s): " << (streams == 2 ? "137+140" : "22") << std::endl;

    const std::vector<std::string> parts = streams == 2 ? std::vector<std::string>{"f137.mp4", "f140.m4a"} : std::vector<std::string>{ext};
    std::vector<fs::path> written;
    for (const auto& part : parts) {
        const fs::path path = fill_template(tmpl, id, title, part);
        progress << "[download] Destination: " << path.string() << "\n";
        for (double p : percents) {
            char line[160];
            if (p >= 100) {
                std::snprintf(line, sizeof line, "[download] 100%% of   10.00MiB in 00:00:01 at    9.57MiB/s");
            } else {
                std::snprintf(line, sizeof line, "[download] %5.1f%% of   10.00MiB at    2.00MiB/s ETA 00:03", p);
            }
            progress << line << std::endl;
            if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            if (stall_ms > 0 && p == percents.front()) {
                std::ofstream(path.string() + ".part", std::ios::binary) << "partial " << part;
                std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
                fs::remove(path.string() + ".part");
            }
        }
        if (scenario.contains("errors")) {
            for (const auto& e : scenario["errors"]) std::cerr << e.get<std::string>() << "\n";
            return scenario.value("exit", 1);
        }
        if (write_output && !write_file(path, streams == 2 ? std::string() : source, "fake " + part)) {
            std::cerr << "ERROR: unable to open for writing: " << path.string() << "\n";
            return 1;
        }
        written.push_back(path);
    }
    if (streams == 2) {
        const fs::path merged = fill_template(tmpl, id, title, ext);
        progress << "[Merger] Merging formats into \"" << merged.string() << "\"" << std::endl;
        if (write_output && !write_file(merged, source, "fake merged video")) {
            std::cerr << "ERROR: Postprocessing: Conversion failed!\n";
            return 1;
        }
        for (const auto& path : written) {
            std::cout << "Deleting original file " << path.string() << " (pass -k to keep)\n";
            fs::remove(path);
        }
    }
    return 0;
}
