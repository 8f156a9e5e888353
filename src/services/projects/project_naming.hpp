#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/project_records.hpp"

// How a project is named when an import makes one, the same way the window's Home screen does.
// Pure: the date and the existing names are given.
namespace vantora {

// "2025-03-05": a date text without "/" (which a project name may not hold).
std::string date_text(int year, unsigned month, unsigned day);

// The name for an import of `file_name`: the last extension dropped, white space trimmed, each of
// < > : " / \ | ? * replaced by "-", the first 60 characters (code points) kept and trimmed again;
// when nothing is left, "Project " + `date`.
//   "My:Clip?.mp4" → "My-Clip-", "archive.tar.mkv" → "archive.tar", ".mp4" → "Project 2025-03-05".
std::string project_name_for_file(std::string_view file_name, std::string_view date);

// "YouTube <video id>", or "YouTube Import" without one.
std::string project_name_for_youtube(const std::optional<std::string>& video_id);

// `name`, or when it equals an existing name regardless of case, `name` + " 2", " 3", … until free:
// with "My-Clip-" taken, "my-clip-" → "my-clip- 2".
std::string unique_project_name(std::string_view name, const std::vector<std::string>& existing);

// The listed project a user means by `name` (already trimmed): the first of `listed` with exactly
// that name, else the first whose name differs only in letter case; none when no name matches.
std::optional<ProjectSummary> project_named(const std::vector<ProjectSummary>& listed, std::string_view name);

}  // namespace vantora
