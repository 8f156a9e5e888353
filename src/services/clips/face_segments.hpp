#pragma once
// Face segments of one video: the frontal face detector run over the timeline thumbnails that
// processing wrote, one segment per decodable thumbnail.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/clips_records.hpp"
#include "services/clips/face_detector.hpp"

namespace vantora {

inline constexpr std::string_view kFaceModelFileName = "seeta_fd_frontal_v1.0.bin";
// A face segment covers this long after its thumbnail (capped at the video's end).
inline constexpr double kFaceSegmentSeconds = 10.0;

// What one thumbnail showed, before it becomes a segment.
struct FaceSample {
    double timeSec = 0;
    std::uint32_t faceCount = 0;
    double presenceScore = 0;
    double mainSpeakerScore = 0;

    bool operator==(const FaceSample&) const = default;
};

// Time of a thumbnail from its file name "<video id>_<milliseconds>.jpg", in seconds. The number is
// unsigned decimal (one leading "+" allowed) fitting 64 bits; the name is compared exactly. Any
// other name gives 0. For id "abc": "abc_0012500.jpg" → 12.5; "abc_12.5.jpg", "abc_.jpg",
// "abc_-5.jpg", "ABC_100.jpg" → 0. A path is reduced to its last component ("/" or "\" separated).
double thumbnail_time(std::string_view file_name, std::string_view video_id);

// The sample of one picture: faceCount = number of boxes, presenceScore 1 or 0, and
// mainSpeakerScore = min(4 × (largest box width × height) / (width × height), 1), 0 without faces.
// Two boxes of 100 × 100 and 50 × 50 in 640 × 360 → 2, 1, 4 × 10000 / 230400 ≈ 0.1736.
FaceSample face_sample(double time_sec, const std::vector<FaceBox>& faces, std::int32_t image_width,
                       std::int32_t image_height);

// Samples sorted by time (stable: equal times keep their order), each becoming a segment ending
// 10 s later or at `duration`, whichever is first. No samples: the neutral segment alone.
std::vector<FaceSegment> face_segments(std::vector<FaceSample> samples, double duration);

// {0, duration, 0, 0, 0}: what a run without a usable model or thumbnail records.
FaceSegment neutral_face_segment(double duration);

// Where the model file is looked for. Tests build their own; from_platform() asks the system.
struct FaceModelSearchRoots {
    std::optional<std::filesystem::path> exe_dir;         // the running program's folder
    std::optional<std::filesystem::path> local_app_data;  // the user's local application-data folder
    std::filesystem::path source_dir;                     // <repository>/src, fixed at build time

    static FaceModelSearchRoots from_platform();
};

// Candidates in search order: <exe>/resources/models, <exe>/models, <local app data>/Vantora/models,
// <source>/models — each with the model's file name. Missing roots are skipped.
std::vector<std::filesystem::path> face_model_candidates(const FaceModelSearchRoots& roots);

// The first candidate that is a regular file.
std::optional<std::filesystem::path> locate_face_model(const FaceModelSearchRoots& roots);

// Names of a Thumbnails listing that belong to the video: starting with "<video id>_", sorted
// byte by byte.
std::vector<std::string> video_thumbnail_names(std::vector<std::string> names, std::string_view video_id);

struct FaceScanInput {
    std::filesystem::path project_folder;
    std::string video_id;
    std::vector<std::string> thumbnail_paths;  // the video's thumbnailPaths, possibly empty
    double duration = 0;
    std::optional<std::filesystem::path> model;  // located model file, none when not found
    // The run's flag, read before each thumbnail; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

// Loads the model once and runs the detector over the video's thumbnails: the stored
// thumbnailPaths in order, or when there are none every "<video id>_*" file of the project's
// Thumbnails folder by name. A missing or unusable model gives the neutral segment (not an error);
// a thumbnail that cannot be read or decoded is skipped. Fails when the Thumbnails folder has to be
// listed and cannot be: FACE_DETECT_FAILED "Failed to read thumbnails: <reason>"; and with
// ANALYSIS_CANCELLED once the flag is set, before the next thumbnail.
Result<std::vector<FaceSegment>> detect_face_segments(const FaceScanInput& input);

}  // namespace vantora
