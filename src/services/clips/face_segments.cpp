/*
 * Turns a video's thumbnails into face segments. detect_face_segments loads the model once, builds
 * one detector and picks the files, either the stored paths or a sorted folder listing. It decodes
 * each file to grayscale and runs detect() on it. face_sample condenses each result, its time
 * taken from the file name by thumbnail_time, and face_segments sorts the samples and gives each a
 * span. The model search roots come either from the platform or from a caller that builds them.
 */
#include "services/clips/face_segments.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/bundled_files.hpp"
#include "platform/paths.hpp"
#include "services/clips/ffmpeg_pass.hpp"
#include "services/clips/gray_jpeg.hpp"
#include "services/projects/project_files.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

double thumbnail_time(std::string_view file_name, std::string_view video_id) {
    if (const auto slash = file_name.find_last_of("/\\"); slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    constexpr std::string_view kSuffix = ".jpg";
    if (!file_name.starts_with(video_id)) return 0.0;
    file_name.remove_prefix(video_id.size());
    if (!file_name.starts_with('_') || !file_name.ends_with(kSuffix)) return 0.0;
    // After these checks the name has at least five characters, because '_' cannot be part of
    // ".jpg", so the digit span's length cannot underflow. "_.jpg" gives an empty span.
    std::string_view digits = file_name.substr(1, file_name.size() - 1 - kSuffix.size());
    // from_chars rejects a sign for unsigned types, so one '+' is dropped here; a second '+' fails
    // the digit check. For id "abc", "abc_+750.jpg" gives 0.75.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0.0;
    }
    std::uint64_t millis = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), millis);
    // A number past 2^64 − 1 gives result_out_of_range, and so time 0.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0.0;
    return static_cast<double>(millis) / 1000.0;
}

FaceSample face_sample(double time_sec, const std::vector<FaceBox>& faces, std::int32_t image_width,
                       std::int32_t image_height) {
    FaceSample sample;
    sample.timeSec = time_sec;
    sample.faceCount = static_cast<std::uint32_t>(faces.size());
    if (faces.empty()) return sample;
    sample.presenceScore = 1.0;
    double largest = 0;
    // The area is computed in double so that width × height cannot overflow 32 bits.
    for (const auto& face : faces) largest = std::max(largest, static_cast<double>(face.width) * face.height);
    const double frame = static_cast<double>(image_width) * image_height;
    // A box one quarter of the frame already gives 1: 320 × 180 in 640 × 360 is 4 × 57 600 / 230
    // 400. A zero-area frame gives 0.
    sample.mainSpeakerScore = frame > 0 ? std::min(4.0 * largest / frame, 1.0) : 0.0;
    return sample;
}

FaceSegment neutral_face_segment(double duration) { return {0.0, duration, 0, 0.0, 0.0}; }

std::vector<FaceSegment> face_segments(std::vector<FaceSample> samples, double duration) {
    if (samples.empty()) return {neutral_face_segment(duration)};
    std::stable_sort(samples.begin(), samples.end(),
                     [](const FaceSample& a, const FaceSample& b) { return a.timeSec < b.timeSec; });
    std::vector<FaceSegment> segments;
    segments.reserve(samples.size());
    for (const auto& s : samples) {
        // Each sample stays its own segment: equal times give overlapping segments rather than a
        // merge. A sample at 95 s of a 100 s video ends at 100.
        segments.push_back({s.timeSec, std::min(s.timeSec + kFaceSegmentSeconds, duration), s.faceCount,
                            s.presenceScore, s.mainSpeakerScore});
    }
    return segments;
}

FaceModelSearchRoots FaceModelSearchRoots::from_platform() {
    FaceModelSearchRoots roots;
    roots.exe_dir = platform::resource_dir();
    roots.local_app_data = platform::local_app_data_dir();
    roots.source_dir = platform::source_dir();
    return roots;
}

std::vector<fs::path> face_model_candidates(const FaceModelSearchRoots& roots) {
    const fs::path name(kFaceModelFileName);
    // The candidates from beside_program come first, then the optional local application-data
    // folder, then the source tree, which is always included.
    auto candidates = beside_program(roots.exe_dir, "models", name);
    if (roots.local_app_data) candidates.push_back(*roots.local_app_data / "Vantora" / "models" / name);
    candidates.push_back(roots.source_dir / "models" / name);
    return candidates;
}

std::optional<fs::path> locate_face_model(const FaceModelSearchRoots& roots) {
    return first_regular_file(face_model_candidates(roots));
}

std::vector<std::string> video_thumbnail_names(std::vector<std::string> names, std::string_view video_id) {
    const std::string prefix = std::string(video_id) + "_";
    // The prefix includes the underscore, so id "ab" does not pick up files named "abc_…".
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
    // std::string compares through char_traits<char>, which orders bytes as unsigned (memcmp).
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The thumbnail files to examine, in order.
Result<std::vector<fs::path>> thumbnail_files(const FaceScanInput& input) {
    std::vector<fs::path> files;
    // Stored paths take precedence: the folder is not listed even when none of them resolves,
    // which leaves an empty list.
    if (!input.thumbnail_paths.empty()) {
        for (const auto& stored : input.thumbnail_paths) {
            // Paths that project_file cannot resolve are dropped without an error.
            if (auto file = project_file(input.project_folder, stored)) files.push_back(std::move(*file));
        }
        return files;
    }
    const fs::path folder = input.project_folder / "Thumbnails";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(AppError::os("FACE_DETECT_FAILED", "Failed to read thumbnails", ec));
    std::vector<std::string> names;
    // increment(ec) reports errors through ec, which is checked at the top of the next pass. The
    // check after the loop covers a failing increment that also ended the loop.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(AppError::os("FACE_DETECT_FAILED", "Failed to read thumbnails", ec));
        // Names that path_utf8 cannot convert are left out.
        if (auto name = path_utf8(it->path().filename())) names.push_back(std::move(*name));
    }
    if (ec) return fail(AppError::os("FACE_DETECT_FAILED", "Failed to read thumbnails", ec));
    for (auto& name : video_thumbnail_names(std::move(names), input.video_id)) files.push_back(folder / utf8_path(name));
    return files;
}

}  // namespace

Result<std::vector<FaceSegment>> detect_face_segments(const FaceScanInput& input) {
    // A missing model path, an unreadable model, or settings that create() refuses all give the
    // neutral segment rather than an error.
    if (!input.model) return std::vector<FaceSegment>{neutral_face_segment(input.duration)};
    auto model = read_seeta_model(*input.model);
    if (!model) return std::vector<FaceSegment>{neutral_face_segment(input.duration)};
    auto detector = FaceDetector::create(std::move(*model));
    if (!detector) return std::vector<FaceSegment>{neutral_face_segment(input.duration)};

    auto files = thumbnail_files(input);
    if (!files) return fail(files.error());
    std::vector<FaceSample> samples;
    for (const auto& file : *files) {
        // Each thumbnail takes a noticeable moment; a long video has hundreds.
        if (input.cancel != nullptr && input.cancel->load()) return fail(analysis_cancelled());
        auto image = read_gray_jpeg(file);
        // An undecodable picture leaves no sample. If no thumbnail decodes, the result is the
        // neutral segment.
        if (!image) continue;
        const auto faces = detector->detect(*image);
        // A file name that path_utf8 cannot convert is read as "", whose time is 0.
        samples.push_back(
            face_sample(thumbnail_time(path_utf8(file.filename()).value_or(""), input.video_id), faces, image->width,
                        image->height));
    }
    return face_segments(std::move(samples), input.duration);
}

}  // namespace vantora
