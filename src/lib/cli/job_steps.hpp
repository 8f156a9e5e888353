#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/project_records.hpp"
#include "lib/cli/cli_session.hpp"
#include "services/tools/tool_locator.hpp"

// The steps the subcommands share: what the user named, the checks made before any work, the
// project, bringing the video in, and copying the results out.
namespace vantora::cli {

// A video file, or a YouTube address.
struct Source {
    bool address = false;
    // The file's path, or the checked address in its canonical form.
    std::string value;
    // The address's video id.
    std::optional<std::string> video_id;
};

// What `text` names, without touching anything but the given fact (`is_file`: a regular file is
// at that path). A file wins; then an address that passes the window's check; a text that looks
// like an address but fails it (a scheme, "www.", a YouTube host) is INVALID_YOUTUBE_URL with the
// check's message ("Enter a valid YouTube video URL."); anything else is taken as a file path.
Result<Source> classify_source(std::string_view text, bool is_file);

// classify_source on the real file system, then for a file the import's validation (the window's
// messages: "The selected file does not exist.", "Unsupported format …"). Addresses are refused
// with INVALID_SOURCE when `addresses` is false.
Result<Source> check_source(std::string_view text, bool addresses);

// Every tool the job will need, located before it starts: FFmpeg and FFprobe, yt-dlp for an
// address, and for captions in `caption_language` the speech tool and a model. The application's
// own not-found errors.
Result<void> check_tools(const ToolSearchRoots& tools, const Source& source,
                         const std::optional<std::string>& caption_language);

// The folder results are copied to, made when missing. WRITE_FAILED "Failed to create output
// folder: <reason>".
Result<std::filesystem::path> prepare_out_folder(std::string_view folder);

// A job's request with everything the user gave checked, before any work starts.
struct CheckedRequest {
    Source source;
    std::filesystem::path out;
};
// check_source, the project name rule for `project`, check_tools (with the speech tool when
// `caption_language` is given), then prepare_out_folder: the first refusal.
Result<CheckedRequest> check_request(std::string_view input, bool addresses, const std::optional<std::string>& project,
                                     const std::optional<std::string>& caption_language, std::string_view out);

struct ProjectRef {
    std::string id;
    std::string name;
    std::filesystem::path folder;
};

// The project named `name` (the project name rule applies; one whose name matches regardless of
// case counts), opened as the window opens it; made when there is none. Without a name, a new
// project named the way the window's Home names one for this file or address.
Result<ProjectRef> project_for(FileLocks& locks, const std::optional<std::string>& name, const Source& source);

// Brings the video into the project on the calling thread: the download first for an address,
// then the import (a hashing copy for a file, the window's fast copy for a download). A video
// whose content the project already holds is used as it is.
Result<ImportedVideo> bring_in(CliSession& session, const ProjectRef& project, const Source& source);

// `file_name`, or when `taken` says so, "<stem>-2<extension>", "-3", … until free:
// "short_001_30s.mp4" with itself taken → "short_001_30s-2.mp4".
std::string free_name(const std::string& file_name, const std::function<bool(const std::string&)>& taken);

// Copies every file into `folder` under a free name (a file already there is never replaced),
// each through a hidden temporary name, so a failed copy leaves nothing. COPY_FAILED "Failed to
// copy <name> to the output folder: <reason>".
Result<std::vector<std::filesystem::path>> copy_out(const std::vector<std::filesystem::path>& files,
                                                    const std::filesystem::path& folder);

// Records as the JSON array --json prints: pretty, with a final line break.
template <typename Records>
std::string json_array(const Records& records) {
    json::Json array = json::Json::array();
    for (const auto& r : records) array.push_back(to_json(r));
    return json::write_pretty(array) + "\n";
}

// The folder shown to the user: absolute, without "." parts.
std::string shown_folder(const std::filesystem::path& folder);

}  // namespace vantora::cli
