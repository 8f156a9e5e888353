/*
 * Tests the pure rules behind YouTube downloads: turning pasted text into one video id and
 * canonical address, finding the yt-dlp binary, building yt-dlp's argument lists, reading its
 * title query, progress lines and errors, and naming the files. Each test feeds fixed inputs to
 * one free function and compares the whole result, so a rule change means editing its expected
 * table here. Table loops use SCOPED_TRACE or a streamed input, so a failure names the case that
 * broke.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "services/youtube/youtube_rules.hpp"

namespace vantora::youtube {
namespace {

// Shared by the URL and argument tests; the canonical address is always the www watch form with
// this id after v=.
constexpr std::string_view kId = "dQw4w9WgXcQ";
constexpr std::string_view kCanonical = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

// Hosts (www, m, music, youtu.be), the path forms (watch, shorts, embed), the scheme, surrounding
// spaces and query order all collapse to the same 11-character id and canonical address.
TEST(YoutubeUrl, AddressFormsOfOneVideoGiveOneIdAndAddress) {
    const char* forms[] = {
        "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
        "https://youtu.be/dQw4w9WgXcQ",
        "https://www.youtube.com/shorts/dQw4w9WgXcQ",
        "https://www.youtube.com/embed/dQw4w9WgXcQ",
        "  https://m.youtube.com/watch?feature=share&v=dQw4w9WgXcQ  ",
        "HTTPS://WWW.YOUTUBE.COM/WATCH?V=dQw4w9WgXcQ",
        "music.youtube.com/watch?v=dQw4w9WgXcQ&list=RD",
        "youtu.be/dQw4w9WgXcQ?t=42",
        // Characters after the 11th are not part of the id.
        "https://youtu.be/dQw4w9WgXcQEXTRA",
        "https://www.youtube.com/shorts/dQw4w9WgXcQ-and-more",
        // Unanchored: an address inside other text counts.
        "watch this: https://youtu.be/dQw4w9WgXcQ !",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        // On success the result carries the id and canonical address and leaves error_message
        // empty.
        const auto check = check_url(form);
        EXPECT_TRUE(check.valid);
        EXPECT_EQ(check.video_id, kId);
        EXPECT_EQ(check.normalized_url, kCanonical);
        EXPECT_EQ(check.error_message, std::nullopt);
    }
}

// Input that is only white space gets the empty-address message; anything else that fails gets the
// invalid-address message, and neither keeps an id or an address.
TEST(YoutubeUrl, RefusedAddressesSayWhy) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"", kEmptyUrlMessage},
        {"   \t\n ", kEmptyUrlMessage},
        {"\u3000", kEmptyUrlMessage},  // ideographic space is white space too
        {"https://youtu.be/dQw4w9WgXc", kInvalidUrlMessage},  // 10 id characters
        {"https://www.youtube.com/watch?v=dQw4w9W+XcQ", kInvalidUrlMessage},  // '+' is not an id character
        {"https://www.youtube.com/watch?list=PL123", kInvalidUrlMessage},
        {"https://vimeo.com/123456789012", kInvalidUrlMessage},
        {"https://www.youtube.com/channel/UCdQw4w9WgXcQ", kInvalidUrlMessage},
        {"youtube.com/embed/", kInvalidUrlMessage},
        {"dQw4w9WgXcQ", kInvalidUrlMessage},
    };
    for (const auto& [url, message] : cases) {
        SCOPED_TRACE(url);
        const auto check = check_url(url);
        EXPECT_FALSE(check.valid);
        EXPECT_EQ(check.video_id, std::nullopt);
        EXPECT_EQ(check.normalized_url, std::nullopt);
        EXPECT_EQ(check.error_message, message);
    }
}

TEST(YoutubeUrl, OnlyAsciiIdCharactersEvenWhereCaseIsFolded) {
    // The address is matched case-insensitively, and case folding let the Kelvin sign (U+212A,
    // folds to k) and the long s (U+017F, folds to s) stand for id letters, so a multi-byte "id"
    // reached yt-dlp and the canonical address (the fuzz target's id check fails on it).
    const char* refused[] = {"https://youtu.be/dQw4w9WgXc\u212A", "https://youtu.be/\u017FQw4w9WgXcQ",
                             "https://www.youtube.com/embed/dQw4w9WgXc\u212A"};
    // Each of these would read as 11 id characters if a case-folded letter counted, so they must
    // be refused outright, not trimmed to a shorter id.
    for (const char* url : refused) {
        const auto check = check_url(url);
        EXPECT_FALSE(check.valid) << url;
        EXPECT_EQ(check.video_id, std::nullopt) << url;
    }
    // The site's name is still read in any case.
    EXPECT_EQ(check_url("HTTPS://WWW.YOUTUBE.COM/WATCH?V=dQw4w9WgXcQ").video_id, "dQw4w9WgXcQ");
    // The short host is matched case-insensitively as well, while the id keeps its own case.
    EXPECT_EQ(check_url("YouTu.Be/dQw4w9WgXcQ").video_id, "dQw4w9WgXcQ");
}

TEST(YoutubeUrl, WatchFormsComeBeforeTheEmbedForm) {
    // Both patterns match; the first one's id wins wherever it stands in the text.
    const auto check = check_url("youtube.com/embed/AAAAAAAAAAA then youtu.be/BBBBBBBBBBB");
    // The embed address comes first in the text, yet the youtu.be id BBBBBBBBBBB is returned, so
    // the watch-style pattern is tried on the whole text before the embed one.
    EXPECT_EQ(check.video_id, "BBBBBBBBBBB");
}

// Per the expected list, each root that is set gives its binaries folder with yt-dlp then
// yt-dlp-real, the exe directory also gives a plain yt-dlp beside it, and the bare name comes last
// for lookup on the search path; the search_path entry itself adds no candidate.
TEST(YoutubeTool, CandidatesInSearchOrder) {
    ToolSearchRoots roots;
    roots.resource_dir = "/opt/vantora";
    roots.exe_dir = "/opt/vantora/bin";
    roots.source_dir = "/home/dev/vantora/src";
    roots.search_path = {"/usr/bin"};
    roots.exe_suffix = ".exe";
    const std::vector<std::filesystem::path> expected = {
        "/opt/vantora/binaries/yt-dlp.exe",     "/opt/vantora/binaries/yt-dlp-real.exe",
        "/opt/vantora/bin/binaries/yt-dlp.exe", "/opt/vantora/bin/binaries/yt-dlp-real.exe",
        "/opt/vantora/bin/yt-dlp.exe",          "/home/dev/vantora/src/binaries/yt-dlp.exe",
        "/home/dev/vantora/src/binaries/yt-dlp-real.exe", "yt-dlp.exe",
    };
    EXPECT_EQ(bundled_candidates(roots), expected);

    // Roots left empty are skipped and no suffix is added when exe_suffix is unset, so only
    // source_dir contributes: three candidates.
    ToolSearchRoots bare;
    bare.source_dir = "/src";
    EXPECT_EQ(bundled_candidates(bare), (std::vector<std::filesystem::path>{"/src/binaries/yt-dlp",
                                                                            "/src/binaries/yt-dlp-real", "yt-dlp"}));
}

// The hint names src/binaries/ relative to the source tree, not the full source_dir.
TEST(YoutubeTool, MessagesNameTheDevelopmentBinariesFolder) {
    ToolSearchRoots roots;
    roots.source_dir = "/home/dev/vantora/src";
    EXPECT_EQ(not_found_message(roots), "yt-dlp not found. Place yt-dlp in src/binaries/.");
    // With a suffix set, the hint names yt-dlp.exe while the "Could not run" part keeps the bare
    // name, and the system's reason goes in parentheses.
    roots.exe_suffix = ".exe";
    EXPECT_EQ(cannot_start_message(roots, "Permission denied"),
              "Could not run yt-dlp (Permission denied). Place yt-dlp.exe in src/binaries/.");
}

// Every list starts with the same common flags; the title query adds --print title, and the
// download adds progress output, eight concurrent fragments, a format chain capped at 2160 lines
// that prefers mp4 video with m4a audio, an mp4 merge and the output template, with the address
// last in both.
TEST(YoutubeTool, ArgumentListsAreExact) {
    const std::vector<std::string> common = {"--no-playlist", "--ffmpeg-location", "/usr/bin", "--extractor-args",
                                             "youtube:player_client=android,web"};
    EXPECT_EQ(common_args("/usr/bin"), common);

    auto title = common;
    title.insert(title.end(), {"--print", "title", std::string(kCanonical)});
    EXPECT_EQ(title_args("/usr/bin", kCanonical), title);

    auto download = common;
    download.insert(download.end(),
                    {"--newline", "--progress", "--concurrent-fragments", "8", "-f",
                     "bv*[height<=2160][ext=mp4]+ba[ext=m4a]/bv*[height<=2160]+ba/b[height<=2160][ext=mp4]/b[height<="
                     "2160]/b",
                     "--merge-output-format", "mp4", "-o", "/p/Temp/youtube_%(id)s.%(ext)s", std::string(kCanonical)});
    EXPECT_EQ(download_args("/usr/bin", "/p/Temp/youtube_%(id)s.%(ext)s", kCanonical), download);
}

// A zero exit gives standard output trimmed, or "YouTube Video" when that is blank; a nonzero exit
// with blank standard error also falls back to that title.
TEST(YoutubeTool, TitleQueryOutcome) {
    struct Case {
        int exit_code;
        std::string out, err;
        std::optional<std::string> title;
        std::string error;
    };
    const Case cases[] = {
        {0, "Never Gonna Give You Up\n", "", "Never Gonna Give You Up", ""},
        {0, "  AC/DC: Live?  \r\n", "WARNING: something", "AC/DC: Live?", ""},
        {0, "\n", "", "YouTube Video", ""},
        {1, "", "", "YouTube Video", ""},
        {1, "", " \n ", "YouTube Video", ""},
        {1, "", "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable\n", std::nullopt,
         "Could not read YouTube video info: ERROR: [youtube] dQw4w9WgXcQ: Video unavailable"},
        {2, "partial", "ERROR: a\nERROR: b\n", std::nullopt, "Could not read YouTube video info: ERROR: a\nERROR: b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out + "|" + c.err);
        // Otherwise the error is YTDLP_FAILED with the trimmed standard error after a fixed
        // prefix; inner newlines stay and standard output is ignored, as the "partial" case shows.
        const auto title = title_from_query(c.exit_code, c.out, c.err);
        if (c.title) {
            ASSERT_TRUE(title.has_value());
            EXPECT_EQ(*title, *c.title);
        } else {
            ASSERT_FALSE(title.has_value());
            EXPECT_EQ(title.error().code, "YTDLP_FAILED");
            EXPECT_EQ(title.error().message, c.error);
        }
    }
}

// A download percentage p, capped at 100, maps to 15 + 0.75 * p on the overall bar: 0 gives 15, 42
// gives 46.5 and 100 or more gives 90. Merge lines give 92, and lines starting with ERROR: or
// error: after white space give an error and no progress.
TEST(YoutubeTool, OutputLines) {
    struct Case {
        std::string line;
        std::optional<double> percent;
        std::string message;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"[download]   0.0% of   10.00MiB at  Unknown B/s ETA Unknown", 15.0, "Downloading… 0.0%", {}},
        {"[download]  42.0% of   10.00MiB at    2.00MiB/s ETA 00:03", 46.5, "Downloading… 42.0%", {}},
        {"[download] 100% of   10.00MiB in 00:00:01 at 9.57MiB/s", 90.0, "Downloading… 100.0%", {}},
        // Found by fuzzing: a figure past 100 % (a size estimate that fell short) moved the bar
        // beyond the download's share; it counts as 100 %.
        {"[download] 104.5% of ~ 10.00MiB at 2.00MiB/s ETA 00:00", 90.0, "Downloading… 100.0%", {}},
        {"[download] 683% of   10.00MiB in 00:00:05 at 2.00MiB/s", 90.0, "Downloading… 100.0%", {}},
        {"  [download]  7.25% of ~ 3.00MiB at 1.00MiB/s ETA 00:02 (frag 1/8)\r", 15 + 0.75 * 7.25, "Downloading… 7.2%", {}},
        {"[Merger] Merging formats into \"/p/Temp/youtube_dQw4w9WgXcQ.mp4\"", 92.0, "Merging video…", {}},
        {"Merging formats", 92.0, "Merging video…", {}},
        {"ERROR: [youtube] dQw4w9WgXcQ: Private video", {}, "", "ERROR: [youtube] dQw4w9WgXcQ: Private video"},
        {"   error: unable to rename", {}, "", "error: unable to rename"},
        // A percent sign with no number before it is not progress, and not a merge line either.
        {"[Merger] 100 %", {}, "", {}},
        {"[download] Destination: /p/Temp/youtube_dQw4w9WgXcQ.f137.mp4", {}, "", {}},
        {"WARNING: [youtube] Falling back to generic n function search", {}, "", {}},
        {"Error: not an error line (wrong case)", {}, "", {}},
        {"", {}, "", {}},
        {"   ", {}, "", {}},
        {"[downl", {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto report = read_line(c.line);
        ASSERT_EQ(report.progress_percent.has_value(), c.percent.has_value());
        if (c.percent) {
            // The message shows one decimal, so 7.25 reads as 7.2 while the bar still moves to
            // 20.4375.
            EXPECT_DOUBLE_EQ(*report.progress_percent, *c.percent);
        }
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.error, c.error);
    }
}

// With nothing gathered the message falls back to "Unknown yt-dlp error."; each appended line is
// joined to the previous one by a single space.
TEST(YoutubeTool, ErrorLinesAreJoinedByOneSpace) {
    std::string gathered;
    EXPECT_EQ(download_failed(gathered).message, "YouTube download failed: Unknown yt-dlp error.");
    append_error(gathered, "ERROR: [youtube] x: Sign in to confirm your age");
    append_error(gathered, "ERROR: unable to download video data: HTTP Error 403: Forbidden");
    const auto error = download_failed(gathered);
    EXPECT_EQ(error.code, "YTDLP_FAILED");
    EXPECT_EQ(error.message,
              "YouTube download failed: ERROR: [youtube] x: Sign in to confirm your age ERROR: unable to download "
              "video data: HTTP Error 403: Forbidden");
}

TEST(YoutubeFile, NamesFromTitles) {
    const std::pair<const char*, const char*> cases[] = {
        {"AC/DC: Live?", "AC-DC- Live-.mp4"},
        {"<a>b:c\"d/e\\f|g?h*", "-a-b-c-d-e-f-g-h-.mp4"},
        {"  spaced  ", "spaced  .mp4"},
        {"Café – naïve 日本語", "Café – naïve 日本語.mp4"},
        {"", ".mp4"},
        {"YouTube Video", "YouTube Video.mp4"},
    };
    for (const auto& [title, name] : cases) {
        EXPECT_EQ(file_name_for_title(title), name) << title;
    }
}

TEST(YoutubeFile, TheDownloadedFileIsNamedByTheId) {
    // The template "youtube_%(id)s.%(ext)s" with the merged format mp4, for ids of every character class.
    const std::pair<const char*, const char*> cases[] = {
        {"dQw4w9WgXcQ", "youtube_dQw4w9WgXcQ.mp4"},
        {"a-b_c-d_e-f", "youtube_a-b_c-d_e-f.mp4"},
        {"clip", "youtube_clip.mp4"},
    };
    // The name is youtube_ plus the id plus .mp4, matching the -o template and merge format passed
    // in download_args.
    for (const auto& [id, name] : cases) EXPECT_EQ(downloaded_file_name(id), name) << id;
}

}  // namespace
}  // namespace vantora::youtube
