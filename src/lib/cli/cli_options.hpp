#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

// The command line's subcommands and their options (CLI11).
namespace vantora::cli {

struct ShortsOptions {
    std::string input;  // a video file or a YouTube address
    std::optional<std::string> project;
    std::uint32_t length = 30;
    std::uint32_t max = 0;  // 0: every window (at most 100)
    std::string style = "bold-center";
    std::string language = "english";  // the application's own identifier ("roman-urdu", …)
    std::string ratio = "9:16";
    std::string fit = "fill";
    bool captions = true;
    std::string out = ".";
    bool json = false;
};

struct ClipsOptions {
    std::string input;
    std::optional<std::string> project;
    std::string out = ".";
    bool json = false;
};

struct ProjectsOptions {
    bool json = false;
};

using Subcommand = std::variant<ShortsOptions, ClipsOptions, ProjectsOptions>;

// True when the command line is for the subcommands (`shorts`, `clips`, `projects`, or a request
// for help) rather than for the window or the served interface.
bool is_subcommand_line(int argc, const char* const* argv);

// The parsed subcommand, or, for --help and for wrong usage, the exit status after the help (0,
// on `out`) or the complaint (2, on `err`) has been printed.
std::variant<Subcommand, int> parse_subcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The application's caption language for a --language value: "urdu-roman" → "roman-urdu",
// "hindi-roman" → "roman-hindi", the application's own identifiers as they are; none otherwise.
std::optional<std::string> caption_language_of(std::string_view value);

}  // namespace vantora::cli
