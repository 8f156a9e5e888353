/*
 * Finds the whisper-cli executable and a ggml model across the resource folder, the user data
 * folder under local app data, the source folder and the search path.
 * WhisperSearchRoots::from_tools copies these roots from the FFmpeg search roots. Before each tool
 * search, any release archive unpacked into binaries/whisper_extract/Release is copied into
 * binaries/whisper. The model search checks model names in preference order and, for each name,
 * every model folder, so the preferred name wins over the preferred folder.
 */
#include "services/transcription/whisper_locator.hpp"

#include <system_error>

#include "platform/file_checks.hpp"
#include "platform/paths.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::is_file;

// A whisper.cpp release archive unpacked into the development folder leaves its files in
// binaries/whisper_extract/Release; they are moved into place once.
Result<void> adopt_extracted_release(const WhisperSearchRoots& roots) {
    const fs::path binaries = roots.source_dir / "binaries";
    const fs::path release = binaries / "whisper_extract" / "Release";
    const fs::path target = binaries / "whisper";
    std::error_code ec;
    // The copy is skipped once whisper-cli is already in binaries/whisper, or when there is no
    // Release folder, so later calls do nothing.
    if (is_file(target / ("whisper-cli" + roots.exe_suffix)) || !fs::is_directory(release, ec)) return {};
    fs::create_directories(target, ec);
    // A failure to open or step through the Release folder is WHISPER_FAILED "Read whisper".
    fs::directory_iterator it(release, ec);
    if (ec) return fail(AppError::os("WHISPER_FAILED", "Read whisper", ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(AppError::os("WHISPER_FAILED", "Read whisper", ec));
        std::error_code copy_ec;
        // Subfolders are copied too, and existing files are overwritten. A failed copy only sets
        // copy_ec and the loop goes on. The Release folder itself stays in place.
        fs::copy(it->path(), target / it->path().filename(),
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive, copy_ec);
    }
    return {};
}

}  // namespace

WhisperSearchRoots WhisperSearchRoots::from_tools(const ToolSearchRoots& tools) {
    WhisperSearchRoots roots;
    roots.resource_dir = tools.resource_dir;
    // With no local app data folder, user_data_dir stays empty; the model download then reports
    // NoDataFolder.
    if (auto data = platform::local_app_data_dir()) roots.user_data_dir = *data / "Vantora";
    roots.source_dir = tools.source_dir;
    roots.exe_suffix = tools.exe_suffix;
    roots.search_path = tools.search_path;
    return roots;
}

std::vector<std::string> whisper_model_names(std::string_view caption_language) {
    std::vector<std::string> names;
    // For "english" the list starts with base, small and tiny, so ggml-base.bin is preferred over
    // an installed ggml-small-q5_1.bin. Other languages start with ggml-small-q5_1.bin.
    if (caption_language == "english") names = {"ggml-base.bin", "ggml-small.bin", "ggml-tiny.bin"};
    for (const char* name : {"ggml-small-q5_1.bin", "ggml-small.bin", "ggml-medium.bin", "ggml-base.bin", "ggml-tiny.bin",
                             "ggml-base.en.bin", "ggml-small.en.bin", "ggml-tiny.en.bin", "ggml-base.bin",
                             "ggml-small.bin"}) {
        names.emplace_back(name);
    }
    return names;
}

std::vector<fs::path> whisper_model_dirs(const WhisperSearchRoots& roots) {
    std::vector<fs::path> dirs;
    // Folders are searched in order: resource, then user data (where the download installs), then
    // source.
    if (roots.resource_dir) dirs.push_back(*roots.resource_dir / "models");
    if (roots.user_data_dir) dirs.push_back(*roots.user_data_dir / "models");
    dirs.push_back(roots.source_dir / "models");
    return dirs;
}

std::vector<fs::path> whisper_tool_candidates(const WhisperSearchRoots& roots) {
    std::vector<fs::path> bases;
    if (roots.resource_dir) bases.push_back(*roots.resource_dir);
    bases.push_back(roots.source_dir);
    std::vector<fs::path> out;
    for (const auto& base : bases) {
        // For each base folder, each name is tried first in binaries/whisper and then in binaries.
        // This runs from <resource>/binaries/whisper/whisper-cli to <source>/binaries/main.
        // Search-path folders are tried last and only for whisper-cli.
        for (const char* name : {"whisper-cli", "whisper", "main"}) {
            const std::string file = name + roots.exe_suffix;
            out.push_back(base / "binaries" / "whisper" / file);
            out.push_back(base / "binaries" / file);
        }
    }
    for (const auto& dir : roots.search_path) out.push_back(dir / ("whisper-cli" + roots.exe_suffix));
    return out;
}

Result<fs::path> locate_whisper_tool(const WhisperSearchRoots& roots) {
    if (auto adopted = adopt_extracted_release(roots); !adopted) return fail(std::move(adopted.error()));
    for (const auto& candidate : whisper_tool_candidates(roots)) {
        // A candidate must pass is_file; the FFmpeg search uses entry_exists instead.
        if (is_file(candidate)) return candidate;
    }
    return fail(AppError::plain("WHISPER_NOT_FOUND", "Whisper speech engine not found. Restart the app after install."));
}

std::optional<fs::path> find_whisper_model(const WhisperSearchRoots& roots, const std::vector<std::string>& names) {
    const auto dirs = whisper_model_dirs(roots);
    for (const auto& name : names) {
        for (const auto& dir : dirs) {
            if (is_file(dir / name)) return dir / name;
        }
    }
    return std::nullopt;
}

Result<fs::path> locate_whisper_model(const WhisperSearchRoots& roots, std::string_view caption_language) {
    if (auto found = find_whisper_model(roots, whisper_model_names(caption_language))) return *found;
    return fail(AppError::plain("WHISPER_MODEL_NOT_FOUND", "Whisper model not found. Run scripts\\install-whisper.bat."));
}

}  // namespace vantora
