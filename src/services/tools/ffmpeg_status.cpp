/*
 * Finds and verifies ffmpeg and ffprobe, reads their version lines, and reports the outcome as an
 * FfmpegStatus that serializes to JSON. compute_ffmpeg_status wraps locate_ffmpeg_tools and turns
 * a failure into errorCode and errorMessage on the status instead of a failed result.
 */
#include "services/tools/ffmpeg_status.hpp"

#include "core/clock.hpp"

namespace vantora {

json::Json to_json(const FfmpegBinaries& b) {
    json::Json j;
    j["ffmpegPath"] = b.ffmpegPath;
    j["ffprobePath"] = b.ffprobePath;
    // An absent version is written as JSON null.
    j["ffmpegVersion"] = json::nullable(b.ffmpegVersion);
    j["ffprobeVersion"] = json::nullable(b.ffprobeVersion);
    return j;
}

json::Json to_json(const FfmpegStatus& s) {
    json::Json j;
    j["available"] = s.available;
    j["verifiedAt"] = s.verifiedAt;
    // binaries is null whenever the tools were not located.
    j["binaries"] = s.binaries ? to_json(*s.binaries) : json::Json(nullptr);
    j["errorCode"] = json::nullable(s.errorCode);
    j["errorMessage"] = json::nullable(s.errorMessage);
    return j;
}

Result<FfmpegBinaries> locate_ffmpeg_tools(const ToolSearchRoots& roots) {
    auto ffmpeg = find_tool_executable("ffmpeg", roots);
    if (!ffmpeg) return fail(ffmpeg.error());
    // Both are looked up before either is verified, so a missing ffprobe is reported ahead of an
    // ffmpeg that fails verification.
    auto ffprobe = find_tool_executable("ffprobe", roots);
    if (!ffprobe) return fail(ffprobe.error());
    if (auto ok = verify_tool_executable(*ffmpeg, "ffmpeg"); !ok) return fail(ok.error());
    if (auto ok = verify_tool_executable(*ffprobe, "ffprobe"); !ok) return fail(ok.error());
    FfmpegBinaries b;
    // Versions are read only after both tools pass verification.
    b.ffmpegVersion = tool_version(*ffmpeg);
    b.ffprobeVersion = tool_version(*ffprobe);
    b.ffmpegPath = ffmpeg->string();
    b.ffprobePath = ffprobe->string();
    return b;
}

FfmpegStatus compute_ffmpeg_status(const ToolSearchRoots& roots) {
    auto located = locate_ffmpeg_tools(roots);
    FfmpegStatus s;
    // Stamped on success and failure alike.
    s.verifiedAt = now_rfc3339();
    if (located) {
        s.available = true;
        s.binaries = std::move(*located);
    } else {
        s.errorCode = located.error().code;
        s.errorMessage = located.error().message;
    }
    return s;
}

}  // namespace vantora
