// Build-time helper: writes a C++ source holding the given files as byte arrays.
// usage: embed_tool <out.cpp> <root folder> <file>...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Returns 2 on bad usage and 1 when an input file cannot be read or the output cannot be written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <out.cpp> <root> <files...>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    // Root and files are both normalised, so lexically_relative below gives a clean relative path.
    const fs::path root = fs::path(argv[2]).lexically_normal();
    std::string out = "#include \"bridge/embedded_files.hpp\"\n\nnamespace {\n";
    std::vector<std::string> entries;
    for (int i = 3; i < argc; ++i) {
        const fs::path file = fs::path(argv[i]).lexically_normal();
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Names come from the argument index (file_3, file_4, ...), so each array name is unique.
        const std::string name = "file_" + std::to_string(i);
        out += "const unsigned char " + name + "[] = {";
        static const char* hex = "0123456789abcdef";
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            // 32 bytes per line; byte 0xA7 is written as "0xa7,".
            if (k % 32 == 0) out += "\n";
            const auto b = static_cast<unsigned char>(bytes[k]);
            out += "0x";
            out += hex[b >> 4];
            out += hex[b & 15];
            out += ',';
        }
        // The trailing 0 keeps the array non-empty for an empty file. The size in the table leaves
        // it out.
        out += "0};\n";
        // With root "web", the file "web/app/main.js" gets the key "/app/main.js". Quotes and
        // backslashes are escaped so the key stays a valid string literal.
        std::string rel = file.lexically_relative(root).generic_string();
        std::string escaped;
        for (char c : rel) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        entries.push_back("{\"/" + escaped + "\", std::string_view(reinterpret_cast<const char*>(" + name +
                          "), " + std::to_string(bytes.size()) + ")}");
    }
    out += "const vantora::EmbeddedFile files[] = {\n";
    for (const auto& e : entries) out += "    " + e + ",\n";
    // The table ends with an empty entry, but the span's count covers only the real files.
    out += "    {{}, {}}};\n}  // namespace\n\nnamespace vantora {\nstd::span<const EmbeddedFile> embedded_files() {\n";
    out += "    return {files, " + std::to_string(entries.size()) + "};\n}\n}  // namespace vantora\n";
    // The text goes to a .tmp file first and is renamed over the output only once fully written,
    // so a failed write never replaces it.
    const fs::path tmp = fs::path(std::string(argv[1]) + ".tmp");
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o << out;
        if (!o) return 1;
    }
    fs::rename(tmp, argv[1]);
    return 0;
}
