/*
 * Produces a video's waveform file: FFmpeg decodes the audio to a temporary sample file,
 * compute_peaks turns it into peak levels and the result is written as JSON under Waveforms.
 * generate_waveform_file does the work for any StepRun, checks the run's cancel flag before
 * decoding and again after FFmpeg returns, and reports progress through it. generate_waveform
 * wraps it in run_single_step for a stored video, taking the source path, project folder and
 * recorded duration from the found record.
 */
#include "services/processing/waveform_service.hpp"

#include <system_error>

#include "platform/file_checks.hpp"
#include "platform/file_io.hpp"
#include "platform/file_store.hpp"
#include "platform/process.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/processing/single_step.hpp"
#include "services/processing/waveform_peaks.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

using platform::entry_exists;
using platform::remove_quietly;

}  // namespace

Result<WaveformOutcome> generate_waveform_file(const StepRun& run, const fs::path& source, const fs::path& project_dir,
                                               const std::string& video_id, double duration) {
    // Checking before anything is created means a run cancelled early leaves no files behind.
    if (run.cancelled()) return fail(processing_cancelled());
    run.report(5, "Extracting audio for waveform…");

    std::error_code ec;
    const fs::path temp = project_dir / "Temp";
    fs::create_directories(temp, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create Temp directory", ec));
    // Named for this run: a processing job and the waveform command may decode one video at once.
    const fs::path samples = partial_path_beside(temp / (video_id + "_waveform.pcm"));

    auto ffmpeg = find_tool_executable("ffmpeg", run.tools);
    if (!ffmpeg) return fail(ffmpeg.error());
    // The run's cancel token goes to the process so a cancel can stop FFmpeg mid-decode; the flag
    // is then checked once it returns.
    auto result = platform::run_process(
        {.program = *ffmpeg, .args = waveform_extract_args(source, samples), .cancel = &run.cancel});
    if (!result) return fail(AppError::os("FFMPEG_FAILED", "Failed to extract audio for waveform", result.error()));
    // The log is appended before the result is judged, so failed decodes are recorded too; a
    // failure to log ends the step with that error.
    if (auto logged = append_ffmpeg_log(run.log_path, "ffmpeg waveform pcm extract", tool_log_body(*result)); !logged) {
        return fail(logged.error());
    }
    if (run.cancelled()) {
        remove_quietly(samples);
        return fail(processing_cancelled());
    }
    // The step goes on only when FFmpeg reports success and the sample file exists.
    if (!result->success() || !entry_exists(samples)) {
        // A failed decode may leave a partial sample file; it is never used.
        remove_quietly(samples);
        return fail(
            AppError::plain("WAVEFORM_FAILED", "Failed to extract audio for waveform. Video may have no audio track."));
    }

    run.report(40, "Computing waveform peaks…");
    auto pcm = platform::read_whole_file(samples);
    if (!pcm) {
        remove_quietly(samples);
        return fail(AppError::os("READ_FAILED", "Failed to read PCM data for waveform", pcm.error()));
    }
    WaveformData data;
    data.durationSeconds = duration;
    data.peaks = compute_peaks(*pcm, duration);
    // The decoded audio is released before serializing, so it and the JSON text are not held at
    // once.
    pcm->clear();
    pcm->shrink_to_fit();
    remove_quietly(samples);

    const fs::path folder = project_dir / "Waveforms";
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Failed to create Waveforms directory", ec));
    std::string text;
    // Serialization errors surface as exceptions and are turned into a WAVEFORM_FAILED result
    // here, so none escapes to the caller.
    try {
        text = json::write_pretty(to_json(data));
    } catch (const std::exception& e) {
        return fail(AppError::plain("WAVEFORM_FAILED", std::string("Failed to serialize waveform: ") + e.what()));
    }
    if (auto written = write_file_atomic(folder / (video_id + ".json"), text); !written) {
        return fail(AppError::os("WRITE_FAILED", "Failed to write waveform file", written.error()));
    }
    run.report(100, "Waveform generated");
    // The path is relative to the project folder; the count is the number of peaks written.
    return WaveformOutcome{"Waveforms/" + video_id + ".json", data.peaks.size()};
}

Result<WaveformOutcome> generate_waveform(AppContext& ctx, const std::string& project_id, const std::string& video_id) {
    WaveformOutcome outcome;
    // The callback stores its result in the captured outcome, because the step itself returns only
    // success or an error; outcome is returned only when done succeeds.
    auto done = run_single_step(ctx, project_id, video_id, [&](const StepRun& run, const SingleStep& step) -> Result<void> {
        const ImportedVideo& video = step.found.video;
        auto made = generate_waveform_file(run, utf8_path(video.absolutePath), step.found.folder, video.id,
                                           recorded_duration(video));
        if (!made) return fail(made.error());
        outcome = std::move(*made);
        return {};
    });
    if (!done) return fail(done.error());
    return outcome;
}

}  // namespace vantora
