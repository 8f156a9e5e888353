#pragma once
// The clip analysis job: detectors, scoring and suggestions for one processed video, stored in
// the project's clips.json, reported through "clip-detection-progress", "clip-detection-complete"
// and "clip-detection-error".
#include <filesystem>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/project_records.hpp"
#include "services/app_context.hpp"

namespace vantora {

struct AnalysisPhase {
    const char* phase;
    double percent;
    const char* message;
};

// Each phase opens with one progress event carrying these values. The cancel flag is read before
// each of the first five, and during the scene and silence passes (FFmpeg is ended) and the face
// scan (before each thumbnail); once scoring starts, the run finishes.
inline constexpr AnalysisPhase kAnalysisPhases[] = {
    {"scenes", 5, "Detecting scene changes…"},
    {"silence", 25, "Analyzing speech and silence…"},
    {"motion", 45, "Scoring motion intensity…"},
    {"faces", 60, "Detecting faces in timeline thumbnails…"},
    {"scoring", 75, "Scoring timeline segments…"},
    {"suggestions", 88, "Generating suggested clips…"},
    {"saving", 95, "Saving AI analysis…"},
};

// The duration an analysis uses: the technical metadata's, else the record's, else 0; a value
// that is not a finite, non-negative number counts as 0, so nothing unstorable reaches clips.json.
double analysis_duration(const ImportedVideo& video);

// The proxy (proxyPath inside the project folder) when that file exists, else the imported file
// (relativePath inside the folder; an empty path when that leaves the folder).
std::filesystem::path analysis_input(const std::filesystem::path& project_folder, const ImportedVideo& video);

struct AnalysisRequest {
    std::string projectId;
    std::string videoId;
    std::string jobId;
};

// Starts the analysis on the job runner, registered under jobId in analysis_jobs before its
// thread starts, and returns at once. Every outcome arrives as events, including a project or
// video that does not exist: one progress event per phase reached, then exactly one
// "clip-detection-complete" or "clip-detection-error". A run that fails or is cancelled (an FFmpeg
// pass that fails included) leaves clips.json as it was.
void start_clip_analysis(AppContext& ctx, AnalysisRequest request);

// Flags the running analysis `job_id`; false when none runs under that id.
bool cancel_clip_analysis(AppContext& ctx, const std::string& job_id);

}  // namespace vantora
