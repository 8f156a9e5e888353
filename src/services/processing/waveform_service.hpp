#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "core/app_error.hpp"
#include "services/app_context.hpp"
#include "services/processing/media_steps.hpp"

namespace vantora {

struct WaveformOutcome {
    std::string waveformPath;  // "Waveforms/<id>.json"
    std::size_t peakCount = 0;
};

// Decodes the source's audio to a hidden sample file of this run in "<project>/Temp"
// (".<id>_waveform.<random>.partial.pcm", 8 kHz mono s16le), computes
// ten peaks per second of `duration` and writes "<project>/Waveforms/<id>.json" atomically; the
// sample file is deleted afterwards. Step progress: 5 "Extracting audio for waveform…",
// 40 "Computing waveform peaks…", 100 "Waveform generated".
// WAVEFORM_FAILED "Failed to extract audio for waveform. Video may have no audio track." when
// FFmpeg fails or writes nothing (the pipeline reads it as "no audio"); also PROCESS_CANCELLED,
// WRITE_FAILED, FFMPEG_FAILED, LOG_FAILED, READ_FAILED.
Result<WaveformOutcome> generate_waveform_file(const StepRun& run, const std::filesystem::path& source,
                                               const std::filesystem::path& project_dir, const std::string& video_id,
                                               double duration);

// The command's work, a single step (single_step.hpp): the stored video's waveform from its
// recorded duration, with its own run log. The project's record is not changed.
Result<WaveformOutcome> generate_waveform(AppContext& ctx, const std::string& project_id, const std::string& video_id);

}  // namespace vantora
