/*
 * Runs one FFmpeg sampling pass over a short's span, turns its output into timed face samples, and
 * hands those to plan_crop_path. sample_faces wires two callbacks into run_process. Picture bytes
 * on standard output go through a PgmStreamReader into face detection and a scene-cut check
 * against the previous picture. Standard-error lines become SampledFrameInfo records or are kept
 * as messages. After the run, pictures and info lines are paired by index, and each picture's
 * boxes are scaled to the frame size reported for it. locate_framing_model maps the tool search
 * roots onto the face-model search.
 */
#include "services/framing/framing_service.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/clips/face_detector.hpp"
#include "services/clips/face_segments.hpp"
#include "services/clips/seeta_model.hpp"
#include "services/tools/ffmpeg_log.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

AppError framing_error(std::string message) { return AppError::plain("FRAMING_FAILED", std::move(message)); }

// One picture's faces in its own pixels, before the frame size is known.
struct PictureFaces {
    std::vector<FaceBox> boxes;
    FrameSize picture;
    bool scene_cut = false;
};

// Example: a 640 × 360 picture of a 1920 × 1080 frame gives sx = sy = 3, so a box at x 100 of
// width 50 becomes x 300 of width 150.
std::vector<FaceRect> in_source_pixels(const PictureFaces& seen, FrameSize frame) {
    const double sx = static_cast<double>(frame.width) / seen.picture.width;
    const double sy = static_cast<double>(frame.height) / seen.picture.height;
    std::vector<FaceRect> faces;
    faces.reserve(seen.boxes.size());
    for (const auto& b : seen.boxes) faces.push_back({b.x * sx, b.y * sy, b.width * sx, b.height * sy});
    return faces;
}

}  // namespace

Result<SampledFaces> sample_faces(const FramingRequest& request) {
    auto model = read_seeta_model(request.model);
    if (!model) return fail(framing_error("Face model unusable: " + model.error()));
    auto detector = FaceDetector::create(std::move(*model));
    if (!detector) return fail(framing_error("Face model unusable: " + detector.error()));

    std::vector<PictureFaces> pictures;
    std::vector<SampledFrameInfo> infos;
    std::string messages;  // FFmpeg's own lines, for the log and errors
    std::optional<GrayImage> previous;
    PgmStreamReader reader;
    // Detection runs before the picture moves into previous, which the next picture is then
    // compared with; the first picture has nothing to compare, so it is never a cut.
    const auto on_picture = [&](GrayImage&& picture) {
        PictureFaces seen{detector->detect(picture), {picture.width, picture.height}, false};
        seen.scene_cut = previous && picture_change(*previous, picture) >= kSceneCutChange;
        pictures.push_back(std::move(seen));
        previous = std::move(picture);
    };
    auto run = platform::run_process(
        {.program = request.ffmpeg,
         .args = frame_sampling_arguments(request.source, request.start_sec, request.duration_sec, request.sampling),
         .stream_lines = platform::OutputStream::Stderr,
         .on_line =
             [&](std::string_view line) {
                 if (auto info = parse_showinfo_line(line)) {
                     infos.push_back(*info);
                 } else if (line.find("Parsed_showinfo") == std::string_view::npos && messages.size() < 64 * 1024) {
                     messages.append(line).append("\n");
                 }
             },
         .on_stdout_bytes = [&](std::string_view bytes) { reader.feed(bytes, on_picture); },
         .cancel = request.cancel});
    // The log is written for a finished, cancelled or unstarted run alike, before any of these
    // outcomes becomes an error.
    if (request.log_path) {
        const std::string body = run ? fmt::format("status: {}\npictures: {}\n{}", exit_status_text(*run),
                                                   pictures.size(), messages)
                                     : "failed to start: " + run.error();
        (void)append_ffmpeg_log(*request.log_path, "ffmpeg face framing " + request.source.filename().string(), body);
    }
    if (!run) return fail(framing_error("Failed to run FFmpeg for face framing: " + run.error()));
    if (run->cancelled) return fail(framing_error("Face framing cancelled"));
    // Without at least one picture and one info line there is nothing to pair. The error quotes up
    // to six of FFmpeg's lines joined by spaces, or the reader's error when the picture stream was
    // malformed.
    if (pictures.empty() || infos.empty()) {
        std::string first_lines;
        for (std::size_t pos = 0, n = 0; pos < messages.size() && n < 6; ++n) {
            const auto end = messages.find('\n', pos);
            if (n > 0) first_lines += ' ';
            first_lines += messages.substr(pos, end - pos);
            // A last line without a newline ends the loop by moving pos to the end.
            pos = end == std::string::npos ? messages.size() : end + 1;
        }
        if (reader.failed()) first_lines = reader.error();
        return fail(framing_error("Face framing failed: " + first_lines));
    }

    SampledFaces out;
    // The first info line's frame size stands for the whole source.
    out.source = infos.front().frame;
    out.samples.reserve(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The info lines and the pictures come from the same frames in the same order; should one
        // be missing, the picture keeps the nominal time and the last frame size.
        const SampledFrameInfo info = i < infos.size()
                                          ? infos[i]
                                          : SampledFrameInfo{i / request.sampling.pictures_per_second, infos.back().frame};
        out.samples.push_back({info.t, in_source_pixels(pictures[i], info.frame), pictures[i].scene_cut});
    }
    return out;
}

Result<CropPath> plan_short_framing(const FramingRequest& request) {
    auto sampled = sample_faces(request);
    if (!sampled) return fail(std::move(sampled.error()));
    return plan_crop_path(sampled->samples, request.duration_sec, sampled->source, request.output, request.framing);
}

std::optional<fs::path> locate_framing_model(const ToolSearchRoots& tools) {
    FaceModelSearchRoots roots;
    // A resource directory, when set, takes the place of the executable's directory.
    roots.exe_dir = tools.resource_dir ? tools.resource_dir : tools.exe_dir;
    roots.local_app_data = platform::local_app_data_dir();
    roots.source_dir = tools.source_dir;
    return locate_face_model(roots);
}

}  // namespace vantora
