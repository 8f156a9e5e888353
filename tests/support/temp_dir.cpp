/*
 * Makes a fresh, owner-only folder for a test and deletes it with everything inside when the
 * TempDir is destroyed. The constructor keeps trying random names until create_directory actually
 * makes a new folder. The destructor first gives the owner full rights throughout the tree, so
 * remove_all can delete entries a test made read-only. The free helpers write and read whole files
 * and create executable shell scripts.
 */
#include "support/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/random_id.hpp"

namespace vantora::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    // A random name that nobody else has taken: create_directory reports whether it made the folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("vantora-test-" + random_hex(8));
        if (std::filesystem::create_directory(candidate)) {
            // Owner-only, as mkdtemp makes it.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
    // Every error goes into ec, so the destructor never throws; the walk stops at the first error,
    // and whatever is left is still handed to remove_all.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable again before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    // trunc replaces any earlier content, and binary keeps bytes such as \r\n exactly as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Checked after the write, so a failure to open and a failure to write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_script(const std::filesystem::path& path, std::string_view body) {
    write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    // This sets the whole mode: owner rwx, group read and execute, nothing for others.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

}  // namespace vantora::testing
