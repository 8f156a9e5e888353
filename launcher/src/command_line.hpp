#pragma once

// Builds a Windows command line that CommandLineToArgvW and the MS C runtime
// split back into exactly the given arguments. Kept free of Windows headers so
// the rules are unit-tested on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace hushlaunch {

template <class CharT>
bool needs_quotes(std::basic_string_view<CharT> arg) {
    if (arg.empty()) return true;
    for (CharT c : arg) {
        if (c == CharT(' ') || c == CharT('\t') || c == CharT('\n') || c == CharT('\v') ||
            c == CharT('"'))
            return true;
    }
    return false;
}

template <class CharT>
void append_quoted_arg(std::basic_string<CharT>& out, std::basic_string_view<CharT> arg) {
    if (!needs_quotes(arg)) {
        out.append(arg);
        return;
    }
    out.push_back(CharT('"'));
    std::size_t backslashes = 0;
    for (CharT c : arg) {
        if (c == CharT('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes are only special right before a quote: there they are
        // doubled, plus one more to make the quote itself literal.
        const std::size_t copies = c == CharT('"') ? backslashes * 2 + 1 : backslashes;
        out.append(copies, CharT('\\'));
        out.push_back(c);
        backslashes = 0;
    }
    // The closing quote follows, so trailing backslashes must be doubled too.
    out.append(backslashes * 2, CharT('\\'));
    out.push_back(CharT('"'));
}

template <class CharT>
std::basic_string<CharT> quote_arg(std::basic_string_view<CharT> arg) {
    std::basic_string<CharT> out;
    append_quoted_arg(out, arg);
    return out;
}

// The program name is parsed by simpler rules (no escapes, it ends at the next
// quote), so it is always wrapped as is; Windows paths cannot contain quotes.
template <class CharT, class Arg>
std::basic_string<CharT> build_command_line(std::basic_string_view<CharT> program,
                                            const std::vector<Arg>& args) {
    std::basic_string<CharT> out;
    out.push_back(CharT('"'));
    out.append(program);
    out.push_back(CharT('"'));
    for (const auto& arg : args) {
        out.push_back(CharT(' '));
        append_quoted_arg(out, std::basic_string_view<CharT>(arg));
    }
    return out;
}

}  // namespace hushlaunch
