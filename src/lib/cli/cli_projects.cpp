/*
 * Prints the workspace's projects, either as JSON or as an aligned table of name, video count,
 * shorts count and size, using a FileLocks of its own.
 */
#include <iostream>

#include <fmt/format.h>

#include "json/json.hpp"
#include "lib/cli/cli_session.hpp"
#include "lib/cli/job_steps.hpp"
#include "lib/cli/progress_text.hpp"
#include "lib/cli/subcommands.hpp"
#include "core/unicode_text.hpp"
#include "platform/file_store.hpp"
#include "services/projects/project_service.hpp"
#include "services/shorts/shorts_catalog.hpp"

namespace vantora::cli {

int run_projects(const ProjectsOptions& options) {
    FileLocks locks;
    auto listed = list_workspace_projects(locks);
    if (!listed) return print_failure(listed.error().message);
    if (options.json) {
        std::cout << json_array(*listed) << std::flush;
        return 0;
    }
    if (listed->empty()) {
        std::cout << "No projects yet." << std::endl;
        return 0;
    }
    std::size_t width = 4;
    // The name column is at least four characters, the header's width, and is counted in
    // characters rather than bytes, so padding lines up for non-ASCII names.
    for (const auto& p : *listed) width = std::max(width, text::char_count(p.name));
    std::cout << fmt::format("{:<{}}  {:>6}  {:>6}  {:>8}\n", "NAME", width, "VIDEOS", "SHORTS", "SIZE");
    for (const auto& p : *listed) {
        // A shorts catalog that cannot be read shows ? instead of failing the whole listing.
        auto shorts = list_shorts(p.path, std::nullopt);
        const std::string count = shorts ? std::to_string(shorts->entries.size()) : "?";
        std::cout << p.name << std::string(width - text::char_count(p.name), ' ')
                  << fmt::format("  {:>6}  {:>6}  {:>8}\n", p.statistics.videoCount, count,
                                 byte_size_text(p.statistics.totalSizeBytes));
    }
    std::cout << std::flush;
    return 0;
}

}  // namespace vantora::cli
