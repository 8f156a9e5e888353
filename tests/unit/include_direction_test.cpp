// Keeps the source tree's layering true: includes run lib → bridge → commands → services →
// {json, platform, core}, core includes nothing else of src/, the shared state directly in
// services/ includes no subsystem, and the service subsystems use each other in one direction only.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Top folder of a path relative to src/: "services/shorts/x.hpp" → "services".
std::string layer_of(const std::string& path) { return path.substr(0, path.find('/')); }

// "services/shorts/x.hpp" → "shorts"; files directly in services/ (shared state) → "".
std::string subsystem_of(const std::string& path) {
    // For "services/shorts/x.hpp", first is 8 and second 15, giving the 6 letters from 9,
    // "shorts"; "services/app_context.hpp" has no second slash, so the result is empty.
    const auto first = path.find('/');
    const auto second = path.find('/', first + 1);
    if (layer_of(path) != "services" || second == std::string::npos) return "";
    return path.substr(first + 1, second - first - 1);
}

// Why `file` may not include `included` (both relative to src/), or nothing when it may.
std::optional<std::string> layer_violation(const std::string& file, const std::string& included) {
    // Each layer may include itself and layers further along lib, bridge, commands, services,
    // json, platform, core, except that json and platform may reach only core besides themselves,
    // not each other.
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"lib", {"lib", "bridge", "commands", "services", "json", "platform", "core"}},
        {"bridge", {"bridge", "commands", "services", "json", "platform", "core"}},
        {"commands", {"commands", "services", "json", "platform", "core"}},
        {"services", {"services", "json", "platform", "core"}},
        {"json", {"json", "core"}},
        {"platform", {"platform", "core"}},
        {"core", {"core"}},
    };
    const std::string from = layer_of(file);
    const std::string to = layer_of(included);
    const auto rule = allowed.find(from);
    // The including file's layer is checked first, so a file outside the known layers is refused
    // even when it includes a third-party header.
    if (rule == allowed.end()) return "files in src/" + from + "/ belong to no known layer";
    if (!allowed.contains(to)) return std::nullopt;  // not a file of src/ (a third-party header)
    if (!rule->second.contains(to)) return from + "/ may not include " + to + "/";
    // The state every subsystem shares would otherwise make each depend on the one it names.
    if (from == "services" && subsystem_of(file).empty() && !subsystem_of(included).empty()) {
        // For example services/app_context.hpp including services/shorts/shorts_catalog.hpp is
        // refused here even though both lie in services/.
        return "shared state in services/ may not include a subsystem (services/" + subsystem_of(included) + "/)";
    }
    return std::nullopt;
}

// One quoted include found in a source file, with its 1-based line number.
struct IncludeLine {
    std::string file;  // relative to src/
    int line = 0;
    std::string included;
};

std::vector<IncludeLine> quoted_includes(const fs::path& src) {
    std::vector<IncludeLine> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        // Only regular .cpp and .hpp files count, and anything under binaries/ or models/ is
        // skipped.
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        // generic_string uses '/' separators on every platform, matching the '/' searches in
        // layer_of and subsystem_of.
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        if (relative.starts_with("binaries/") || relative.starts_with("models/")) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            const auto start = text.find_first_not_of(" \t");
            // Only lines whose first non-blank text is "#include" qualify; angle-bracket includes
            // contain no quote and are dropped.
            if (start == std::string::npos || text.compare(start, 8, "#include") != 0) continue;
            const auto open = text.find('"', start);
            const auto close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close == std::string::npos) continue;
            found.push_back({relative, number, text.substr(open + 1, close - open - 1)});
        }
    }
    // Directory iteration order is unspecified, so sorting by file and line makes the reports, and
    // the include kept for each subsystem pair, the same on every run.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    return found;
}

// An include line that closes a cycle between service subsystems, if any.
std::optional<IncludeLine> subsystem_cycle(const std::vector<IncludeLine>& includes) {
    // Only edges between two different subsystems are kept; files directly in services/ have no
    // subsystem and are ignored.
    std::map<std::string, std::map<std::string, IncludeLine>> uses;  // from → to → first include
    for (const auto& inc : includes) {
        const std::string from = subsystem_of(inc.file);
        const std::string to = subsystem_of(inc.included);
        if (from.empty() || to.empty() || from == to) continue;
        // try_emplace keeps the first include seen for each pair, which after sorting is the
        // earliest by file and line.
        uses[from].try_emplace(to, inc);
    }
    // Depth-first search; an edge back into the current path closes a cycle.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::optional<IncludeLine> cycle;
    // state reads through operator[], so a node never seen counts as 0, unvisited.
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        for (const auto& [next, inc] : uses[node]) {
            // Once a cycle is found, every pending loop returns and the recursion unwinds without
            // visiting more nodes.
            if (cycle) return;
            if (state[next] == 1) cycle = inc;
            else if (state[next] == 0) visit(next);
        }
        state[node] = 2;
    };
    for (const auto& [node, _] : uses) {
        if (!cycle && state[node] == 0) visit(node);
    }
    return cycle;
}

TEST(IncludeDirection, TheRuleRefusesBackwardIncludes) {
    struct Case {
        const char* file;
        const char* included;
        bool allowed;
    };
    const Case cases[] = {
        {"lib/application.hpp", "bridge/command_router.hpp", true},
        {"commands/projects.cpp", "services/projects/project_service.hpp", true},
        {"services/shorts/short_render.cpp", "platform/process.hpp", true},
        {"platform/process.hpp", "core/app_error.hpp", true},
        {"services/clips/x.cpp", "nlohmann/json.hpp", true},
        {"services/shorts/x.cpp", "bridge/event_hub.hpp", false},
        {"services/app_context.hpp", "lib/application.hpp", false},
        {"services/app_context.hpp", "services/shorts/shorts_catalog.hpp", false},
        {"services/app_context.hpp", "platform/catalog_lock.hpp", true},
        {"services/shorts/shorts_catalog.cpp", "services/app_context.hpp", true},
        {"commands/shorts.cpp", "bridge/command_router.hpp", false},
        {"bridge/http_bridge.cpp", "lib/application.hpp", false},
        {"platform/posix/process_posix.cpp", "services/tools/tool_locator.hpp", false},
        {"platform/file_store.cpp", "json/json.hpp", false},
        {"core/utf8.cpp", "platform/paths.hpp", false},
        {"json/reader.cpp", "services/app_context.hpp", false},
        {"extra/thing.cpp", "core/utf8.hpp", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!layer_violation(c.file, c.included).has_value(), c.allowed) << c.file << " → " << c.included;
    }
}

// The include between services/ shared state and shorts has no subsystem on one side, so it is not
// an edge.
TEST(IncludeDirection, ACycleBetweenSubsystemsIsFound) {
    const std::vector<IncludeLine> one_way = {
        {"services/shorts/a.cpp", 3, "services/captions/b.hpp"},
        {"services/captions/b.cpp", 4, "services/projects/c.hpp"},
        {"services/shorts/a.cpp", 5, "services/app_context.hpp"},
        {"services/app_context.hpp", 6, "services/shorts/a.hpp"},
    };
    EXPECT_FALSE(subsystem_cycle(one_way).has_value());
    auto looped = one_way;
    looped.push_back({"services/projects/c.cpp", 9, "services/shorts/a.hpp"});
    const auto cycle = subsystem_cycle(looped);
    ASSERT_TRUE(cycle.has_value());
    EXPECT_TRUE(cycle->file.starts_with("services/"));
}

// Scans the real source tree; requiring core/ and more than 100 includes keeps a wrong or empty
// directory from passing with nothing to check.
TEST(IncludeDirection, EveryIncludeUnderSrcFollowsTheLayers) {
    const fs::path src = platform::source_dir();
    ASSERT_TRUE(fs::is_directory(src / "core")) << src;
    const auto includes = quoted_includes(src);
    ASSERT_GT(includes.size(), 100u);
    for (const auto& inc : includes) {
        if (auto why = layer_violation(inc.file, inc.included)) {
            // ADD_FAILURE lets the loop report every offending include as file:line instead of
            // stopping at the first.
            ADD_FAILURE() << "src/" << inc.file << ":" << inc.line << ": includes \"" << inc.included << "\": " << *why;
        }
    }
    // At most one cycle is reported per run.
    if (auto cycle = subsystem_cycle(includes)) {
        ADD_FAILURE() << "src/" << cycle->file << ":" << cycle->line << ": includes \"" << cycle->included
                      << "\", which closes a cycle between service subsystems";
    }
}

}  // namespace
}  // namespace vantora
