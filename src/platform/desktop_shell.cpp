/*
 * Pure URL and file-name helpers for the desktop shell, with no state. classify_navigation decides
 * where a navigation goes by comparing origins from url_origin, which parses the text by hand on
 * top of url_scheme. The file-dialog helpers turn an extension into a glob that ignores letter
 * case, or append it to a name that has none.
 */
#include "platform/desktop_shell.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace vantora::platform {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The scheme of an absolute URL in lower case, or empty when there is none.
std::string url_scheme(std::string_view url) {
    const auto colon = url.find(':');
    // A leading colon (":x") means an empty scheme, so the URL counts as having none.
    if (colon == std::string_view::npos || colon == 0) return {};
    const auto scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
    const bool valid = std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return valid ? lower(scheme) : std::string();
}

}  // namespace

std::string url_origin(std::string_view url) {
    const auto scheme = url_scheme(url);
    if (scheme.empty()) return {};
    // Skips "scheme:". The lowered scheme has the same length as the original, so the index still
    // lines up.
    auto rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return {};
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    // Credentials are not part of the origin ("http://user@host/").
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return {};
    return scheme + "://" + lower(authority);
}

NavigationTarget classify_navigation(std::string_view uri, std::string_view page_url) {
    const auto scheme = url_scheme(uri);
    if (scheme == "about") return NavigationTarget::Window;
    const auto origin = url_origin(uri);
    // The origin must be non-empty, so two URLs without an authority (two about: pages aside)
    // never count as the same origin.
    if (!origin.empty() && origin == url_origin(page_url)) return NavigationTarget::Window;
    if (scheme == "mailto") return NavigationTarget::SystemBrowser;
    // "http:foo" has no authority and falls through to Blocked.
    if ((scheme == "http" || scheme == "https") && !origin.empty()) return NavigationTarget::SystemBrowser;
    return NavigationTarget::Blocked;
}

std::string case_insensitive_glob(std::string_view extension) {
    std::string glob = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            glob += '[';
            glob += static_cast<char>(std::tolower(u));
            glob += static_cast<char>(std::toupper(u));
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

std::filesystem::path with_default_extension(const std::filesystem::path& path, std::string_view extension) {
    // A path ending in a separator has an empty file name and is left alone. A dot-file such as
    // ".clip" has no extension, so it becomes ".clip.mp4".
    if (extension.empty() || path.filename().empty() || path.filename().has_extension()) return path;
    auto out = path;
    out += utf8_path(".");
    out += utf8_path(extension);
    return out;
}

}  // namespace vantora::platform
