/*
 * Builds motion-intensity bins for a video. Scene-change scores are placed into 5-second bins,
 * optionally blended with mean waveform peaks, and then scaled against the largest bin.
 * read_video_waveform returns none at the first step that fails, so a caller can pass its result
 * straight to motion_segments.
 */
#include "services/clips/motion_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "json/reader.hpp"
#include "platform/file_store.hpp"
#include "services/projects/project_files.hpp"

namespace vantora {

namespace fs = std::filesystem;

std::optional<WaveformData> read_video_waveform(const fs::path& project_folder, const ImportedVideo& video) {
    if (!video.waveformPath) return std::nullopt;
    // Resolves the stored relative path inside the project folder; a path leaving the folder gives
    // none.
    const auto path = project_file(project_folder, *video.waveformPath);
    if (!path) return std::nullopt;
    auto text = read_text_file(*path);
    if (!text) return std::nullopt;
    auto waveform = json::read_record<WaveformData>(*text);
    if (!waveform) return std::nullopt;
    return std::move(*waveform);
}

std::vector<MotionSegment> motion_segments(const std::vector<ChangePoint>& changes, double duration,
                                           const std::optional<WaveformData>& waveform) {
    // The negated comparison also rejects a NaN duration.
    if (!(duration > 0)) return {};
    // Duration 12 gives ⌈2.4⌉ = 3 bins; duration 0.1 still gives 1.
    const auto count = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(duration / kMotionBinSeconds)), 1);
    std::vector<double> bins(count, 0.0);

    for (const auto& change : changes) {
        const double index = std::floor(change.timeSec / kMotionBinSeconds);
        // The negated form also skips NaN times.
        if (!(index >= 0 && index < static_cast<double>(count))) continue;
        double& bin = bins[static_cast<std::size_t>(index)];
        // The 0.15 floor lets a weak change still register.
        bin = std::max({bin, change.score, 0.15});
    }

    if (waveform) {
        // peaksPerSecond 10 gives 50 peaks per bin; 0.1 gives 0.5, raised to 1.
        const auto per_bin = static_cast<std::uint64_t>(
            std::floor(std::max(static_cast<double>(waveform->peaksPerSecond) * kMotionBinSeconds, 1.0)));
        const std::uint64_t peak_count = waveform->peaks.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t from = i * per_bin;
            // Once the peaks run out, this bin and all later ones keep their scene value.
            if (from >= peak_count) break;
            const std::uint64_t to = std::min<std::uint64_t>((i + 1) * per_bin, peak_count);
            double sum = 0;
            for (std::uint64_t k = from; k < to; ++k) sum += waveform->peaks[k];
            // to > from here, because from < peak_count and per_bin ≥ 1, so the mean never divides
            // by zero.
            const double mean = sum / static_cast<double>(to - from);
            bins[i] = std::min(mean * 0.4 + bins[i] * 0.6, 1.0);
        }
    }

    // There is at least one bin, so max_element is valid. The 0.01 floor avoids dividing an
    // all-zero series by zero.
    const double normaliser = std::max(*std::max_element(bins.begin(), bins.end()), 0.01);
    std::vector<MotionSegment> segments;
    segments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double start = static_cast<double>(i) * kMotionBinSeconds;
        // The last segment is cut at the duration: duration 12 gives 10–12.
        segments.push_back({start, std::min(start + kMotionBinSeconds, duration), std::min(bins[i] / normaliser, 1.0)});
    }
    return segments;
}

}  // namespace vantora
