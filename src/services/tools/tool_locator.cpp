/*
 * Builds the ordered list of places a bundled command-line tool may live, from the resource
 * folder, the source folder's binaries, the executable's folder and the search path.
 * find_tool_executable walks that list and returns the first path that exists.
 * verify_tool_executable then checks that the path is a regular file. tool_version runs the tool
 * with "-version" and keeps the first line of its standard output.
 */
#include "services/tools/tool_locator.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "platform/file_checks.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace vantora {

namespace fs = std::filesystem;

std::vector<fs::path> tool_candidates(std::string_view base_name, const ToolSearchRoots& roots) {
    const std::string base(base_name);
    // Three file names are tried: the plain name, a "-real" variant and a target-triple variant,
    // each ending in the platform's executable suffix (for example "ffmpeg.exe",
    // "ffmpeg-real.exe").
    const std::string plain = base + roots.exe_suffix;
    const std::string real = base + "-real" + roots.exe_suffix;
    const std::string triple = base + "-x86_64-pc-windows-msvc" + roots.exe_suffix;
    std::vector<fs::path> out;
    if (roots.resource_dir) {
        const auto& r = *roots.resource_dir;
        // The resource folder comes first, so a packaged tool wins over one in the source folder,
        // next to the executable or on the search path.
        out.insert(out.end(), {r / "binaries" / plain, r / "binaries" / real, r / "binaries" / triple, r / plain, r / real});
    }
    const auto& s = roots.source_dir;
    out.insert(out.end(), {s / "binaries" / plain, s / "binaries" / real, s / "binaries" / triple});
    if (roots.exe_dir) {
        out.insert(out.end(), {*roots.exe_dir / "binaries" / plain, *roots.exe_dir / plain});
    }
    // Search-path folders are tried only with the plain name, after every bundled location.
    for (const auto& dir : roots.search_path) out.push_back(dir / plain);
    return out;
}

std::string development_binaries_hint(const ToolSearchRoots& roots) {
    return roots.source_dir.filename().string() + "/binaries/";
}

Result<fs::path> find_tool_executable(std::string_view base, const ToolSearchRoots& roots) {
    for (const auto& candidate : tool_candidates(base, roots)) {
        // A dangling link still stops the search: the name is taken.
        if (platform::entry_exists(candidate)) return candidate;
    }
    // {0} is the base name, {1} the suffix and {2} the hint. For "ffprobe", ".exe" and source
    // folder ".../src" this gives "Place ffprobe.exe in src/binaries/." The FFMPEG_NOT_FOUND code
    // is used for every tool.
    return fail(AppError::formatted("FFMPEG_NOT_FOUND", "Bundled {0} was not found. Place {0}{1} in {2}.", base,
                                    roots.exe_suffix, development_binaries_hint(roots)));
}

Result<void> verify_tool_executable(const fs::path& path, std::string_view base) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return fail(AppError::formatted("FFMPEG_NOT_FOUND", "{} binary not found at {}", base, path.string()));
    }
    return {};
}

std::optional<std::string> first_output_line(std::string_view output) {
    if (output.empty() || !is_valid_utf8(output)) return std::nullopt;
    // When there is no newline, find returns npos and substr keeps the whole output as the line.
    auto line = output.substr(0, output.find('\n'));
    // Removes the carriage return of a CRLF line ending, so "x\r\ny" gives "x".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::optional<std::string> tool_version(const fs::path& path) {
    auto run = platform::run_process({.program = path, .args = {"-version"}});
    if (!run) return std::nullopt;
    return first_output_line(run->out);
}

}  // namespace vantora
