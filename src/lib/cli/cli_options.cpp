/*
 * Defines the command-line grammar with CLI11. It has three subcommands, each filling its own
 * options struct, plus helpers that tell a subcommand line from a window launch. Other helpers map
 * the user-facing caption language names onto the application's identifiers. parse_subcommand
 * returns either the filled options of the parsed subcommand or an exit status once CLI11 has
 * printed help or a complaint. Caption language values are checked against the application's ids
 * plus two reversed roman spellings, then translated after parsing.
 */
#include "lib/cli/cli_options.hpp"

#include <algorithm>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "services/captions/ass_writer.hpp"
#include "services/captions/caption_language.hpp"

namespace vantora::cli {

namespace {

// Only these first arguments, or a help flag, send a command line to the subcommand parser.
constexpr std::string_view kSubcommands[] = {"shorts", "clips", "projects"};

// The value itself when `allowed` holds it, otherwise CLI11's complaint: "Unknown caption style
// "x". Choose one of: …".
template <typename Range>
CLI::Validator one_of(std::string what, const Range& allowed, std::vector<std::string> shown) {
    // Copied into a vector so the validator lambda owns its values after the caller's range is
    // gone.
    std::vector<std::string> values(std::begin(allowed), std::end(allowed));
    const std::string list = fmt::format("{}", fmt::join(shown, ", "));
    // An empty return accepts the value; the second argument is the description CLI11 shows in
    // help, such as {a, b}.
    return CLI::Validator(
        [what, values, list](std::string& value) -> std::string {
            if (std::find(values.begin(), values.end(), value) != values.end()) return "";
            return fmt::format("Unknown {} \"{}\". Choose one of: {}.", what, value, list);
        },
        "{" + list + "}");
}

std::vector<std::string> caption_language_values() {
    std::vector<std::string> values(std::begin(kCaptionLanguageIds), std::end(kCaptionLanguageIds));
    // Adds the command-line spellings, which caption_language_of maps back; the application's own
    // ids stay accepted too.
    values.insert(values.end(), {"urdu-roman", "hindi-roman"});
    return values;
}

}  // namespace

bool is_subcommand_line(int argc, const char* const* argv) {
    // With no arguments at all the program is not in subcommand mode.
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return true;
    return std::find(std::begin(kSubcommands), std::end(kSubcommands), first) != std::end(kSubcommands);
}

std::optional<std::string> caption_language_of(std::string_view value) {
    // The reversed spelling used on the command line maps to the application's id: urdu-roman
    // becomes roman-urdu.
    if (value == "urdu-roman") return "roman-urdu";
    if (value == "hindi-roman") return "roman-hindi";
    for (const auto id : kCaptionLanguageIds) {
        if (value == id) return std::string(id);
    }
    return std::nullopt;
}

std::variant<Subcommand, int> parse_subcommand(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err) {
    CLI::App app("Vantora — Local AI Video Studio. Without a subcommand it opens its window (or, with --serve\n"
                 "[--port N], serves the interface on the loopback address); with one it does the job in\n"
                 "this terminal, in the same workspace the window uses.",
                 "vantora-desktop");
    // Exactly one subcommand is required, so a command line holding only options is a parse error.
    app.require_subcommand(1);
    app.fallthrough(false);

    ShortsOptions shorts;
    auto* s = app.add_subcommand("shorts", "Make captioned shorts from a long video (a file or a YouTube address)");
    s->add_option("input", shorts.input, "The video file, or the YouTube address to download")->required();
    s->add_option("--project", shorts.project, "The project to work in (made when missing; default: a new one)");
    s->add_option("--length", shorts.length, "Seconds per short")->check(CLI::IsMember({30, 45, 60}))->capture_default_str();
    s->add_option("--max", shorts.max, "At most this many shorts (0: every window, at most 100)")->capture_default_str();
    s->add_option("--style", shorts.style, "Caption style")
        ->check(one_of("caption style", kCaptionStyleIds,
                       std::vector<std::string>(std::begin(kCaptionStyleIds), std::end(kCaptionStyleIds))))
        ->capture_default_str();
    // Parsed into a local string so it can be translated once parsing is done; shorts.language is
    // set only then.
    std::string language = "english";
    s->add_option("--language", language, "Caption language")
        ->check(one_of("caption language", caption_language_values(),
                       {"english", "urdu", "hindi", "urdu-roman", "hindi-roman"}))
        ->capture_default_str();
    s->add_option("--ratio", shorts.ratio, "Frame of the shorts")->check(CLI::IsMember({"9:16", "1:1", "16:9"}))->capture_default_str();
    s->add_option("--fit", shorts.fit, "How the video fills the frame")
        ->check(CLI::IsMember({"fill", "cover", "track"}))
        ->capture_default_str();
    // The flag turns captions off, so it is stored inverted into shorts.captions after parsing.
    bool no_captions = false;
    s->add_flag("--no-captions", no_captions, "Make the shorts without listening to the speech");
    s->add_option("--out", shorts.out, "Folder the finished shorts are copied to")->capture_default_str();
    s->add_flag("--json", shorts.json, "Print only the shorts' catalog entries, as JSON");

    ClipsOptions clips;
    auto* c = app.add_subcommand("clips", "Find the best 30, 45 and 60-second clips of a video and export them");
    c->add_option("input", clips.input, "The video file")->required();
    c->add_option("--project", clips.project, "The project to work in (made when missing; default: a new one)");
    c->add_option("--out", clips.out, "Folder the exported clips are copied to")->capture_default_str();
    c->add_flag("--json", clips.json, "Print only the exported clips' catalog entries, as JSON");

    ProjectsOptions projects;
    auto* p = app.add_subcommand("projects", "List the projects of the workspace");
    p->add_flag("--json", projects.json, "Print the projects' catalog entries, as JSON");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11's exit prints help to out or the complaint to err; any nonzero code is reported as
        // 2.
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : 2;
    }
    if (s->parsed()) {
        // value_or keeps the raw value when no mapping exists.
        shorts.language = caption_language_of(language).value_or(language);
        shorts.captions = !no_captions;
        return Subcommand{shorts};
    }
    if (c->parsed()) return Subcommand{clips};
    // One subcommand is required and only three exist, so reaching here means projects was parsed.
    return Subcommand{projects};
}

}  // namespace vantora::cli
