// The subcommands' command lines: what each option becomes, help, and wrong usage (status 2 with
// CLI11's complaint), and the pure steps of a job (what the input names, free output names).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cli/cli_options.hpp"
#include "lib/cli/job_steps.hpp"

namespace vantora::cli {
namespace {

// The outcome of one parse: either the chosen Subcommand or an exit status, plus what was written
// to each stream.
struct Parsed {
    std::variant<Subcommand, int> result;
    std::string out;
    std::string err;
};

// Prepends the program name as argv[0], as on a real command line; the pointers point into args,
// which lives until parse_subcommand returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vantora-desktop");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    // Help and error text are captured in string streams so tests can check which stream received
    // them.
    auto result = parse_subcommand(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

TEST(CliOptions, WhichCommandLinesAreSubcommands) {
    // Only exact subcommand names and top-level help count. A bare program name, --serve lines and
    // a near miss such as "short" are not subcommand lines.
    const std::pair<std::vector<const char*>, bool> cases[] = {
        {{"vantora-desktop"}, false},
        {{"vantora-desktop", "--serve"}, false},
        {{"vantora-desktop", "--serve", "--port", "0"}, false},
        {{"vantora-desktop", "shorts", "a.mp4"}, true},
        {{"vantora-desktop", "clips"}, true},
        {{"vantora-desktop", "projects", "--json"}, true},
        {{"vantora-desktop", "--help"}, true},
        {{"vantora-desktop", "-h"}, true},
        {{"vantora-desktop", "short"}, false},
    };
    for (const auto& [argv, expected] : cases) {
        EXPECT_EQ(is_subcommand_line(static_cast<int>(argv.size()), argv.data()), expected) << argv.back();
    }
}

TEST(CliOptions, ShortsDefaultsAreTheStudiosDefaults) {
    const auto parsed = parse({"shorts", "talk.mp4"});
    // std::get throws if the parse returned a status instead, which fails the test with that
    // exception.
    const auto* shorts = std::get_if<ShortsOptions>(&std::get<Subcommand>(parsed.result));
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(shorts->input, "talk.mp4");
    EXPECT_FALSE(shorts->project.has_value());
    EXPECT_EQ(shorts->length, 30u);
    // The command line's default for max is zero, not the 12 of ShortsConfig's maxClips.
    EXPECT_EQ(shorts->max, 0u);
    EXPECT_EQ(shorts->style, "bold-center");
    EXPECT_EQ(shorts->language, "english");
    EXPECT_EQ(shorts->ratio, "9:16");
    EXPECT_EQ(shorts->fit, "fill");
    EXPECT_TRUE(shorts->captions);
    EXPECT_EQ(shorts->out, ".");
    EXPECT_FALSE(shorts->json);
}

TEST(CliOptions, ShortsOptionsAreTaken) {
    // --language accepts the "urdu-roman" spelling and stores the id "roman-urdu"; --no-captions
    // turns captions off.
    const auto parsed = parse({"shorts", "https://youtu.be/dQw4w9WgXcQ", "--project", "My talks", "--length", "45",
                               "--max", "4", "--style", "karaoke", "--language", "urdu-roman", "--ratio", "1:1", "--fit",
                               "track", "--out", "out/", "--json", "--no-captions"});
    const auto* shorts = std::get_if<ShortsOptions>(&std::get<Subcommand>(parsed.result));
    ASSERT_NE(shorts, nullptr) << parsed.err;
    EXPECT_EQ(shorts->input, "https://youtu.be/dQw4w9WgXcQ");
    EXPECT_EQ(shorts->project, "My talks");
    EXPECT_EQ(shorts->length, 45u);
    EXPECT_EQ(shorts->max, 4u);
    EXPECT_EQ(shorts->style, "karaoke");
    EXPECT_EQ(shorts->language, "roman-urdu");
    EXPECT_EQ(shorts->ratio, "1:1");
    EXPECT_EQ(shorts->fit, "track");
    EXPECT_FALSE(shorts->captions);
    EXPECT_EQ(shorts->out, "out/");
    EXPECT_TRUE(shorts->json);
}

TEST(CliOptions, CaptionLanguages) {
    // Each accepted name maps to an id. For hindi both roman spellings are taken, matching is
    // case-sensitive, and any other name gives nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"english", "english"},         {"urdu", "urdu"},
        {"hindi", "hindi"},             {"urdu-roman", "roman-urdu"},
        {"hindi-roman", "roman-hindi"}, {"roman-hindi", "roman-hindi"},
        {"English", std::nullopt},      {"french", std::nullopt},
    };
    for (const auto& [value, id] : cases) EXPECT_EQ(caption_language_of(value), id) << value;
}

TEST(CliOptions, ClipsAndProjects) {
    // clips takes no --style option, as the wrong-usage cases below show.
    auto parsed = parse({"clips", "long.mkv", "--out", "clips", "--project", "P"});
    const auto* clips = std::get_if<ClipsOptions>(&std::get<Subcommand>(parsed.result));
    ASSERT_NE(clips, nullptr) << parsed.err;
    EXPECT_EQ(clips->input, "long.mkv");
    EXPECT_EQ(clips->out, "clips");
    EXPECT_EQ(clips->project, "P");
    EXPECT_FALSE(clips->json);

    parsed = parse({"projects", "--json"});
    const auto* projects = std::get_if<ProjectsOptions>(&std::get<Subcommand>(parsed.result));
    ASSERT_NE(projects, nullptr) << parsed.err;
    EXPECT_TRUE(projects->json);
}

TEST(CliOptions, WrongUsageIsStatusTwoWithAReason) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // CLI11's own complaints only need to mention the offending option or argument. The style and
    // language checks instead give a full message that lists every accepted value. A --length of
    // 20 is refused, while 30 and 45 are taken.
    const Case cases[] = {
        {{"shorts"}, "input is required"},
        {{"shorts", "a.mp4", "--length", "20"}, "--length"},
        {{"shorts", "a.mp4", "--length", "thirty"}, "--length"},
        {{"shorts", "a.mp4", "--max", "-1"}, "--max"},
        {{"shorts", "a.mp4", "--style", "comic"},
         "Unknown caption style \"comic\". Choose one of: bold-center, tiktok-yellow, outline-pop, neon-glow, "
         "word-pop, karaoke, capcut-box, minimal-bottom, subtitle-bar."},
        {{"shorts", "a.mp4", "--language", "french"},
         "Unknown caption language \"french\". Choose one of: english, urdu, hindi, urdu-roman, hindi-roman."},
        {{"shorts", "a.mp4", "--ratio", "4:3"}, "--ratio"},
        {{"shorts", "a.mp4", "--fit", "stretch"}, "--fit"},
        {{"shorts", "a.mp4", "--colour", "red"}, "--colour"},
        {{"shorts", "a.mp4", "b.mp4"}, "b.mp4"},
        {{"clips"}, "input is required"},
        {{"clips", "a.mp4", "--style", "karaoke"}, "--style"},
        {{"projects", "extra"}, "extra"},
    };
    // Usage errors yield status 2, with the reason on err only and nothing on out.
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << c.args.back();
        EXPECT_EQ(std::get<int>(parsed.result), 2) << c.args.back();
        EXPECT_NE(parsed.err.find(c.says), std::string::npos) << c.args.back() << ": " << parsed.err;
        EXPECT_EQ(parsed.out, "") << c.args.back();
    }
}

TEST(CliOptions, HelpIsStatusZeroOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    // Help yields status 0 on out only. Each subcommand page must list that subcommand's options,
    // and the top page must list the subcommands and --serve.
    const Case cases[] = {
        {{"--help"}, {"shorts", "clips", "projects", "--serve"}},
        {{"shorts", "--help"}, {"--project", "--length", "--max", "--style", "--language", "--ratio", "--fit", "--out", "--json"}},
        {{"clips", "--help"}, {"--project", "--out", "--json"}},
        {{"projects", "--help"}, {"--json"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << c.args.front();
        EXPECT_EQ(std::get<int>(parsed.result), 0);
        for (const auto& m : c.mentions) EXPECT_NE(parsed.out.find(m), std::string::npos) << m << " in\n" << parsed.out;
        EXPECT_EQ(parsed.err, "");
    }
}

TEST(CliJobSteps, WhatTheInputNames) {
    struct Case {
        const char* text;
        bool is_file;
        std::optional<std::string> address;  // the canonical address when it is one
        std::optional<std::string> error;    // the message when it is refused
    };
    // is_file says whether a file of that name exists. A file name passes through whether or not
    // the file exists. Address-like text must be a YouTube video address with a full-length id,
    // and it is rewritten to the watch form; a short id such as "short" or another site is
    // refused.
    const Case cases[] = {
        {"talk.mp4", true, std::nullopt, std::nullopt},
        {"talk.mp4", false, std::nullopt, std::nullopt},  // a missing file is the import's to refuse
        {"https://youtu.be/dQw4w9WgXcQ", false, "https://www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"www.youtube.com/shorts/dQw4w9WgXcQ", false, "https://www.youtube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        // A file of that very name wins over the address.
        {"youtu.be/dQw4w9WgXcQ", true, std::nullopt, std::nullopt},
        {"https://youtu.be/short", false, std::nullopt, "Enter a valid YouTube video URL."},
        {"https://vimeo.com/123", false, std::nullopt, "Enter a valid YouTube video URL."},
        {"www.example.com", false, std::nullopt, "Enter a valid YouTube video URL."},
        {"YOUTUBE.com/watch", false, std::nullopt, "Enter a valid YouTube video URL."},
    };
    for (const auto& c : cases) {
        // value holds the canonical address when address is true, and the unchanged text for a
        // file.
        const auto source = classify_source(c.text, c.is_file);
        if (c.error) {
            ASSERT_FALSE(source.has_value()) << c.text;
            EXPECT_EQ(source.error().code, "INVALID_YOUTUBE_URL");
            EXPECT_EQ(source.error().message, *c.error);
            continue;
        }
        ASSERT_TRUE(source.has_value()) << c.text;
        EXPECT_EQ(source->address, c.address.has_value()) << c.text;
        EXPECT_EQ(source->value, c.address.value_or(c.text));
    }
}

TEST(CliJobSteps, FreeNamesNeverReplaceAFile) {
    struct Case {
        std::set<std::string> taken;
        const char* name;
        const char* free;
    };
    // The -N suffix goes before the last extension, counting up from 2 to the first free name. A
    // name with no dot, or only a leading dot, gets the suffix at its end.
    const Case cases[] = {
        {{}, "short_001_30s.mp4", "short_001_30s.mp4"},
        {{"short_001_30s.mp4"}, "short_001_30s.mp4", "short_001_30s-2.mp4"},
        {{"short_001_30s.mp4", "short_001_30s-2.mp4"}, "short_001_30s.mp4", "short_001_30s-3.mp4"},
        {{"notes"}, "notes", "notes-2"},
        {{".hidden"}, ".hidden", ".hidden-2"},
        {{"a.b.mp4"}, "a.b.mp4", "a.b-2.mp4"},
    };
    for (const auto& c : cases) {
        // The taken check is passed in as a callback, so these cases never touch the file system.
        EXPECT_EQ(free_name(c.name, [&](const std::string& n) { return c.taken.contains(n); }), c.free) << c.name;
    }
}

}  // namespace
}  // namespace vantora::cli
