// The command line's progress texts and board: tables for the texts, and the exact bytes the board
// writes on a terminal and to a pipe for a scripted run of tasks.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "lib/cli/job_progress.hpp"
#include "lib/cli/progress_board.hpp"
#include "lib/cli/progress_text.hpp"

namespace vantora::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

// Under an hour the text is minutes:seconds; from an hour on, hours lead and the later fields are
// padded to two digits. Negative durations show as 0:00.
TEST(CliProgressText, ClockText) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {600, "10:00"}, {3599, "59:59"}, {3600, "1:00:00"},
        {3725, "1:02:05"}, {-4, "0:00"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(clock_text(seconds(s)), text) << s;
}

TEST(CliProgressText, TimeLeftAtThePaceSoFar) {
    struct Case {
        std::chrono::milliseconds elapsed;
        double fraction;
        std::optional<long long> left;
    };
    // The estimate is elapsed × (1 − fraction) / fraction rounded up: 10 s at 0.3 gives 23.33,
    // shown as 24. A fraction of 1 or more gives 0. A fraction as small as 0.005, only half a
    // second elapsed, or NaN gives no estimate.
    const Case cases[] = {
        {30s, 0.5, 30},
        {10s, 0.25, 30},
        {10s, 0.3, 24},  // 23.33 s rounds up
        {10s, 1.0, 0},
        {10s, 1.5, 0},
        {10s, 0.005, std::nullopt},  // too little done to tell
        {500ms, 0.5, std::nullopt},  // too little time gone to tell
        {10s, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto left = time_left(c.elapsed, c.fraction);
        EXPECT_EQ(left ? std::optional(left->count()) : std::nullopt, c.left) << c.elapsed.count() << " ms, " << c.fraction;
    }
}

TEST(CliProgressText, BarLinesFitTheirLine) {
    struct Case {
        const char* label;
        double fraction;
        const char* tail;
        int columns;
        const char* line;
    };
    // Layout is label, " [", bar, "] ", the percent right-aligned in four columns, then two spaces
    // and the tail when it is not empty. In these cases the inner bar width equals columns − 25 −
    // label length (60 − 25 − 9 = 26). Filling is fraction × width, with the last filled cell
    // drawn as '>' until 100%, and fractions are clamped to 0–1.
    const Case cases[] = {
        {"Short 1/3", 0.5, "0:12 left", 60, "Short 1/3 [============>             ]  50%  0:12 left"},
        {"Short 1/3", 0.0, "", 60, "Short 1/3 [                          ]   0%"},
        {"Short 1/3", 1.0, "done in 0:40", 60, "Short 1/3 [==========================] 100%  done in 0:40"},
        {"Short 1/3", 7.0, "", 60, "Short 1/3 [==========================] 100%"},
        {"Short 1/3", -1, "", 60, "Short 1/3 [                          ]   0%"},
        // A long label gets a third of the line; the tail is cut at 14 characters.
        {"Importing a-very-long-file-name-indeed.mp4", 0.25, "1:02:03:04 left and more", 61,
         "Importing a-very-lon [===>            ]  25%  1:02:03:04 lef"},
        // Too narrow for a bar of 10: the line is cut, never wrapped, with no blanks at its end.
        {"Transcribing speech", 0.5, "0:01 left", 30, "Transcrib [====>     ]  50%"},
    };
    for (const auto& c : cases) {
        const std::string line = bar_line(c.label, c.fraction, c.tail, c.columns);
        EXPECT_EQ(line, c.line) << c.label << " @" << c.columns;
        // Every line stays shorter than its column count, so the last column is never written.
        EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns));
    }
    // Characters, not bytes, are counted: a name outside ASCII is not cut inside a character.
    const std::string wide = bar_line("Importing ééééééééééééééééééééééé.mp4", 0.5, "", 40);
    // The first 14 bytes are "Importing " plus two two-byte é, so the cut falls between
    // characters.
    EXPECT_EQ(wide.substr(0, 14), "Importing éé");
}

TEST(CliProgressText, ByteSizesAsTheWindowShowsThem) {
    // Units step by 1024. Values below 10 of a unit show one decimal and larger ones are rounded
    // to whole units (10752 B is 10.5 KB, shown as 11 KB). 10239 B is just under 10 KB, so it
    // keeps the decimal and rounds to 10.0 KB. TB is the largest unit, so 2048 TB stays in TB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},     {1024, "1.0 KB"},         {1536, "1.5 KB"},
        {10752, "11 KB"},    {10239, "10.0 KB"},   {5368709120, "5.0 GB"},   {1099511627776ull * 2048, "2048 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes), text) << bytes;
}

// A clock the test moves by hand.
struct FakeClock {
    // The lambda captures this, so the FakeClock must outlive any board that calls it.
    ProgressBoard::Clock::time_point now{};
    std::function<ProgressBoard::Clock::time_point()> fn() {
        return [this] { return now; };
    }
};

TEST(CliProgressBoard, TerminalBarsAreRedrawnInPlaceAndFinishedOnesStay) {
    FakeClock clock;
    std::ostringstream out;
    std::ostringstream log;
    // 60 is the column count; the board reads time only through the given clock.
    ProgressBoard board(BoardMode::Terminal, out, log, 60, clock.fn());

    const auto a = board.add("Import");
    board.render();
    // Terminal mode writes each bar as carriage return, erase line, bar and newline, then erases
    // to the end of the screen. The cursor ends below the block, so the next render first moves up
    // over the lines it drew.
    EXPECT_EQ(out.str(), "\r\x1b[2KImport [                             ]   0%\n\x1b[J");

    out.str("");
    const auto b = board.add("Short 1/2");
    // The clock moves before set, so the 0.5 fraction is reached after 10 s, which leaves 10 s.
    clock.now += 10s;
    board.set(a, 0.5);
    board.render();
    // Up one line (the block drawn before), both bars, then the rest of the screen cleared.
    EXPECT_EQ(out.str(),
              "\x1b[1A\r\x1b[2KImport [=============>               ]  50%  0:10 left\n"
              "\x1b[2KShort 1/2 [                          ]   0%\n\x1b[J");

    out.str("");
    board.finish(a);
    // The log line goes to the log stream. The block is first erased (two lines up, then clear
    // below) so the line is not drawn over. The finished top bar is then printed once and no
    // longer counted in the block.
    board.log("[shorts] a line");
    board.render();
    // The bars make way for the log line, the finished bar is written for good, the other redrawn.
    EXPECT_EQ(log.str(), "[shorts] a line\n");
    EXPECT_EQ(out.str(),
              "\x1b[2A\r\x1b[J"
              "\x1b[2KImport [=============================] 100%  done in 0:10\n"
              "\x1b[2KShort 1/2 [                          ]   0%\n\x1b[J");

    out.str("");
    board.fail(b);
    board.render();
    // Only one bar is left in the block, so the move up is one line. fail keeps the last fraction
    // and appends "failed".
    EXPECT_EQ(out.str(), "\x1b[1A\r\x1b[2KShort 1/2 [                          ]   0%  failed\n\x1b[J");

    // Nothing runs and nothing changed: nothing is written.
    out.str("");
    board.render();
    EXPECT_EQ(out.str(), "");
    // ended is true after either finish or fail.
    EXPECT_TRUE(board.ended(a));
    EXPECT_TRUE(board.ended(b));
}

TEST(CliProgressBoard, AFinishedBarBelowARunningOneWaitsInTheBlock) {
    FakeClock clock;
    std::ostringstream out;
    std::ostringstream log;
    ProgressBoard board(BoardMode::Terminal, out, log, 60, clock.fn());
    const auto transcription = board.add("Speech");
    const auto first = board.add("Short 1/2");
    board.finish(first);
    // While Speech still runs, the finished Short 1/2 below it cannot be printed for good and
    // stays in the redrawn block.
    board.render();
    out.str("");
    board.finish(transcription);
    board.render();
    // Both leave the block in their order, each on one line, and nothing is left to redraw.
    EXPECT_EQ(out.str(),
              "\x1b[2A\r\x1b[2KSpeech [=============================] 100%  done in 0:00\n"
              "\x1b[2KShort 1/2 [==========================] 100%  done in 0:00\n\x1b[J");
    out.str("");
    board.render();
    EXPECT_EQ(out.str(), "");
}

TEST(CliProgressBoard, PlainLinesForAPipe) {
    FakeClock clock;
    std::ostringstream out;
    std::ostringstream log;
    // Plain mode ignores columns (0 here) and writes a line when a bar starts, when its fraction
    // enters a new quarter and when it ends, with no control codes.
    ProgressBoard board(BoardMode::Plain, out, log, 0, clock.fn());
    const auto a = board.add("Importing talk.mp4");
    board.render();
    clock.now += 4s;
    // 0.3 after 4 s falls in the 25% quarter, and the time left is 4 × 0.7 / 0.3 = 9.33 s, rounded
    // up to 0:10.
    board.set(a, 0.3);
    board.render();
    board.set(a, 0.4);  // still the same quarter: no line
    board.render();
    clock.now += 4s;
    // 0.99 falls in the 75% quarter, and the time left is 8 × 0.01 / 0.99 s, rounded up to one
    // second.
    board.set(a, 0.99);
    board.render();
    board.finish(a);
    board.render();
    const auto b = board.add("Short 1/1");
    // A bar that fails before any render still prints its started line first.
    board.fail(b);
    board.log("[shorts] clip 1 failed: no");
    board.render();
    EXPECT_EQ(out.str(),
              "Importing talk.mp4: started\n"
              "Importing talk.mp4: 25% (0:10 left)\n"
              "Importing talk.mp4: 75% (0:01 left)\n"
              "Importing talk.mp4: done in 0:08\n"
              "Short 1/1: started\n"
              "Short 1/1: failed\n");
    EXPECT_EQ(log.str(), "[shorts] clip 1 failed: no\n");
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

TEST(CliProgressBoard, SilentWritesOnlyTheLog) {
    std::ostringstream out;
    std::ostringstream log;
    // No clock is passed here, so the constructor's own default is used.
    ProgressBoard board(BoardMode::Silent, out, log, 80);
    const auto a = board.add("Importing talk.mp4");
    board.set(a, 0.5);
    board.finish(a);
    board.log("[shorts] a line");
    board.render();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(log.str(), "[shorts] a line\n");
}

// What the board shows after a run of events, as plain lines.
std::string plain_after(const std::vector<std::pair<std::string, std::string>>& events) {
    // The clock is fixed at zero, so every "done in" reads 0:00. Rendering after each event lets
    // intermediate lines appear.
    std::ostringstream out;
    std::ostringstream log;
    ProgressBoard board(BoardMode::Plain, out, log, 0, [] { return ProgressBoard::Clock::time_point{}; });
    JobProgress progress(board);
    for (const auto& [name, payload] : events) {
        // parse_strict(...).value() throws if a case's payload is not valid JSON, which fails the
        // test.
        progress.on_event(name, json::parse_strict(payload).value());
        board.render();
    }
    return out.str();
}

TEST(CliJobProgress, EventsBecomeBars) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> events;
        std::string lines;
    };
    // clipIndex counts from zero, so index 1 is Short 2/3. Plain lines show the quarter reached,
    // so 80% prints 75% and 30% prints 25%. The transcription bar follows heardPercent, opens only
    // in the transcribing phase and closes once rendering begins. A -complete event or short-ready
    // finishes a bar, and an -error event or a failed phase fails it. Payloads of the wrong shape
    // are ignored.
    const Case cases[] = {
        {"an import, by bytes",
         {{"video-import-progress", R"({"fileName":"talk.mp4","bytesProcessed":0,"totalBytes":0,"phase":"validating"})"},
          {"video-import-progress", R"({"fileName":"talk.mp4","bytesProcessed":50,"totalBytes":100,"phase":"importing"})"},
          {"video-import-progress", R"({"fileName":"talk.mp4","bytesProcessed":100,"totalBytes":100,"phase":"complete"})"}},
         "Importing talk.mp4: started\nImporting talk.mp4: 50%\nImporting talk.mp4: done in 0:00\n"},
        {"the transcription, from the speech the job says it has heard",
         {{"shorts-generation-progress", R"({"phase":"preparing","progressPercent":5,"currentClip":0,"totalClips":3,"heardPercent":0})"},
          {"shorts-generation-progress", R"({"phase":"transcribing","progressPercent":4,"currentClip":0,"totalClips":3,"heardPercent":0})"},
          {"shorts-generation-progress", R"({"phase":"transcribing","progressPercent":27.5,"currentClip":0,"totalClips":3,"heardPercent":50})"},
          // all heard, one of three rendered
          {"shorts-generation-progress", R"({"phase":"rendering","progressPercent":66.66666666666667,"currentClip":1,"totalClips":3,"heardPercent":100})"}},
         "Transcribing speech: started\nTranscribing speech: 50%\nTranscribing speech: done in 0:00\n"},
        {"a cached transcript shows no transcription bar",
         {{"shorts-generation-progress", R"({"phase":"rendering","progressPercent":66.66666666666667,"currentClip":1,"totalClips":3,"heardPercent":100})"}},
         ""},
        {"each short, from its render to its file",
         {{"shorts-generation-short-progress", R"({"clipIndex":1,"totalClips":3,"phase":"rendering","progressPercent":0})"},
          {"shorts-generation-short-progress", R"({"clipIndex":1,"totalClips":3,"phase":"rendering","progressPercent":80})"},
          {"shorts-generation-short-ready", R"({"short":{"clipIndex":1},"completed":1,"totalClips":3})"},
          {"shorts-generation-short-progress", R"({"clipIndex":2,"totalClips":3,"phase":"rendering","progressPercent":10})"},
          {"shorts-generation-short-progress", R"({"clipIndex":2,"totalClips":3,"phase":"failed","progressPercent":10})"}},
         "Short 2/3: started\nShort 2/3: 75%\nShort 2/3: done in 0:00\nShort 3/3: started\nShort 3/3: failed\n"},
        {"preparing, analysing and exporting",
         {{"video-processor-progress", R"({"fileName":"talk.mp4","progressPercent":30})"},
          {"video-processor-complete", R"({"jobId":"p"})"},
          {"clip-detection-progress", R"({"progressPercent":60})"},
          {"clip-detection-error", R"({"jobId":"a","message":"no"})"}},
         "Preparing talk.mp4: started\nPreparing talk.mp4: 25%\nPreparing talk.mp4: done in 0:00\n"
         "Finding the best clips: started\nFinding the best clips: 50%\nFinding the best clips: failed\n"},
        {"payloads without the expected keys change nothing",
         {{"shorts-generation-short-ready", R"({"short":"x"})"}, {"video-import-progress", R"([1,2])"}},
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_after(c.events), c.lines) << c.what;
}

TEST(CliJobProgress, EndingEveryBar) {
    std::ostringstream out;
    std::ostringstream log;
    ProgressBoard board(BoardMode::Plain, out, log, 0, [] { return ProgressBoard::Clock::time_point{}; });
    JobProgress progress(board);
    progress.on_event("youtube-download-progress", json::parse_strict(R"({"progressPercent":40})").value());
    progress.on_event("clip-export-progress", json::parse_strict(R"({"progressPercent":5})").value());
    // end("download", true) finishes the bar that the download event opened. end_all(false) fails
    // every bar still open, and end with an unknown name changes nothing.
    progress.end("download", true);
    progress.end_all(false);
    progress.end("nothing-like-this", true);
    // One render after all events still prints each bar's started line before its ending line.
    board.render();
    EXPECT_EQ(out.str(),
              "Downloading from YouTube: started\nDownloading from YouTube: done in 0:00\n"
              "Exporting clips: started\nExporting clips: failed\n");
}

}  // namespace
}  // namespace vantora::cli
