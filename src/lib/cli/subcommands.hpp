#pragma once
#include <optional>

#include "lib/cli/cli_options.hpp"
#include "lib/cli/progress_board.hpp"

// The subcommands of vantora-desktop: the main job from a terminal, with the window's services.
namespace vantora::cli {

// How a subcommand shows its progress.
struct Display {
    BoardMode mode = BoardMode::Plain;
    int columns = 80;
};

// Each returns the process's exit status: 0 done, 1 failed (the application's message on standard
// error), 130 cancelled by the user.
int run_shorts(const ShortsOptions& options, const Display& display);
int run_clips(const ClipsOptions& options, const Display& display);
int run_projects(const ProjectsOptions& options);

// The whole command line when it names a subcommand (or asks for help): its exit status, with 2
// for wrong usage. None when the command line is for the window or the served interface.
std::optional<int> run_subcommand_line(int argc, const char* const* argv);

}  // namespace vantora::cli
