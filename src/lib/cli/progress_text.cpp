/*
 * Builds the texts of the progress display: clock durations, time-left estimates,
 * code-point-limited strings, whole bar lines and byte sizes. bar_line uses fit_width to cut the
 * label, the tail and the final line, and the two tail helpers build on clock_text.
 */
#include "lib/cli/progress_text.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/unicode_text.hpp"

namespace vantora::cli {

using namespace std::chrono;

std::string clock_text(seconds duration) {
    // Negative counts become 0 before the split into hours, minutes and seconds.
    const long long total = std::max<long long>(duration.count(), 0);
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, s);
    return fmt::format("{}:{:02}", m, s);
}

std::optional<seconds> time_left(steady_clock::duration elapsed, double fraction) {
    // A NaN or infinite fraction gives no estimate, as does one under 1 %.
    if (!std::isfinite(fraction) || fraction < 0.01 || elapsed < seconds(1)) return std::nullopt;
    if (fraction >= 1) return seconds(0);
    const double gone = duration<double>(elapsed).count();
    // The pace so far is extrapolated as elapsed × (1 − f) / f and rounded up: 10 s at 0.25 gives
    // 30 s.
    return seconds(static_cast<long long>(std::ceil(gone * (1 - fraction) / fraction)));
}

std::string fit_width(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t n = 0;
    for (const char32_t cp : text::code_points(text)) {
        // n counts the code points taken, so the one at index `width` stops the loop and a width
        // of 0 yields "".
        if (n++ == width) break;
        text::append_utf8(out, cp);
    }
    return out;
}

std::string bar_line(std::string_view label, double fraction, std::string_view tail, int columns) {
    constexpr std::size_t kTailWidth = 14;
    constexpr std::size_t kMinBar = 10;
    // One column stays free, and columns of 1 or less leave no room.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (!std::isfinite(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);

    const std::size_t label_width = std::min<std::size_t>(text::char_count(label), room / 3);
    std::string line = fit_width(label, label_width);
    line.append(label_width - text::char_count(line), ' ');
    // label, " [", bar, "] ", "100%", "  ", tail
    const std::size_t fixed = label_width + 2 + 2 + 4 + 2 + kTailWidth;
    // For example, at 80 columns with a 20-character label, room is 79 and fixed is 44, so the bar
    // gets 35 cells; below 54 of room the bar stays at 10 and the cut below shortens the line.
    const std::size_t bar_width = room > fixed + kMinBar ? room - fixed : kMinBar;
    // Truncated, so 0.45 × 35 = 15.75 fills 15 cells.
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(bar_width));
    std::string bar(filled, '=');
    if (filled < bar_width) {
        if (filled > 0) bar.back() = '>';
        bar.append(bar_width - filled, ' ');
    }
    line += " [" + bar + "] " + fmt::format("{:>3}%", static_cast<int>(fraction * 100));
    if (!tail.empty()) line += "  " + fit_width(tail, kTailWidth);
    // The final cut to room may split the bar or tail when the minimum bar overflows.
    line = fit_width(line, room);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string running_tail(std::optional<seconds> left) { return left ? clock_text(*left) + " left" : ""; }

std::string done_tail(seconds took) { return "done in " + clock_text(took); }

std::string byte_size_text(std::uint64_t bytes) {
    constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    // Adding 0.5 before floor rounds halves up, so 10752 B, 10.5 KB, gives "11 KB".
    if (unit == 0 || value >= 10) return fmt::format("{:.0f} {}", std::floor(value + 0.5), kUnits[unit]);
    return fmt::format("{:.1f} {}", std::floor(value * 10 + 0.5) / 10, kUnits[unit]);
}

}  // namespace vantora::cli
