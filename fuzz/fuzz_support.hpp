#pragma once
// Shared pieces of the fuzz targets. A broken property ends the run through expect(), which
// prints what was wrong and aborts, so libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace vantora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void expect(bool holds, std::string_view what, std::string_view detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Lines as a tool's output reader hands them over: split at '\n', the '\r' of "\r\n" kept.
inline std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// A record read from outside text must write back to text that reads as the same record: the
// written form of the re-read record equals the first written form (comparing written text
// also covers NaN, which never equals itself as a double). Reads exactly as the stores do.
template <typename T>
void check_round_trip(std::string_view text) {
    auto record = json::read_record<T>(text);
    if (!record) return;
    const std::string first = json::write_pretty(to_json(*record));
    auto again = json::read_record<T>(first);
    expect(again.has_value(), "the written record reads back", (again ? std::string() : again.error()) + "\n" + first);
    const std::string second = json::write_pretty(to_json(*again));
    expect(first == second, "the record read back writes the same text", first + "\n----\n" + second);
}

}  // namespace vantora::fuzz
