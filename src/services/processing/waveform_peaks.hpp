#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace vantora {

// The waveform file: ten peak levels per second of video in [0, 1] (a full-scale negative sample
// gives 32768 ÷ 32767), written pretty with keys in this order.
struct WaveformData {
    std::uint32_t version = 1;
    std::uint32_t sampleRate = 8000;
    std::uint32_t peaksPerSecond = 10;
    double durationSeconds = 0;
    std::vector<float> peaks;

    static std::expected<WaveformData, std::string> from_json(const json::Json& j);
};

// Peaks are written in the shortest text that reads back to the same 32-bit float (0.1, not
// 0.10000000149011612); whole values as 0.0 and 1.0.
json::Json to_json(const WaveformData& w);

// T = ⌈10 × duration⌉ saturated to u64; negative or NaN durations give 0. 3.25 → 33, 35 → 350.
std::uint64_t target_peak_count(double duration_seconds);

// Peaks of raw signed 16-bit little-endian mono samples (a trailing odd byte is ignored):
//   no bytes → no peaks; N = max(T, 1); no whole sample → N zeros;
//   chunk size C = max(⌈samples ÷ N⌉, 1); each chunk of C samples (the last may be shorter) gives
//   max |s| ÷ 32767 in 32-bit float (|−32768| = 32768); zeros are appended up to T.
// 101 samples with T = 100: C = 2, 51 computed peaks then 49 zeros. Duration 0: one peak over all.
// One linear pass; the result always has max(T, 1) entries when there is at least one byte.
std::vector<float> compute_peaks(std::string_view pcm_bytes, double duration_seconds);

}  // namespace vantora
