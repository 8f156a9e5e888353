#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct GetVideoMetadataInput {
    std::string videoPath;
    std::optional<std::string> projectId;
    std::optional<std::string> videoId;
    static std::expected<GetVideoMetadataInput, std::string> from_json(const json::Json& j);
};

struct ProcessImportedVideoInput {
    std::string projectId;
    std::string videoId;
    std::string jobId;
    std::optional<std::uint32_t> maxRetries;  // absent: 3
    static std::expected<ProcessImportedVideoInput, std::string> from_json(const json::Json& j);
};
// The older command name takes the same record.
using ProcessVideoInput = ProcessImportedVideoInput;

struct CancelProcessorInput {
    std::string jobId;
    static std::expected<CancelProcessorInput, std::string> from_json(const json::Json& j);
};
using CancelProcessInput = CancelProcessorInput;

struct ExtractFramesInput {
    std::string projectId;
    std::string videoId;
    std::optional<double> intervalSecs;
    std::optional<std::vector<double>> timestamps;
    static std::expected<ExtractFramesInput, std::string> from_json(const json::Json& j);
};

// The input of generate_waveform and create_proxy_video.
struct ProjectVideoInput {
    std::string projectId;
    std::string videoId;
    static std::expected<ProjectVideoInput, std::string> from_json(const json::Json& j);
};
using GenerateWaveformInput = ProjectVideoInput;
using CreateProxyVideoInput = ProjectVideoInput;

// VideoTechnicalMetadata of the file; nothing stored.
Result<json::Json> get_video_metadata(const GetVideoMetadataInput& in, AppContext& ctx);
// The jobId, returned at once; the job runs on its own thread and reports through events.
Result<json::Json> video_processor_process(const ProcessImportedVideoInput& in, AppContext& ctx);
Result<json::Json> ffmpeg_process_video(const ProcessVideoInput& in, AppContext& ctx);
// true when a running job was told to stop.
Result<json::Json> video_processor_cancel(const CancelProcessorInput& in, AppContext& ctx);
Result<json::Json> ffmpeg_cancel_process(const CancelProcessInput& in, AppContext& ctx);
// {"posterPath", "thumbnailPaths"}
Result<json::Json> extract_frames(const ExtractFramesInput& in, AppContext& ctx);
// {"waveformPath", "peakCount"}
Result<json::Json> generate_waveform(const GenerateWaveformInput& in, AppContext& ctx);
// {"proxyPath"}
Result<json::Json> create_proxy_video(const CreateProxyVideoInput& in, AppContext& ctx);

}  // namespace vantora::commands
