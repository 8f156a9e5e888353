/*
 * Builds a project's list entry from its config, using the given folder as its path and leaving
 * the poster empty.
 */
#include "json/project_records.hpp"

#include <utility>

namespace vantora {

ProjectSummary make_summary(const ProjectConfig& config, std::string folder, ProjectStatistics statistics) {
    return ProjectSummary{config.id,           config.name,         std::move(folder), config.createdAt,
                          config.updatedAt, config.lastOpenedAt, config.favorite,   statistics, std::nullopt};
}

}  // namespace vantora
