/*
 * Pure rules around yt-dlp, with no process started here. check_url recognises a YouTube address
 * and rebuilds it from the 11-character id. bundled_candidates lists where the tool is looked for,
 * and the *_args functions build its argument lists. title_from_query interprets the title query.
 * During a download, each output line goes through read_line, error lines are gathered with
 * append_error, and download_failed turns the gathered text into the final error. File names come
 * from either the title or the id.
 */
#include "services/youtube/youtube_rules.hpp"

#include <algorithm>
#include <charconv>

#include <re2/re2.h>

#include "core/unicode_text.hpp"

namespace vantora::youtube {

namespace fs = std::filesystem;

namespace {

// Tried in this order; the first that matches anywhere in the address gives the id. Only the
// address around the id is read in any case: case folding inside the id would let the Kelvin sign
// (U+212A) stand for "k" and the long s (U+017F) for "s".
const RE2& watch_pattern() {
    static const RE2 re(R"((?i:youtube\.com/watch\?.*v=|youtu\.be/|youtube\.com/shorts/)([a-zA-Z0-9_-]{11}))");
    return re;
}

const RE2& embed_pattern() {
    static const RE2 re(R"((?i:youtube\.com/embed/)([a-zA-Z0-9_-]{11}))");
    return re;
}

const RE2& percent_pattern() {
    // Captures the first integer or decimal number directly followed by '%'.
    static const RE2 re(R"((\d+(?:\.\d+)?)%)");
    return re;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes) {
        if (text.starts_with(p)) return true;
    }
    return false;
}

std::string binaries_hint_text(const ToolSearchRoots& roots) {
    return "Place yt-dlp" + roots.exe_suffix + " in " + development_binaries_hint(roots) + ".";
}

}  // namespace

UrlCheck check_url(std::string_view url) {
    const auto trimmed = text::trim(url);
    if (trimmed.empty()) return {.error_message = std::string(kEmptyUrlMessage)};
    const re2::StringPiece input(trimmed.data(), trimmed.size());
    std::string id;
    // The watch, short-link and shorts forms are tried before the embed form. Any match is
    // rewritten to one canonical watch address.
    if (RE2::PartialMatch(input, watch_pattern(), &id) || RE2::PartialMatch(input, embed_pattern(), &id)) {
        return {.valid = true, .video_id = id, .normalized_url = "https://www.youtube.com/watch?v=" + id};
    }
    return {.error_message = std::string(kInvalidUrlMessage)};
}

std::vector<fs::path> bundled_candidates(const ToolSearchRoots& roots) {
    // Within each folder the plain name comes before the -real variant.
    const std::string plain = "yt-dlp" + roots.exe_suffix;
    const std::string real = "yt-dlp-real" + roots.exe_suffix;
    std::vector<fs::path> out;
    if (roots.resource_dir) {
        out.insert(out.end(), {*roots.resource_dir / "binaries" / plain, *roots.resource_dir / "binaries" / real});
    }
    if (roots.exe_dir) {
        const auto& e = *roots.exe_dir;
        // The executable's folder is also tried directly, besides its binaries/ folder.
        out.insert(out.end(), {e / "binaries" / plain, e / "binaries" / real, e / plain});
    }
    out.insert(out.end(), {roots.source_dir / "binaries" / plain, roots.source_dir / "binaries" / real});
    // The bare file name is the final candidate, after every folder.
    out.emplace_back(plain);
    return out;
}

std::string not_found_message(const ToolSearchRoots& roots) {
    return "yt-dlp not found. " + binaries_hint_text(roots);
}

std::string cannot_start_message(const ToolSearchRoots& roots, std::string_view reason) {
    return "Could not run yt-dlp (" + std::string(reason) + "). " + binaries_hint_text(roots);
}

std::vector<std::string> common_args(std::string_view ffmpeg_dir) {
    return {"--no-playlist", "--ffmpeg-location", std::string(ffmpeg_dir), "--extractor-args",
            "youtube:player_client=android,web"};
}

std::vector<std::string> title_args(std::string_view ffmpeg_dir, std::string_view url) {
    auto args = common_args(ffmpeg_dir);
    args.insert(args.end(), {"--print", "title", std::string(url)});
    return args;
}

std::vector<std::string> download_args(std::string_view ffmpeg_dir, std::string_view output_template,
                                       std::string_view url) {
    auto args = common_args(ffmpeg_dir);
    args.insert(args.end(),
                {"--newline", "--progress", "--concurrent-fragments", "8", "-f",
                 "bv*[height<=2160][ext=mp4]+ba[ext=m4a]/bv*[height<=2160]+ba/b[height<=2160][ext=mp4]/b[height<=2160]/b",
                 "--merge-output-format", "mp4", "-o", std::string(output_template), std::string(url)});
    return args;
}

Result<std::string> title_from_query(int exit_code, std::string_view out, std::string_view err) {
    // Exit 0 with empty output gives the fallback title. A failure with an empty standard error
    // also gives the fallback title rather than an error.
    if (exit_code == 0) {
        const auto title = text::trim(out);
        return std::string(title.empty() ? kFallbackTitle : title);
    }
    const auto reason = text::trim(err);
    if (reason.empty()) return std::string(kFallbackTitle);
    return fail(AppError::plain("YTDLP_FAILED", "Could not read YouTube video info: " + std::string(reason)));
}

LineReport read_line(std::string_view raw) {
    const auto line = text::trim(raw);
    LineReport report;
    if (line.empty()) return report;
    // An error line is still scanned for a percent, so one report can carry both.
    if (starts_with_any(line, {"ERROR:", "error:"})) report.error = std::string(line);
    // A line holding '%' is never read as a merge line, because of the else branch below.
    if (line.find('%') != std::string_view::npos) {
        std::string number;
        double value = 0;
        if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), percent_pattern(), &number)) {
            const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (ec == std::errc() && end == number.data() + number.size()) {
                // A size estimate that fell short can show more than 100 %.
                value = std::min(value, 100.0);
                // Download maps onto 15–90 %: 40 % gives 15 + 30 = 45. The merge step then reports
                // 92.
                report.progress_percent = 15.0 + 0.75 * value;
                report.message = fmt::format("Downloading… {:.1f}%", value);
            }
        }
    } else if (starts_with_any(line, {"[Merger]", "Merging"})) {
        report.progress_percent = 92.0;
        report.message = "Merging video…";
    }
    return report;
}

void append_error(std::string& gathered, std::string_view error_line) {
    // Gathered error lines are joined by single spaces.
    if (!gathered.empty()) gathered += ' ';
    gathered += error_line;
}

AppError download_failed(std::string_view gathered) {
    const auto reason = text::trim(gathered);
    return AppError::plain("YTDLP_FAILED",
                           "YouTube download failed: " + std::string(reason.empty() ? "Unknown yt-dlp error." : reason));
}

std::string file_name_for_title(std::string_view title) {
    std::string name(title);
    name += ".mp4";
    // Characters not allowed in Windows file names become '-'. The trim after appending ".mp4"
    // only removes leading spaces: "  A/B: C?" → "A-B- C-.mp4".
    for (char& c : name) {
        switch (c) {
            case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
                c = '-';
                break;
            default:
                break;
        }
    }
    return std::string(text::trim(name));
}

// Built from the video id alone, so it depends on nothing in the title.
std::string downloaded_file_name(std::string_view video_id) { return "youtube_" + std::string(video_id) + ".mp4"; }

}  // namespace vantora::youtube
