#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

// Where the whisper.cpp tool and its ggml models are looked for. Built from the application's
// tool roots plus the user's data folder; tests build their own.
struct WhisperSearchRoots {
    // The installed program's resource folder (tools in binaries/, models in models/).
    std::optional<std::filesystem::path> resource_dir;
    // <LocalAppData>/Vantora: where the improved model is downloaded to (models/ inside).
    std::optional<std::filesystem::path> user_data_dir;
    // The development folder fixed at build time (<repo>/src).
    std::filesystem::path source_dir;
    std::string exe_suffix;
    // Consulted after every bundled location, for "whisper-cli" only (other names there may be
    // unrelated programs: "main", or the Python package's "whisper").
    std::vector<std::filesystem::path> search_path;

    // `tools` plus the platform's local application-data folder + "/Vantora".
    static WhisperSearchRoots from_tools(const ToolSearchRoots& tools);
};

// Model file names in search order for a caption language: for "english" first ggml-base.bin,
// ggml-small.bin, ggml-tiny.bin; then for every language ggml-small-q5_1.bin, ggml-small.bin,
// ggml-medium.bin, ggml-base.bin, ggml-tiny.bin; then ggml-base.en.bin, ggml-small.en.bin,
// ggml-tiny.en.bin, ggml-base.bin, ggml-small.bin (repeats kept: the order is what matters).
std::vector<std::string> whisper_model_names(std::string_view caption_language);

// Folders searched for models, in order: resource, user data, development (each + "/models").
std::vector<std::filesystem::path> whisper_model_dirs(const WhisperSearchRoots& roots);

// Every path locate_whisper_tool tries, first to last: for the resource folder then the
// development folder, each name (whisper-cli, whisper, main + suffix) as binaries/whisper/<name>
// then binaries/<name>; finally whisper-cli on the search path.
std::vector<std::filesystem::path> whisper_tool_candidates(const WhisperSearchRoots& roots);

// First existing candidate. Before searching, a development folder that has
// binaries/whisper_extract/Release but no binaries/whisper/whisper-cli gets that folder's entries
// copied into binaries/whisper (copy errors ignored; an unreadable listing is WHISPER_FAILED
// "Read whisper: <reason>"). Nothing found: WHISPER_NOT_FOUND
// "Whisper speech engine not found. Restart the app after install."
Result<std::filesystem::path> locate_whisper_tool(const WhisperSearchRoots& roots);

// First existing <dir>/<name> over whisper_model_dirs × whisper_model_names (names outer, folders
// inner). Nothing found: WHISPER_MODEL_NOT_FOUND "Whisper model not found. Run scripts\install-whisper.bat."
Result<std::filesystem::path> locate_whisper_model(const WhisperSearchRoots& roots, std::string_view caption_language);

// The first of `names` found in the model folders (same order rules), or none.
std::optional<std::filesystem::path> find_whisper_model(const WhisperSearchRoots& roots,
                                                        const std::vector<std::string>& names);

}  // namespace vantora
