#pragma once
#include <filesystem>
#include <optional>
#include <vector>

// Data files that ship with the program (models, font configuration) are found beside it in both
// layouts it runs from: installed, under resources/, and as the build leaves it.
namespace vantora {

// <exe>/resources/<folder>/<name>, then <exe>/<folder>/<name>; nothing without a program folder.
std::vector<std::filesystem::path> beside_program(const std::optional<std::filesystem::path>& exe_dir,
                                                  const char* folder, const std::filesystem::path& name);

// The first candidate that is a regular file.
std::optional<std::filesystem::path> first_regular_file(const std::vector<std::filesystem::path>& candidates);

}  // namespace vantora
