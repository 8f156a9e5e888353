/*
 * Handles a command line that names a subcommand: the parser's own status ends help or wrong
 * usage, and otherwise the chosen job runs with a progress display matched to standard output.
 */
#include <iostream>
#include <variant>

#include "lib/cli/subcommands.hpp"
#include "platform/terminal.hpp"

namespace vantora::cli {

std::optional<int> run_subcommand_line(int argc, const char* const* argv) {
    if (!is_subcommand_line(argc, argv)) return std::nullopt;
    const auto terminal = platform::inspect_standard_output();
    auto parsed = parse_subcommand(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const auto& command = std::get<Subcommand>(parsed);

    // --json silences the board, a pipe or file gets plain lines, and a terminal gets bars at its
    // reported width, 80 when unknown.
    auto display_for = [&](bool json) {
        if (json) return Display{.mode = BoardMode::Silent};
        if (!terminal.is_terminal) return Display{.mode = BoardMode::Plain};
        return Display{.mode = BoardMode::Terminal, .columns = terminal.columns.value_or(80)};
    };
    if (const auto* shorts = std::get_if<ShortsOptions>(&command)) return run_shorts(*shorts, display_for(shorts->json));
    if (const auto* clips = std::get_if<ClipsOptions>(&command)) return run_clips(*clips, display_for(clips->json));
    // projects is the remaining alternative and takes no display.
    return run_projects(std::get<ProjectsOptions>(command));
}

}  // namespace vantora::cli
