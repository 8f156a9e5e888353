#pragma once
// 1920×1080 test videos made at test time from the face photo in tests/fixtures, moved (or held)
// by FFmpeg's overlay, with where the face is at every moment. Made once per test program.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/processing_support.hpp"
#include "services/clips/face_detector.hpp"
#include "services/clips/gray_jpeg.hpp"
#include "services/clips/seeta_model.hpp"
#include "services/framing/crop_geometry.hpp"
#include "support/temp_dir.hpp"

namespace vantora::testing::faces {

namespace fs = std::filesystem;

inline const fs::path kPhoto = fs::path(VANTORA_FIXTURES_DIR) / "faces_group.jpg";  // 550 × 694, one face
inline const fs::path kModel = VANTORA_FACE_MODEL;

enum class FaceVideo {
    Moving30,       // 30 s: the photo slides left to right and back (about 90 px/s)
    Still30,        // 30 s: the photo still right of centre, with moving grain (detector jitter)
    LargeAndSmall,  // 20 s: the photo at 1.4× still on the left, at 0.7× sliding on the right
};

// Where the face is in the photo itself, as the detector finds it.
inline FaceRect face_in_photo() {
    static const FaceRect found = [] {
        auto model = read_seeta_model(kModel);
        auto image = read_gray_jpeg(kPhoto);
        if (!model || !image) return FaceRect{};
        auto detector = FaceDetector::create(std::move(*model));
        if (!detector) return FaceRect{};
        const auto boxes = detector->detect(*image);
        if (boxes.empty()) return FaceRect{};
        const auto& b = boxes.front();
        return FaceRect{double(b.x), double(b.y), double(b.width), double(b.height)};
    }();
    return found;
}

// Left edge of the moving photo at `t` in Moving30.
inline double moving_photo_x(double t) { return 1370 * (1 - std::abs(1 - t / 15)); }

// The face of the (large, still) photo at `t`, in video pixels.
inline FaceRect face_at(FaceVideo video, double t) {
    const FaceRect f = face_in_photo();
    switch (video) {
        case FaceVideo::Moving30:
            return {moving_photo_x(t) + f.x, 193 + f.y, f.width, f.height};
        case FaceVideo::Still30:
            return {1250 + f.x, 193 + f.y, f.width, f.height};
        case FaceVideo::LargeAndSmall:
            return {60 + 1.4 * f.x, 54 + 1.4 * f.y, 1.4 * f.width, 1.4 * f.height};
    }
    return {};
}

inline const fs::path& face_video(FaceVideo which) {
    static TempDir folder;
    static std::mutex mutex;
    static std::map<FaceVideo, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(which); it != made.end()) return it->second;
    const int seconds = which == FaceVideo::LargeAndSmall ? 20 : 30;
    std::string graph;
    switch (which) {
        case FaceVideo::Moving30:
            graph = "[0:v][1:v]overlay=x='1370*(1-abs(1-t/15))':y=193";
            break;
        case FaceVideo::Still30:
            graph = "[0:v][1:v]overlay=x=1250:y=193,noise=alls=14:allf=t";
            break;
        case FaceVideo::LargeAndSmall:
            graph = "[1:v]split[a][b];[a]scale=770:-2[big];[b]scale=384:-2[small];[0:v][big]overlay=x=60:y=54[l];"
                    "[l][small]overlay=x='1100+380*(1-abs(1-t/10))':y=300";
            break;
    }
    graph += ",format=yuv420p[v]";
    const fs::path out = folder / ("face_" + std::to_string(static_cast<int>(which)) + ".mp4");
    processing::run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "color=c=0x3c4650:s=1920x1080:r=10:d=" + std::to_string(seconds), "-loop", "1",
                                    "-framerate", "10", "-i", kPhoto.string(), "-f", "lavfi", "-i",
                                    "sine=frequency=330:sample_rate=48000:duration=" + std::to_string(seconds),
                                    "-filter_complex", graph, "-map", "[v]", "-map", "2:a", "-t", std::to_string(seconds),
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-c:a", "aac", out.string()});
    return made.emplace(which, out).first->second;
}

// A 54 × 96 grey thumbnail of the frame at `seconds`, after an optional filter (a crop).
inline std::string grey_thumb(const fs::path& video, double seconds, const std::string& filter = "") {
    return processing::run_tool("ffmpeg", {"-hide_banner", "-v", "error", "-ss", std::to_string(seconds), "-i",
                                           video.string(), "-frames:v", "1", "-vf",
                                           (filter.empty() ? "" : filter + ",") + "scale=54:96,format=gray", "-f",
                                           "rawvideo", "pipe:1"})
        .out;
}

// Mean absolute difference of two thumbnails, 0 … 255 (255 when they cannot be compared).
inline double thumb_difference(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    }
    return sum / double(a.size());
}

// The source's 608 × 1080 window at `x` (down to an even pixel, as the crop places it).
inline std::string window_crop(double x) {
    const int left = static_cast<int>(x);
    return "crop=608:1080:" + std::to_string(left - left % 2) + ":0";
}

// `inner` lies inside `outer` (give or take `slack` pixels).
inline bool inside(const FaceRect& inner, const FaceRect& outer, double slack = 0) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

}  // namespace vantora::testing::faces
