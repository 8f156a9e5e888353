// vantora-desktop shorts from a terminal, end to end: the built program (linked beside the build
// with the stand-in speech tool and yt-dlp), real FFmpeg, a fresh home; then the same program
// serving its bridge shows the shorts the command made.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "integration/cli_support.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::cli::bright_pixels;
using testing::cli::Home;
using testing::cli::InstalledApp;
using testing::cli::run_cli;
using testing::cli::ServedApp;

// The workspace's one project, through the bridge.
Json only_project(ServedApp& served) {
    auto listed = served.call("projects_list");
    EXPECT_TRUE(listed.ok()) << listed.body.dump();
    EXPECT_EQ(listed.body.size(), 1u) << listed.body.dump();
    return listed.body.empty() ? Json::object() : listed.body[0];
}

// Checks every short the command printed: a whole 1080x1920 video with sound in `out`, bright
// (burned) caption pixels while a caption shows and none before the first one, and the same
// entries the bridge's shorts_list gives for that video.
void expect_shorts(const Json& printed, const fs::path& out, std::size_t count, ServedApp& served,
                   const std::string& project_id) {
    ASSERT_TRUE(printed.is_array()) << printed.dump();
    ASSERT_EQ(printed.size(), count) << printed.dump();
    std::set<std::string> names;
    for (const auto& s : printed) {
        const fs::path file = out / s["fileName"].get<std::string>();
        names.insert(file.filename().string());
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const auto facts = testing::processing::probe_facts(file);
        EXPECT_EQ(facts.width, 1080) << file;
        EXPECT_EQ(facts.height, 1920) << file;
        EXPECT_EQ(facts.video_codec, "h264");
        EXPECT_EQ(facts.audio_codec, "aac");
        EXPECT_NEAR(facts.duration, s["durationSec"].get<double>(), 0.5) << file;
        // The copy is the project's short, byte for byte.
        EXPECT_EQ(testing::read_file(file), testing::read_file(s["absolutePath"].get<std::string>()));

        const auto& captions = s["captions"];
        ASSERT_FALSE(captions.empty()) << s.dump();
        const double first_start = captions[0]["startSec"].get<double>();
        const double shown = (first_start + captions[0]["endSec"].get<double>()) / 2;
        ASSERT_GT(first_start, 0.6) << "no quiet moment before the first caption";
        EXPECT_GT(bright_pixels(file, shown), 300u) << file << " at " << shown << " s: no caption burned in";
        EXPECT_LT(bright_pixels(file, 0.2), 20u) << file << " is bright where nothing is said";
    }
    // Only the shorts: nothing else (no partial copies) in the folder.
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(out)) present.insert(entry.path().filename().string());
    EXPECT_EQ(present, names);

    auto listed = served.call("shorts_list", Json{{"projectId", project_id}, {"videoId", printed[0]["videoId"]}});
    ASSERT_TRUE(listed.ok()) << listed.body.dump();
    EXPECT_EQ(listed.body["entries"], printed);
}

class CliShorts : public ::testing::Test {
protected:
    InstalledApp app_;
    Home home_;
};

TEST_F(CliShorts, AVideoFileBecomesShortsInTheOutputFolderAndTheApp) {
    testing::cli::make_talk(home_ / "talk.mp4", 65);
    const auto run = run_cli(app_, home_, {"shorts", "talk.mp4", "--out", "out/", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto printed = json::parse_strict(run.out);
    ASSERT_TRUE(printed.has_value()) << "standard output is not only JSON:\n" << run.out;

    ServedApp served(app_, home_);
    ASSERT_TRUE(served.up());
    const Json project = only_project(served);
    // Named as the window's Home names a project made for this file.
    EXPECT_EQ(project["name"], "talk");
    EXPECT_EQ(project["statistics"]["videoCount"], 1);
    expect_shorts(*printed, home_ / "out", 2, served, project["id"]);
    // The import was a hashing copy, as an import into a project is.
    auto videos = served.call("video_import_list", Json{{"projectId", project["id"]}});
    ASSERT_TRUE(videos.ok());
    EXPECT_EQ(videos.body[0]["fileHash"].get<std::string>().size(), 64u);

    // `projects` shows the same workspace.
    const auto listed = run_cli(app_, home_, {"projects", "--json"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    auto summaries = json::parse_strict(listed.out);
    ASSERT_TRUE(summaries.has_value()) << listed.out;
    ASSERT_EQ(summaries->size(), 1u);
    EXPECT_EQ((*summaries)[0]["id"], project["id"]);
    const auto table = run_cli(app_, home_, {"projects"});
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_NE(table.out.find("NAME"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("talk       1       2"), std::string::npos) << table.out;
}

TEST_F(CliShorts, AYouTubeAddressIsDownloadedThenMadeIntoShorts) {
    testing::cli::make_talk(home_ / "downloaded.mp4", 12);
    app_.youtube({{"source", (home_ / "downloaded.mp4").string()}, {"title", "A talk: part 1"}});
    const auto run = run_cli(app_, home_, {"shorts", "https://youtu.be/dQw4w9WgXcQ", "--out", "out", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto printed = json::parse_strict(run.out);
    ASSERT_TRUE(printed.has_value()) << run.out;

    ServedApp served(app_, home_);
    ASSERT_TRUE(served.up());
    const Json project = only_project(served);
    EXPECT_EQ(project["name"], "YouTube dQw4w9WgXcQ");
    expect_shorts(*printed, home_ / "out", 1, served, project["id"]);
    auto videos = served.call("video_import_list", Json{{"projectId", project["id"]}});
    ASSERT_TRUE(videos.ok());
    ASSERT_EQ(videos.body.size(), 1u);
    // The downloaded file, named after its title, imported like the window imports it.
    EXPECT_EQ(videos.body[0]["originalFileName"], "A talk- part 1.mp4");
}

TEST_F(CliShorts, ANamedProjectIsMadeOnceAndTheSameVideoIsNotImportedTwice) {
    testing::cli::make_talk(home_ / "talk.mp4", 12);
    for (int round = 0; round < 2; ++round) {
        const auto run = run_cli(app_, home_, {"shorts", "talk.mp4", "--project", "My talks", "--out", "out",
                                               "--no-captions", "--length", "30"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find("(project \"My talks\")"), std::string::npos) << run.out;
    }
    ServedApp served(app_, home_);
    ASSERT_TRUE(served.up());
    const Json project = only_project(served);
    EXPECT_EQ(project["name"], "My talks");
    EXPECT_EQ(project["statistics"]["videoCount"], 1);
    // The second run's copy did not replace the first one's.
    EXPECT_TRUE(fs::is_regular_file(home_ / "out" / "short_001_30s.mp4"));
    EXPECT_TRUE(fs::is_regular_file(home_ / "out" / "short_001_30s-2.mp4"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "out"), fs::directory_iterator()), 2);
}

TEST_F(CliShorts, TwoCommandsIntoOneNewProjectAtOnceLoseNothing) {
    // Two different videos (their lengths differ), into a project neither finds at the start.
    testing::cli::make_talk(home_ / "a.mp4", 12);
    testing::cli::make_talk(home_ / "b.mp4", 13);
    auto run = [&](const char* video, const char* out) {
        return std::async(std::launch::async, [&, video, out] {
            return run_cli(app_, home_, {"shorts", video, "--project", "Duo", "--no-captions", "--out", out});
        });
    };
    auto first = run("a.mp4", "out-a");
    auto second = run("b.mp4", "out-b");
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;

    ServedApp served(app_, home_);
    ASSERT_TRUE(served.up());
    const Json project = only_project(served);
    EXPECT_EQ(project["name"], "Duo");
    auto videos = served.call("video_import_list", Json{{"projectId", project["id"]}});
    ASSERT_TRUE(videos.ok());
    EXPECT_EQ(videos.body.size(), 2u) << videos.body.dump();
    auto shorts = served.call("shorts_list", Json{{"projectId", project["id"]}, {"videoId", nullptr}});
    ASSERT_TRUE(shorts.ok()) << shorts.body.dump();
    std::set<std::string> of_videos;
    for (const auto& s : shorts.body["entries"]) of_videos.insert(s["videoId"].get<std::string>());
    EXPECT_EQ(of_videos.size(), 2u) << shorts.body.dump();
}

TEST_F(CliShorts, BadInputIsRefusedBeforeAnyWork) {
    testing::write_file(home_ / "notes.txt", "not a video");
    testing::write_file(home_ / "empty.mp4", "");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {{"shorts", "missing.mp4"}, 1, "The selected file does not exist.\n"},
        {{"shorts", "notes.txt"}, 1, "Unsupported format \".txt\". Allowed: MP4, MOV, AVI, MKV, WEBM.\n"},
        {{"shorts", "empty.mp4"}, 1, "The file is empty.\n"},
        {{"shorts", "https://youtu.be/tooshort"}, 1, "Enter a valid YouTube video URL.\n"},
        {{"shorts", "https://example.com/watch?v=x"}, 1, "Enter a valid YouTube video URL.\n"},
        {{"shorts", "notes.txt", "--project", "a/b"}, 1, "Unsupported format"},
        {{"clips", "https://youtu.be/dQw4w9WgXcQ"}, 1, "Give a video file: clips are found in files only.\n"},
        {{"shorts", "missing.mp4", "--style", "comic"}, 2, "Unknown caption style \"comic\"."},
        {{"shorts", "missing.mp4", "--language", "klingon"}, 2, "Unknown caption language \"klingon\"."},
        {{"shorts", "missing.mp4", "--length", "20"}, 2, "--length"},
        {{"shorts"}, 2, "input is required"},
    };
    for (const auto& c : cases) {
        const auto run = run_cli(app_, home_, c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args[1];
    }
    testing::cli::make_talk(home_ / "talk.mp4", 12);
    const auto bad_name = run_cli(app_, home_, {"shorts", "talk.mp4", "--project", "a/b"});
    EXPECT_EQ(bad_name.exit_code, 1);
    EXPECT_EQ(bad_name.err, "Project name contains invalid characters.\n");
    // Nothing was started: no workspace, no project.
    EXPECT_FALSE(fs::exists(home_.workspace())) << "work started for bad input";

    const auto help = run_cli(app_, home_, {"shorts", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--language"), std::string::npos);
}

TEST_F(CliShorts, WithoutASpeechModelCaptionsAreRefusedBeforeAnyWork) {
    fs::remove(app_.dir() / "models" / "ggml-base.bin");
    testing::cli::make_talk(home_ / "talk.mp4", 12);
    const auto run = run_cli(app_, home_, {"shorts", "talk.mp4"});
    // The development tree's models folder may hold a real model; then there is nothing to refuse.
    if (run.exit_code == 0) GTEST_SKIP() << "a speech model was found elsewhere";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Whisper model not found. Run scripts\\install-whisper.bat.\n");
    EXPECT_FALSE(fs::exists(home_.workspace()));
}

}  // namespace
}  // namespace vantora
