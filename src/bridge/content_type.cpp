/*
 * Maps a file path's extension to a MIME type and builds a Content-Disposition value for
 * downloads. content_type_for keeps only the last path component, lowercases what follows its last
 * dot and scans a fixed table. attachment_disposition picks a bare file name and writes it twice:
 * as a quoted ASCII fallback and percent-encoded for filename*.
 */
#include "bridge/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "core/utf8.hpp"

namespace vantora::bridge {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> types{{
        {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
        {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"},
        {"ico", "image/x-icon"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
        {"otf", "font/otf"}, {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mov", "video/quicktime"}, {"webm", "video/webm"},
        {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"}, {"m4a", "audio/mp4"}, {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"}, {"ass", "text/plain; charset=utf-8"}, {"txt", "text/plain; charset=utf-8"},
        {"log", "text/plain; charset=utf-8"},
    }};
    // Both separators count, so "C:\dir\a.PNG" and "/dir/a.png" reduce to the bare name before the
    // extension is sought.
    const auto slash = path.find_last_of("/\\");
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot decides: "clip.final.MP4" gives "MP4", lowered to "mp4". A name ending in a dot
    // gives an empty extension, which matches no entry.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : types) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

std::string attachment_disposition(std::string_view name, const std::filesystem::path& file) {
    std::string chosen(name);
    // An empty name falls back to the file's own name, and to "download" when path_utf8 yields
    // nothing for it.
    if (chosen.empty()) chosen = path_utf8(file.filename()).value_or("download");
    // A name is a name: whatever comes before its last separator goes.
    if (const auto slash = chosen.find_last_of("/\\"); slash != std::string::npos) chosen.erase(0, slash + 1);
    // Needed after the trim: a name such as "dir/" leaves nothing.
    if (chosen.empty()) chosen = "download";
    std::string plain;
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : chosen) {
        const bool printable = c >= 0x20 && c < 0x7f;
        // Quotes, backslashes, control bytes and bytes above 0x7e become '_', so they can neither
        // close the quoted text nor break the header.
        plain += printable && c != '"' && c != '\\' ? static_cast<char>(c) : '_';
        // Letters, digits and these token characters pass as they are; any other byte becomes %XX
        // from its two nibbles, so a space gives "%20".
        if (std::isalnum(c) != 0 || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace vantora::bridge
