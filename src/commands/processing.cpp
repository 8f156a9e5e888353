/*
 * Parses the processing commands' JSON inputs and forwards each one to its service, reshaping the
 * results into small JSON objects. Each from_json fills a record through ObjectReader's chained
 * required and nullable calls and returns the reader's error text if any step failed. The ffmpeg_
 * handlers are older names that share their record types and simply call the video_processor_
 * handlers. Service errors pass through fail unchanged.
 */
#include "commands/processing.hpp"

#include "json/reader.hpp"
#include "services/processing/media_probe.hpp"
#include "services/processing/single_step.hpp"
#include "services/processing/video_processor.hpp"
#include "services/processing/waveform_service.hpp"

namespace vantora::commands {

std::expected<GetVideoMetadataInput, std::string> GetVideoMetadataInput::from_json(const json::Json& j) {
    GetVideoMetadataInput out;
    json::ObjectReader r(j);
    // videoPath is required; the project and video ids may be absent or null, which leaves their
    // optionals empty.
    r.required("videoPath", out.videoPath).nullable("projectId", out.projectId).nullable("videoId", out.videoId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ProcessImportedVideoInput, std::string> ProcessImportedVideoInput::from_json(const json::Json& j) {
    ProcessImportedVideoInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("videoId", out.videoId)
        .required("jobId", out.jobId)
        .nullable("maxRetries", out.maxRetries);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<CancelProcessorInput, std::string> CancelProcessorInput::from_json(const json::Json& j) {
    CancelProcessorInput out;
    json::ObjectReader r(j);
    r.required("jobId", out.jobId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ExtractFramesInput, std::string> ExtractFramesInput::from_json(const json::Json& j) {
    ExtractFramesInput out;
    // Held as raw JSON and converted separately below, so a bad element is reported by read_value
    // under the name timestamps.
    std::optional<json::Json> timestamps;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("videoId", out.videoId)
        .nullable("intervalSecs", out.intervalSecs)
        .nullable("timestamps", timestamps);
    if (!r.ok()) return std::unexpected(r.error());
    // An empty list is not the same as none: it asks for no frames at all.
    if (timestamps) {
        std::string error;
        std::vector<double> times;
        // If any element fails to convert, the whole input fails with read_value's message;
        // out.timestamps is set only on success.
        if (!json::read_value(*timestamps, times, "timestamps", error)) return std::unexpected(error);
        out.timestamps = std::move(times);
    }
    return out;
}

std::expected<ProjectVideoInput, std::string> ProjectVideoInput::from_json(const json::Json& j) {
    ProjectVideoInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId).required("videoId", out.videoId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> get_video_metadata(const GetVideoMetadataInput& in, AppContext& ctx) {
    // The qualified name reaches the service function of the same name instead of recursing into
    // this handler.
    auto metadata = vantora::get_video_metadata(ctx, in.videoPath, in.projectId, in.videoId);
    if (!metadata) return fail(metadata.error());
    return to_json(*metadata);
}

Result<json::Json> video_processor_process(const ProcessImportedVideoInput& in, AppContext& ctx) {
    auto job = process_imported_video(ctx, in.projectId, in.videoId, in.jobId, in.maxRetries);
    if (!job) return fail(job.error());
    // The reply is the job value itself, not an object wrapping it.
    return json::Json(*job);
}

Result<json::Json> ffmpeg_process_video(const ProcessVideoInput& in, AppContext& ctx) {
    return video_processor_process(in, ctx);
}

Result<json::Json> video_processor_cancel(const CancelProcessorInput& in, AppContext& ctx) {
    // Cancel cannot fail here: whatever cancel_video_processing returns is wrapped directly in
    // JSON.
    return json::Json(cancel_video_processing(ctx, in.jobId));
}

Result<json::Json> ffmpeg_cancel_process(const CancelProcessInput& in, AppContext& ctx) {
    return video_processor_cancel(in, ctx);
}

Result<json::Json> extract_frames(const ExtractFramesInput& in, AppContext& ctx) {
    auto frames = extract_video_frames(ctx, in.projectId, in.videoId, in.intervalSecs, in.timestamps);
    if (!frames) return fail(frames.error());
    json::Json out = json::Json::object();
    // posterPath becomes null when the service produced none; thumbnailPaths is copied as a list.
    out["posterPath"] = json::nullable(frames->posterPath);
    out["thumbnailPaths"] = frames->thumbnailPaths;
    return out;
}

Result<json::Json> generate_waveform(const GenerateWaveformInput& in, AppContext& ctx) {
    // Qualified for the same reason as get_video_metadata: the unqualified name would mean this
    // handler.
    auto waveform = vantora::generate_waveform(ctx, in.projectId, in.videoId);
    if (!waveform) return fail(waveform.error());
    json::Json out = json::Json::object();
    out["waveformPath"] = waveform->waveformPath;
    out["peakCount"] = waveform->peakCount;
    return out;
}

Result<json::Json> create_proxy_video(const CreateProxyVideoInput& in, AppContext& ctx) {
    auto proxy = create_video_proxy(ctx, in.projectId, in.videoId);
    if (!proxy) return fail(proxy.error());
    json::Json out = json::Json::object();
    out["proxyPath"] = *proxy;
    return out;
}

}  // namespace vantora::commands
