#pragma once
#include <span>
#include <string_view>

namespace vantora {

// One file of the interface build compiled into the program; `path` starts with "/".
struct EmbeddedFile {
    std::string_view path;
    std::string_view data;
};

// Provided by the generated asset library; the list lives for the whole process.
std::span<const EmbeddedFile> embedded_files();

}  // namespace vantora
