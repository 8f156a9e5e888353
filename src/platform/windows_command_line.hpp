#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vantora::platform {

// The command line that Windows programs (CommandLineToArgvW and the C runtime) split back into
// exactly `program` and `args`. Pure, so the quoting rules are tested on every platform; works on
// UTF-8 text because only ASCII characters are special.
//   ("C:\t\a.exe", {"x y", "say \"hi\"", "C:\dir\\"}) → "C:\t\a.exe" "x y" "say \"hi\"" "C:\dir\\\\"
// Backslashes are literal except right before a quote (or the closing quote), where each is
// doubled. The program name is always quoted and never escaped: Windows paths hold no quotes.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace vantora::platform
