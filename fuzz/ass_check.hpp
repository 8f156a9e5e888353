#pragma once
// What a subtitle file we write must look like to libass: the fixed header, then one event per
// line whose text opens override blocks only for our own tags and never breaks the line.
#include <string>
#include <string_view>

namespace vantora::fuzz {

// Empty when `event_text` (the tenth field of a Dialogue line) is sound, else what is wrong.
// Every '{' opens a block of tags ("{\…}") closed before the next one; outside blocks there is
// no '}' and no "\N", "\n" or "\h" (libass's line breaks and hard space), nor "\{" / "\}".
inline std::string event_text_problem(std::string_view text) {
    bool in_block = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') return "a line break character";
        if (in_block) {
            if (c == '{') return "a brace inside an override block";
            if (c == '}') in_block = false;
            continue;
        }
        if (c == '{') {
            if (i + 1 >= text.size() || text[i + 1] != '\\') return "a brace that opens no tag";
            in_block = true;
        } else if (c == '}') {
            return "a closing brace outside a block";
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'N' || next == 'n' || next == 'h' || next == '{' || next == '}') {
                return std::string("the escape \\") + next + " in caption text";
            }
        }
    }
    if (in_block) return "an override block left open";
    return {};
}

// Empty when every line after the events' Format line is a sound Dialogue line, else the problem
// and the line.
inline std::string ass_file_problem(std::string_view file) {
    constexpr std::string_view kEvents = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const auto at = file.find(kEvents);
    if (at == std::string_view::npos) return "no events section";
    if (file.find('\r') != std::string_view::npos) return "a carriage return";
    auto rest = file.substr(at + kEvents.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return "an event without its newline";
        const auto line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        constexpr std::string_view kHead = "Dialogue: 0,";
        if (!line.starts_with(kHead)) return "not a Dialogue line: " + std::string(line);
        // Start, End, Style, Name, MarginL, MarginR, MarginV, Effect: eight more commas.
        std::size_t pos = kHead.size();
        for (int field = 0; field < 8; ++field) {
            pos = line.find(',', pos);
            if (pos == std::string_view::npos) return "too few fields: " + std::string(line);
            ++pos;
        }
        if (auto problem = event_text_problem(line.substr(pos)); !problem.empty()) {
            return problem + ": " + std::string(line);
        }
    }
    return {};
}

}  // namespace vantora::fuzz
