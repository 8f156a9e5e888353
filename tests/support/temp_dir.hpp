#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vantora::testing {

// A fresh folder under the system temp folder (or under `parent`), removed with everything in it
// on destruction.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);
// A small executable shell script (test stand-in for a tool).
void write_script(const std::filesystem::path& path, std::string_view body);

}  // namespace vantora::testing
