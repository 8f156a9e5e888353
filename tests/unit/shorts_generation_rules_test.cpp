/*
 * Covers the rules behind a shorts generation job. These include cutting a video into fixed
 * windows, scoring each window, and clipping caption lines into a window. They also include
 * deciding how many windows a transcription chunk has made ready, turning progress into percents
 * and status text, and ordering finished shorts. The rest build event payloads and choose file and
 * folder names that stay clear of other videos' files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/shorts/shorts_generation_rules.hpp"
#include "services/transcription/whisper_output.hpp"

namespace vantora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lists an object's keys in iteration order, which the payload tests use to pin field order.
std::vector<std::string> keys_of(const json::Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// Configured lengths below 10 are raised to 10, and longer ones are kept.
TEST(ShortsGenerationWindows, EffectiveLengthIsRaisedToTen) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 10}, {1, 10}, {5, 10}, {10, 10},
                                                             {11, 11}, {30, 30}, {60, 60}};
    for (const auto& [configured, effective] : cases) EXPECT_EQ(effective_clip_length(configured), effective) << configured;
}

TEST(ShortsGenerationWindows, CountBoundsAndEnds) {
    struct Case {
        std::string name;
        double duration;
        std::uint32_t clip;
        std::uint32_t max_clips;
        std::vector<ShortWindow> windows;  // empty: only `count` and the last window are checked
        std::size_t count;
        ShortWindow last;
    };
    // Windows are {index, start, end}, with ends on whole multiples of the effective length. A
    // trailing part shorter than a window is dropped unless it is the only window, in which case
    // it runs to the video's end. The count is capped at max_clips when that is non-zero, and at
    // 100 in every case. Zero, negative or NaN lengths give one empty window, while infinity
    // behaves like a very long video.
    const std::vector<Case> cases = {
        {"95 s in 30 s windows, no bound", 95, 30, 0, {{0, 0, 30}, {1, 30, 60}, {2, 60, 90}}, 3, {2, 60, 90}},
        {"bound above the count changes nothing", 95, 30, 12, {{0, 0, 30}, {1, 30, 60}, {2, 60, 90}}, 3, {2, 60, 90}},
        {"bound of 2", 95, 30, 2, {{0, 0, 30}, {1, 30, 60}}, 2, {1, 30, 60}},
        {"shorter than one window", 20, 30, 0, {{0, 0, 20}}, 1, {0, 0, 20}},
        {"exactly one window", 30, 30, 0, {{0, 0, 30}}, 1, {0, 0, 30}},
        {"just under two windows", 59.9, 30, 0, {{0, 0, 30}}, 1, {0, 0, 30}},
        {"clip 5 is cut as 10", 20, 5, 0, {{0, 0, 10}, {1, 10, 20}}, 2, {1, 10, 20}},
        {"clip 10 stays 10", 25, 10, 0, {{0, 0, 10}, {1, 10, 20}}, 2, {1, 10, 20}},
        {"under 10 s with clip 5: one window to the end", 7.5, 5, 0, {{0, 0, 7.5}}, 1, {0, 0, 7.5}},
        {"one hour, bound 12", 3600, 30, 12, {}, 12, {11, 330, 360}},
        {"one hour, no bound: at most 100", 3600, 30, 0, {}, 100, {99, 2970, 3000}},
        {"bound 500 is still 100", 3600, 30, 500, {}, 100, {99, 2970, 3000}},
        {"zero length", 0, 30, 0, {{0, 0, 0}}, 1, {0, 0, 0}},
        {"negative length", -4, 30, 0, {{0, 0, 0}}, 1, {0, 0, 0}},
        {"unreadable length", kNaN, 30, 0, {{0, 0, 0}}, 1, {0, 0, 0}},
        {"endless length", kInf, 30, 0, {}, 100, {99, 2970, 3000}},
    };
    for (const auto& c : cases) {
        const auto windows = plan_short_windows(c.duration, c.clip, c.max_clips);
        ASSERT_EQ(windows.size(), c.count) << c.name;
        if (!c.windows.empty()) {
            EXPECT_EQ(windows, c.windows) << c.name;
        }
        EXPECT_EQ(windows.back(), c.last) << c.name;
        for (std::size_t k = 0; k < windows.size(); ++k) EXPECT_EQ(windows[k].index, k) << c.name;
    }
}

TEST(ShortsGenerationHotScore, FormulaAndClamp) {
    struct Case {
        std::string name;
        std::uint32_t index;
        std::uint32_t count;
        double start;
        double duration;
        double score;
    };
    // Worked first case: 0.55 × (1 − 0.15) + 0.15 + 0 + 0.25 = 0.8675, which gives 86.75. The
    // fourth case shows the 0.15 early bonus gone at index 3. With zero duration the clip counts
    // as at the end, and the result, 40, is just the bonus plus 0.25.
    const double third = 100 * (0.55 * (1 - (0.15 + 30.0 / 95)) + 0.15 + 0.1 * std::sin(2 * std::numbers::pi / 3) + 0.25);
    const Case cases[] = {
        {"first of three", 0, 3, 0, 95, 86.75},
        {"second of three", 1, 3, 30, 95, third},
        {"third of three", 2, 3, 60, 95, 60.6734},
        {"fourth clip loses the early bonus", 3, 4, 30, 120, 100 * (0.55 * (1 - 0.4) + 0 + 0.1 * 1.0 + 0.25)},
        {"late clip, no wave, clamped up to 35", 4, 4, 119, 120, 35},
        {"one clip", 0, 1, 0, 20, 86.75},
        {"count 0 treated as 1", 0, 0, 0, 20, 86.75},
        {"zero duration counts as the end", 0, 1, 0, 0, 40},
        {"NaN duration counts as the end", 5, 10, 50, kNaN, 35},
    };
    for (const auto& c : cases) EXPECT_NEAR(short_hot_score(c.index, c.count, c.start, c.duration), c.score, 0.01) << c.name;
    EXPECT_NEAR(short_hot_score(1, 3, 30, 95), 78.04, 0.005);
    EXPECT_NEAR(short_hot_score(2, 3, 60, 95), 60.67, 0.005);
    // Nothing reaches above 98 (the highest unclamped value is 0.55·0.85 + 0.15 + 0.1 + 0.25 = 96.75).
    for (std::uint32_t i = 0; i < 100; ++i) {
        const double s = short_hot_score(i, 100, i * 30.0, 3000);
        EXPECT_GE(s, 35);
        EXPECT_LE(s, 98);
    }
}

TEST(ShortsGenerationCaptions, WindowSelectionAndShift) {
    const std::vector<CaptionLine> lines = {
        {1.0, 2.0, "before"},
        {28.0, 31.0, "across start"},
        {30.0, 30.5, "at start"},
        {45.0, 46.0, "inside"},
        {59.5, 61.0, "across end"},
        {60.0, 61.0, "at end"},
        {29.0, 30.0, "ends at start"},
    };
    // A line is kept when it overlaps [30, 60) with positive length. It is clipped to the window
    // and shifted so the window starts at 0. Lines that only touch the start or begin at the end
    // are dropped.
    const auto selected = window_caption_lines(lines, 30, 60);
    const std::vector<CaptionLine> expected = {
        {0.0, 1.0, "across start"},
        {0.0, 0.5, "at start"},
        {15.0, 16.0, "inside"},
        {29.5, 30.0, "across end"},
    };
    EXPECT_EQ(selected, expected);
    EXPECT_TRUE(window_caption_lines({}, 0, 30).empty());
    // The last, shorter window is cut at its own end.
    EXPECT_EQ(window_caption_lines({{88.0, 97.0, "tail"}}, 60, 90), (std::vector<CaptionLine>{{28.0, 30.0, "tail"}}));
}

TEST(ShortsGenerationNames, StemUsesTheConfiguredLength) {
    const std::tuple<std::uint32_t, std::uint32_t, std::string> cases[] = {
        {1, 30, "short_001_30s"}, {7, 30, "short_007_30s"}, {12, 45, "short_012_45s"},
        {100, 60, "short_100_60s"}, {2, 5, "short_002_5s"},   {1, 0, "short_001_0s"},
    };
    for (const auto& [n, d, stem] : cases) EXPECT_EQ(short_file_stem(n, d), stem);
}

TEST(ShortsGenerationTranscription, ChunkLengthAndReadyWindows) {
    // The chunk is three clip lengths, but at least 90 s: 31 gives 93, and anything up to 30 gives
    // 90.
    EXPECT_EQ(transcription_chunk_length(10), 90);
    EXPECT_EQ(transcription_chunk_length(30), 90);
    EXPECT_EQ(transcription_chunk_length(31), 93);
    EXPECT_EQ(transcription_chunk_length(45), 135);

    const auto windows = plan_short_windows(95, 30, 0);  // ends 30, 60, 90
    struct Case {
        std::size_t queued;
        double heard_until;
        std::size_t ready;
    };
    // The ready count is the number of windows whose end the heard time has reached, or nearly
    // reached: 29.995 counts for the 30 s end, 29.98 does not. It never drops below the count
    // already queued.
    const Case cases[] = {
        {0, 0, 0},     {0, 29.98, 0}, {0, 29.995, 1}, {0, 30, 1}, {0, 59, 1},
        {1, 59, 1},    {0, 90, 3},    {1, 90, 3},    {3, 180, 3}, {2, 10, 2},  // never goes back
    };
    for (const auto& c : cases) EXPECT_EQ(windows_ready(windows, c.queued, c.heard_until), c.ready) << c.heard_until;
    // The first 90 s chunk of a 95 s video makes all three windows ready.
    EXPECT_EQ(windows_ready(windows, 0, transcription_chunk_length(30)), 3u);
}

TEST(ShortsGenerationProgress, PercentFormula) {
    struct Case {
        double completed;
        std::uint32_t total;
        double heard;
        double percent;
    };
    // The expectations fit 4 + 47 × heard + 47 × completed / total. For example, 1.5 of 3 with
    // speech fully heard gives 4 + 47 + 23.5 = 74.5, and a zero total counts as no renders done.
    const Case cases[] = {
        {0, 3, 0, 4},          {0, 3, 1, 51},         {3, 3, 1, 98},  {1, 3, 1, 66.6667},
        {2, 4, 0.5, 51},       {1, 1, 1, 98},         {0, 0, 0.5, 27.5},
        // Renders under way count with their share: one done, one half-way, of 3.
        {1.5, 3, 1, 74.5},     {0.25, 1, 1, 62.75},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(generation_percent(c.completed, c.total, c.heard), c.percent, 1e-3)
            << c.completed << "/" << c.total << " heard " << c.heard;
    }
}

TEST(ShortsGenerationProgress, Messages) {
    EXPECT_EQ(preparing_message(3), "Rendering 3 shorts…");
    EXPECT_EQ(detecting_language_message(), "Detecting spoken language…");
    // The listened fraction shows as a whole percent rounded to nearest: 0.424 gives 42, 0.426
    // gives 43.
    EXPECT_EQ(listening_message(0), "Listening to speech… 0% (shorts appear as they finish)");
    EXPECT_EQ(listening_message(0.424), "Listening to speech… 42% (shorts appear as they finish)");
    EXPECT_EQ(listening_message(0.426), "Listening to speech… 43% (shorts appear as they finish)");
    EXPECT_EQ(listening_message(1), "Listening to speech… 100% (shorts appear as they finish)");
    EXPECT_EQ(short_ready_message(2, 3, false), "Short 2/3 ready…");
    EXPECT_EQ(short_ready_message(1, 3, true), "Short 1/3 ready… (no speech detected)");
    EXPECT_EQ(shorts_ready_message(), "Shorts ready!");
    // The chunk start is printed in whole seconds, rounded (92.7 becomes 93), and the line ends
    // with a newline.
    EXPECT_EQ(chunk_failed_line(90, "Whisper model not found. Run scripts\\install-whisper.bat."),
              "[shorts] chunk at 90s failed: Whisper model not found. Run scripts\\install-whisper.bat.\n");
    EXPECT_EQ(chunk_failed_line(0, "x"), "[shorts] chunk at 0s failed: x\n");
    EXPECT_EQ(chunk_failed_line(92.7, "x"), "[shorts] chunk at 93s failed: x\n");
}

TEST(ShortsGenerationProgress, StatusSaysWhichShortsRenderAndHowFar) {
    struct Case {
        std::vector<RenderInFlight> renders;
        std::uint32_t total;
        std::optional<double> listening;
        std::string message;
    };
    // Renders are listed by clip number whatever their input order, each percent paired with its
    // own clip (0.124 gives 12) and capped at 100. A listening fraction is appended after a dot.
    // With no renders the listening message is used, and with neither the result is an empty
    // string.
    const Case cases[] = {
        {{{2, 0.4}}, 5, std::nullopt, "Rendering short 2 of 5… 40%"},
        {{{3, 0.124}, {2, 0.4}}, 5, std::nullopt, "Rendering shorts 2 and 3 of 5… 40% and 12%"},
        {{{1, 0}, {2, 1}, {3, 0.5}}, 3, std::nullopt, "Rendering shorts 1, 2 and 3 of 3… 0%, 100% and 50%"},
        {{{1, 1.7}}, 1, std::nullopt, "Rendering short 1 of 1… 100%"},
        {{{1, 0.5}}, 4, 0.6, "Rendering short 1 of 4… 50% · listening to speech 60%"},
        {{}, 4, 0.6, "Listening to speech… 60% (shorts appear as they finish)"},
        {{}, 4, std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(generation_status_message(c.renders, c.total, c.listening), c.message);
}

GeneratedShort made(std::uint32_t index, double score) {
    GeneratedShort s;
    s.id = "s" + std::to_string(index);
    s.clipIndex = index;
    s.hotScore = score;
    return s;
}

TEST(ShortsGenerationOrder, ByScoreThenClipIndex) {
    // Completion order differs from clip order; equal scores keep clip order.
    std::vector<GeneratedShort> shorts = {made(2, 60.67), made(0, 86.75), made(3, 60.67), made(1, 78.04)};
    sort_finished_shorts(shorts);
    std::vector<std::string> ids;
    for (const auto& s : shorts) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"s0", "s1", "s2", "s3"}));

    std::vector<GeneratedShort> reversed = {made(4, 35), made(3, 40), made(1, 35), made(0, 35)};
    sort_finished_shorts(reversed);
    ids.clear();
    for (const auto& s : reversed) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"s3", "s0", "s1", "s4"}));
}

TEST(ShortsGenerationEvents, PayloadKeysInOrder) {
    const ShortsJobIds ids{"job-1", "proj-1", "vid-1"};
    // Every payload starts with the job, project and video ids, then its own fields in fixed
    // order. The render payload prints 40 as 40.0, so its percent is written as a floating value.
    const auto progress = shorts_progress_payload(ids, "rendering", 66.5, "Short 1/3 ready…", 1, 3);
    EXPECT_EQ(keys_of(progress), (std::vector<std::string>{"jobId", "projectId", "videoId", "phase", "progressPercent",
                                                           "message", "currentClip", "totalClips"}));
    EXPECT_EQ(json::write_compact(progress),
              R"({"jobId":"job-1","projectId":"proj-1","videoId":"vid-1","phase":"rendering","progressPercent":66.5,)"
              R"("message":"Short 1/3 ready…","currentClip":1,"totalClips":3})");

    EXPECT_EQ(json::write_compact(short_render_progress_payload(ids, 2, 3, "rendering", 40)),
              R"({"jobId":"job-1","projectId":"proj-1","videoId":"vid-1","clipIndex":2,"totalClips":3,)"
              R"("phase":"rendering","progressPercent":40.0})");

    GeneratedShort s = made(0, 86.75);
    const auto ready = short_ready_payload(ids, s, 1, 3);
    EXPECT_EQ(keys_of(ready),
              (std::vector<std::string>{"jobId", "projectId", "videoId", "short", "completed", "totalClips"}));
    EXPECT_EQ(ready["short"], to_json(s));
    EXPECT_EQ(ready["completed"], 1);

    // The shorts keep the given order, and an empty list still yields a JSON array.
    const auto complete = shorts_complete_payload(ids, {s, made(1, 78)});
    EXPECT_EQ(keys_of(complete), (std::vector<std::string>{"jobId", "projectId", "videoId", "shorts"}));
    ASSERT_EQ(complete["shorts"].size(), 2u);
    EXPECT_EQ(complete["shorts"][1]["id"], "s1");
    EXPECT_TRUE(shorts_complete_payload(ids, {})["shorts"].is_array());

    const auto error = shorts_error_payload(ids, "Pick a background image first.");
    EXPECT_EQ(json::write_compact(error),
              R"({"jobId":"job-1","projectId":"proj-1","videoId":"vid-1","message":"Pick a background image first."})");
}

TEST(ShortsGenerationNames, AnotherVideosFilesAreNeverReused) {
    GeneratedShort mine;
    mine.videoId = "video-a";
    mine.fileName = "short_002_30s.mp4";
    mine.baseAbsolutePath = "/p/Export/short_002_30s_base.mp4";
    GeneratedShort theirs;
    theirs.videoId = "9f1c-77ab-42de";
    theirs.fileName = "short_001_30s.mp4";
    theirs.baseAbsolutePath = "/p/Export/short_003_30s_base.mp4";
    // Files of other videos count as taken: their playable name and the file name alone of their
    // base path. The given video's own files are left out.
    const auto taken = short_files_of_other_videos({mine, theirs}, "video-a");
    EXPECT_EQ(taken, (std::set<std::string>{"short_001_30s.mp4", "short_003_30s_base.mp4"}));

    struct Case {
        const char* stem;
        const char* video_id;
        const char* expected;
    };
    // A taken stem gets an underscore and the first eight letters and digits of the video id, with
    // dashes skipped. An id with none of them gets a number starting at 2 instead.
    const Case cases[] = {
        {"short_001_30s", "3f2a9c1b-0000-4000-8000-000000000000", "short_001_30s_3f2a9c1b"},  // playable taken
        {"short_003_30s", "ab-cd-ef-12-34", "short_003_30s_abcdef12"},                          // base taken
        {"short_002_30s", "3f2a9c1b-0000", "short_002_30s"},  // only this video's own files
        {"short_001_30s", "--", "short_001_30s_2"},           // nothing to tag with: numbered
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_stem_for_video(c.stem, c.video_id, taken), c.expected) << c.stem << " " << c.video_id;
    }
}

TEST(ShortsGenerationNames, ATaggedNameThatIsTakenTooGetsTheNextFreeNumber) {
    // Two videos whose ids start alike ("abcdefgh…") tag alike: the second one must still differ.
    const std::set<std::string> taken = {"short_001_30s.mp4",          "short_001_30s_abcdefgh.mp4",
                                         "short_001_30s_abcdefgh_2_base.mp4", "short_002_30s_base.mp4",
                                         "short_002_30s_2.mp4"};
    struct Case {
        const char* stem;
        const char* video_id;
        const char* expected;
    };
    // A name counts as taken if either its .mp4 or its _base.mp4 file is in the set. Here the
    // tagged short_001_30s_abcdefgh is taken and its _2 variant collides on the base, so numbering
    // moves to _3. An empty id goes straight to numbering, and a free tag or plain stem is used as
    // is.
    const Case cases[] = {
        {"short_001_30s", "abcdefgh-2222", "short_001_30s_abcdefgh_3"},
        {"short_002_30s", "", "short_002_30s_3"},
        {"short_002_30s", "zz", "short_002_30s_zz"},
        {"short_003_30s", "", "short_003_30s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_stem_for_video(c.stem, c.video_id, taken), c.expected) << c.stem << " " << c.video_id;
    }
}

TEST(ShortsGenerationNames, DraftsCarryTheJobAndSpeechFoldersTheVideo) {
    // Draft names start with a dot and add the job token, so drafts of the same short from
    // different jobs get different names.
    EXPECT_EQ(short_draft_stem("short_007_30s", "1a2b3c4d"), ".short_007_30s.1a2b3c4d");
    EXPECT_NE(short_draft_stem("short_007_30s", "1a2b3c4d"), short_draft_stem("short_007_30s", "5e6f7a8b"));

    EXPECT_EQ(speech_folder_name("3f2a9c1b-0000-4000-8000-000000000000"), "speech_3f2a9c1b-0000-4000-8000-000000000000");
    EXPECT_EQ(speech_folder_name("clip_2"), "speech_clip_2");
    // Ids that are not plain names become a hash: never a path, and distinct ids stay apart.
    const std::string odd[] = {"../AI", "a/b", "a_b/", "", std::string(65, 'a'), "caf\xc3\xa9"};
    std::set<std::string> names;
    for (const auto& id : odd) {
        const std::string name = speech_folder_name(id);
        EXPECT_TRUE(name.starts_with("speech_")) << name;
        EXPECT_EQ(name.size(), 7u + 16u) << id;
        EXPECT_EQ(name.find_first_not_of("speech_0123456789abcdef"), std::string::npos) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(odd));
    EXPECT_EQ(speech_folder_name("a/b"), speech_folder_name("a/b"));
}

TEST(ShortsGenerationRules, ARenderShareIsReportedInWholePercentsRoundedDown) {
    // Fractions are floored to whole percents and held to 0–100, with NaN reading as 0.
    const std::pair<double, int> cases[] = {
        {0.0, 0}, {0.0099, 0}, {0.01, 1}, {0.4999, 49}, {0.5, 50}, {0.999, 99}, {1.0, 100},
        {1.7, 100}, {-0.3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [fraction, percent] : cases) EXPECT_EQ(render_whole_percent(fraction), percent) << fraction;
}

}  // namespace
}  // namespace vantora
