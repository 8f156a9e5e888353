#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of the command line's progress display. Pure.
namespace vantora::cli {

// A duration as m:ss, or h:mm:ss from one hour on: 5 s → "0:05", 65 s → "1:05", 3725 s → "1:02:05".
// Negative durations count as 0.
std::string clock_text(std::chrono::seconds duration);

// What is left of a task that has done `fraction` (0–1) in `elapsed`, at the pace so far,
// rounded up to whole seconds; none while too little is known (under 1 % done, or under a second
// gone). 30 s for half of it → 30 s; all of it → 0.
std::optional<std::chrono::seconds> time_left(std::chrono::steady_clock::duration elapsed, double fraction);

// The text of `text` cut to `width` characters (code points); no character is split.
std::string fit_width(std::string_view text, std::size_t width);

// One bar on one terminal line of `columns` characters, never longer than columns − 1 (a full line
// makes some terminals wrap):
//   "Transcribing speech      [=========>           ]  45%  0:12 left"
// The label gets a third of the line at most (cut when longer), the tail ("0:12 left",
// "done in 0:40", "failed") up to 14 characters, the bar what remains (at least 10 characters;
// below that the whole line is cut, and blanks at its end dropped). Fractions outside 0–1 are
// clamped.
std::string bar_line(std::string_view label, double fraction, std::string_view tail, int columns);

// The tails a bar shows: "1:05 left" (nothing while the time left is not known), "done in 0:40",
// "failed".
std::string running_tail(std::optional<std::chrono::seconds> left);
std::string done_tail(std::chrono::seconds took);
inline constexpr std::string_view kFailedTail = "failed";

// A byte count as the window shows it: the largest unit (powers of 1024, up to TB) not above the
// value, no decimals in B or from 10 up, one decimal (halves rounded up) below 10.
//   0 → "0 B", 1023 → "1023 B", 1024 → "1.0 KB", 10752 → "11 KB", 5 GiB → "5.0 GB".
std::string byte_size_text(std::uint64_t bytes);

}  // namespace vantora::cli
