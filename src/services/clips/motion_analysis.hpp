#pragma once
// Motion intensity in 5-second bins: scene-change activity blended with audio loudness from the
// waveform that processing wrote. Never fails; a missing waveform only leaves the scene part.
#include <filesystem>
#include <optional>
#include <vector>

#include "json/clips_records.hpp"
#include "json/project_records.hpp"
#include "services/clips/clip_scoring.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace vantora {

inline constexpr double kMotionBinSeconds = 5.0;

// The video's waveform file (waveformPath, relative to the project folder), or none when there is
// no path, it leaves the project folder, or the file is missing, unreadable or not a complete
// waveform record.
std::optional<WaveformData> read_video_waveform(const std::filesystem::path& project_folder,
                                                const ImportedVideo& video);

// Bins i = 0 … max(⌈duration / 5⌉, 1) − 1 (none when duration is not > 0), each starting at 0:
//   a change at t raises bin ⌊t / 5⌋ (when in range) to max(bin, score, 0.15);
//   with a waveform, s = ⌊max(peaksPerSecond × 5, 1)⌋ peaks per bin, and a bin with peaks
//   [i·s, min((i+1)·s, count)) becomes min(mean × 0.4 + bin × 0.6, 1); later bins keep their value;
//   intensity = min(bin / max(largest bin, 0.01), 1), bin i spanning 5i … min(5i + 5, duration).
// One change of score 0.2 and no waveform: its bin 1.0, all others 0.
std::vector<MotionSegment> motion_segments(const std::vector<ChangePoint>& changes, double duration,
                                           const std::optional<WaveformData>& waveform);

}  // namespace vantora
