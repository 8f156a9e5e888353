// vantora-desktop clips from a terminal, end to end: a 2-minute video is imported, prepared,
// analysed, and its suggested 30, 45 and 60-second clips are exported, listed with their reasons
// and scores, and copied to the output folder.
#include <gtest/gtest.h>

#include <regex>

#include "integration/cli_support.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::cli::Home;
using testing::cli::InstalledApp;
using testing::cli::run_cli;

class CliClips : public ::testing::Test {
protected:
    void SetUp() override { testing::cli::make_talk(home_ / "long talk.mp4", 120, true); }
    InstalledApp app_;
    Home home_;
};

TEST_F(CliClips, ATwoMinuteVideoGivesThreeClipsWithReasonsAndScores) {
    const auto run = run_cli(app_, home_, {"clips", "long talk.mp4", "--out", "clips"});
    ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("3 clips in " + (home_ / "clips").string() + " (project \"long talk\"):\n"),
              std::string::npos)
        << run.out;
    for (const int seconds : {30, 45, 60}) {
        // "  30s  0:10-0:40  score 61.2  <reason>" then the file's name on the next line.
        const std::regex line("\n  " + std::to_string(seconds) +
                              R"(s  [0-9]+:[0-9]{2}-[0-9]+:[0-9]{2}  score [0-9]+\.[0-9]  [^\n]+\n        ([^\n]+\.mp4)\n)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, line)) << seconds << " s clip missing in\n" << run.out;
        const fs::path file = home_ / "clips" / m[1].str();
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const auto facts = testing::processing::probe_facts(file);
        EXPECT_EQ(facts.video_codec, "h264");
        EXPECT_NEAR(facts.duration, seconds, 1.0) << file;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "clips"), fs::directory_iterator()), 3);

    // The same records the project's exports.json holds, as JSON on request (a second run reuses
    // the imported video and finds the same clips again).
    const auto again = run_cli(app_, home_, {"clips", "long talk.mp4", "--project", "long talk", "--out", "clips2", "--json"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    auto printed = json::parse_strict(again.out);
    ASSERT_TRUE(printed.has_value()) << again.out;
    ASSERT_EQ(printed->size(), 3u);
    std::vector<std::uint32_t> targets;
    for (const auto& clip : *printed) {
        targets.push_back(clip["targetDurationSec"].get<std::uint32_t>());
        EXPECT_TRUE(fs::is_regular_file(home_ / "clips2" / clip["fileName"].get<std::string>())) << clip.dump();
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::uint32_t>{30, 45, 60}));
    const auto stored = json::parse_strict(
        testing::read_file(home_.workspace() / "long talk" / "AI" / "exports.json"));
    ASSERT_TRUE(stored.has_value());
    for (const auto& clip : *printed) {
        const bool recorded = std::any_of((*stored)["entries"].begin(), (*stored)["entries"].end(),
                                          [&](const Json& e) { return e == clip; });
        EXPECT_TRUE(recorded) << clip.dump();
    }
}

}  // namespace
}  // namespace vantora
