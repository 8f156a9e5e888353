#pragma once
// Face framing of one short: its span sampled by FFmpeg, faces found with the clips subsystem's
// detector, the camera path planned. Runs on the caller's thread (a render worker of a job).
#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"
#include "services/framing/camera_path.hpp"
#include "services/framing/frame_sampler.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

struct FramingRequest {
    std::filesystem::path ffmpeg;
    std::filesystem::path source;
    double start_sec = 0;
    double duration_sec = 0;
    FrameSize output;             // the short's frame; the crop window has its shape
    std::filesystem::path model;  // the frontal face model file
    // The job's cancel flag: once set, FFmpeg is ended and framing fails.
    const std::atomic<bool>* cancel = nullptr;
    // The project's FFmpeg run log; the sampling run's outcome is appended there.
    std::optional<std::filesystem::path> log_path;
    SamplingSettings sampling;
    FramingSettings framing;
};

// What the span's pictures showed, in time order: faces in source pixels, and whether each picture
// starts a new scene. Also the source frame size the pictures were taken from.
struct SampledFaces {
    FrameSize source;
    std::vector<FramingSample> samples;
};

// Errors are FRAMING_FAILED: "Face model unusable: <reason>", "Failed to run FFmpeg for face
// framing: <reason>", "Face framing failed: <FFmpeg's first error lines>" (no picture came out),
// "Face framing cancelled".
Result<SampledFaces> sample_faces(const FramingRequest& request);

// sample_faces, then the camera path over the span for a window of the output's shape.
Result<CropPath> plan_short_framing(const FramingRequest& request);

// The face model beside the program (its resources), in the local application-data folder or in
// the development tree, as clip analysis finds it; none when it is nowhere.
std::optional<std::filesystem::path> locate_framing_model(const ToolSearchRoots& tools);

}  // namespace vantora
