#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "services/tools/tool_locator.hpp"

// The parts of a YouTube download that need no process or file system: the address check, the
// tool's candidate paths and argument lists, the reading of its output lines, the file name and
// the error texts.
namespace vantora::youtube {

inline constexpr std::string_view kEmptyUrlMessage = "URL cannot be empty.";
inline constexpr std::string_view kInvalidUrlMessage = "Enter a valid YouTube video URL.";
// Used when a title cannot be read but the tool said nothing about why.
inline constexpr std::string_view kFallbackTitle = "YouTube Video";
// Where yt-dlp writes the download, inside the project's Temp folder.
inline constexpr std::string_view kOutputTemplate = "youtube_%(id)s.%(ext)s";

// Result of youtube_validate_url. When valid, video_id and normalized_url are set and
// error_message is empty; otherwise only error_message is set.
struct UrlCheck {
    bool valid = false;
    std::optional<std::string> video_id;
    std::optional<std::string> normalized_url;
    std::optional<std::string> error_message;
};

// Trims the address and looks for an 11-character id of ASCII letters, digits, "-" and "_" (the
// rest of the address in any case, anywhere in the text):
// first "youtube.com/watch?…v=<id>", "youtu.be/<id>" or "youtube.com/shorts/<id>", then
// "youtube.com/embed/<id>". Characters after the 11th are ignored. The canonical address is
// "https://www.youtube.com/watch?v=<id>".
//   "  " → "URL cannot be empty."; "youtu.be/abcdefghij" (10) → "Enter a valid YouTube video URL."
UrlCheck check_url(std::string_view url);

// Paths tried for yt-dlp, first to last: the resource folder's binaries/yt-dlp and
// binaries/yt-dlp-real; the program folder's binaries/yt-dlp, binaries/yt-dlp-real and yt-dlp;
// the development folder's binaries/yt-dlp and binaries/yt-dlp-real; "yt-dlp" in the current
// folder. Each name carries the platform's executable suffix. The search path comes after these.
std::vector<std::filesystem::path> bundled_candidates(const ToolSearchRoots& roots);

// "yt-dlp not found. Place yt-dlp in src/binaries/." (".exe" after yt-dlp on Windows).
std::string not_found_message(const ToolSearchRoots& roots);
// "Could not run yt-dlp (<reason>). Place yt-dlp in src/binaries/."
std::string cannot_start_message(const ToolSearchRoots& roots, std::string_view reason);

// Given first on every run: --no-playlist, --ffmpeg-location <folder>, --extractor-args
// youtube:player_client=android,web.
std::vector<std::string> common_args(std::string_view ffmpeg_dir);
// The common arguments, then --print title <url>.
std::vector<std::string> title_args(std::string_view ffmpeg_dir, std::string_view url);
// The common arguments, then --newline --progress --concurrent-fragments 8 -f <best mp4 up to
// 2160p, falling back to any best format> --merge-output-format mp4 -o <template> <url>.
std::vector<std::string> download_args(std::string_view ffmpeg_dir, std::string_view output_template, std::string_view url);

// The title from a finished title query: standard output trimmed ("YouTube Video" when empty) on
// exit code 0; otherwise YTDLP_FAILED "Could not read YouTube video info: <stderr trimmed>", or
// "YouTube Video" when the error output is empty too.
Result<std::string> title_from_query(int exit_code, std::string_view out, std::string_view err);

// What one output line of a download tells us. Lines are trimmed first; blank lines say nothing.
struct LineReport {
    // The line itself when it starts with "ERROR:" or "error:".
    std::optional<std::string> error;
    // Overall progress and its message: 15 + 0.75 × the line's first "<n>%", counted as at most
    // 100 ("Downloading… 42.0%"), or 92 "Merging video…" for a line starting with "[Merger]" or
    // "Merging".
    std::optional<double> progress_percent;
    std::string message;
};
LineReport read_line(std::string_view line);

// Appends an error line to the text gathered so far, one space between lines.
void append_error(std::string& gathered, std::string_view error_line);
// YTDLP_FAILED "YouTube download failed: <gathered trimmed>", or "… Unknown yt-dlp error." when empty.
AppError download_failed(std::string_view gathered);

// The title plus ".mp4", each of <>:"/\|?* replaced by "-", then trimmed.
//   "AC/DC: Live?" → "AC-DC- Live-.mp4"
std::string file_name_for_title(std::string_view title);

// The file the download writes through kOutputTemplate with "--merge-output-format mp4":
// "youtube_<id>.mp4". Known before the download starts, so a download never takes the file of
// another one running in the same folder.  "dQw4w9WgXcQ" → "youtube_dQw4w9WgXcQ.mp4"
std::string downloaded_file_name(std::string_view video_id);

}  // namespace vantora::youtube
