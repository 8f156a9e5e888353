#include "target_path.hpp"

namespace hushlaunch {
namespace {

template <class CharT>
struct SplitPath {
    std::basic_string_view<CharT> folder;     // up to and including the last separator
    std::basic_string_view<CharT> stem;
    std::basic_string_view<CharT> extension;  // with its dot, or empty
};

template <class CharT>
SplitPath<CharT> split(std::basic_string_view<CharT> path, std::basic_string_view<CharT> separators) {
    const auto cut = path.find_last_of(separators);
    const auto name_start = cut == path.npos ? 0 : cut + 1;
    const auto name = path.substr(name_start);
    auto dot = name.rfind(CharT('.'));
    // A leading dot marks a hidden file, not an extension.
    if (dot == 0) dot = name.npos;
    return {path.substr(0, name_start), name.substr(0, dot),
            dot == name.npos ? name.substr(name.size()) : name.substr(dot)};
}

}  // namespace

std::string posix_target_path(std::string_view self_path) {
    const auto parts = split<char>(self_path, "/");
    if (parts.stem.empty()) return {};
    std::string out(parts.folder);
    out.append(parts.stem).append("-real").append(parts.extension);
    return out;
}

std::wstring windows_target_path(std::wstring_view self_path) {
    const auto parts = split<wchar_t>(self_path, L"\\/");
    if (parts.stem.empty()) return {};
    std::wstring out(parts.folder);
    out.append(parts.stem).append(L"-real.exe");
    return out;
}

}  // namespace hushlaunch
