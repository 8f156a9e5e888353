// Face-tracked framing ("track" shorts) with the real FFmpeg and the real face detector on videos
// of the face photo: the crop follows a moving face, ignores detector jitter, keeps to the larger
// of two faces, and the rendered 9:16 short shows the face where the centre crop loses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "integration/face_videos.hpp"
#include "services/framing/crop_filter.hpp"
#include "services/framing/framing_service.hpp"
#include "services/shorts/short_render.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::faces::face_at;
using testing::faces::face_in_photo;
using testing::faces::face_video;
using testing::faces::FaceVideo;
using testing::faces::grey_thumb;
using testing::faces::inside;
using testing::faces::thumb_difference;
using testing::faces::window_crop;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
constexpr FrameSize kPortrait{1080, 1920};

FramingRequest framing_request(const fs::path& video, double start, double duration) {
    return {.ffmpeg = kFfmpeg,
            .source = video,
            .start_sec = start,
            .duration_sec = duration,
            .output = kPortrait,
            .model = testing::faces::kModel};
}

CropPath planned(FaceVideo video, double start, double duration) {
    auto path = plan_short_framing(framing_request(face_video(video), start, duration));
    EXPECT_TRUE(path.has_value()) << (path ? "" : path.error().message);
    return path.value_or(CropPath{});
}

// The crop window at `t` as a rectangle in source pixels.
FaceRect window_at(const CropPath& path, double t) {
    const CropPosition at = crop_position_at(path, t);
    return {at.x, at.y, double(path.cropWidth), double(path.cropHeight)};
}

double range_x(const CropPath& path) {
    const auto [lo, hi] = std::minmax_element(path.points.begin(), path.points.end(),
                                              [](const CropPoint& a, const CropPoint& b) { return a.x < b.x; });
    return hi->x - lo->x;
}

// A 9:16 short of the first `duration` seconds with the given fit (and path), FFmpeg's log shown
// when it fails.
::testing::AssertionResult render_9_16(const fs::path& source, double duration, const std::string& fit,
                                       const std::optional<CropPath>& path, const fs::path& output) {
    ShortsConfig config;
    config.videoFit = fit;
    const fs::path log = output.parent_path() / "ffmpeg.log";
    auto rendered = render_short(kFfmpeg, {.source = source,
                                           .start_sec = 0,
                                           .duration_sec = duration,
                                           .output = output,
                                           .config = config,
                                           .log_path = log,
                                           .crop_path = path});
    if (rendered) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rendered.error().message << "\n" << testing::read_file(log);
}

// Share of pictures (every 0.5 s) of a rendered short in which the detector finds a face clear of
// the left and right edges (a face the frame cuts is either missed or touches an edge).
double share_with_whole_face(const fs::path& short_video, double duration) {
    auto sampled = sample_faces(framing_request(short_video, 0, duration));
    EXPECT_TRUE(sampled.has_value()) << (sampled ? "" : sampled.error().message);
    if (!sampled || sampled->samples.empty()) return 0;
    EXPECT_EQ(sampled->source, kPortrait);
    const double margin = 0.01 * kPortrait.width;
    std::size_t whole = 0;
    for (const auto& s : sampled->samples) {
        whole += std::any_of(s.faces.begin(), s.faces.end(), [&](const FaceRect& f) {
            return f.x >= margin && f.x + f.width <= kPortrait.width - margin;
        });
    }
    return double(whole) / double(sampled->samples.size());
}

TEST(FaceFraming, TheDetectorFindsTheFaceInThePhoto) {
    // Everything below measures against this box.
    const FaceRect f = face_in_photo();
    EXPECT_GT(f.width, 120);
    EXPECT_GT(f.x, 100);
    EXPECT_LT(f.x + f.width, 450);
}

TEST(FaceFraming, AFaceMovingAcrossStaysWholeInTheTrackShortButNotInTheCentreCrop) {
    const fs::path source = face_video(FaceVideo::Moving30);
    const CropPath path = planned(FaceVideo::Moving30, 0, 30);
    ASSERT_TRUE(usable_crop_path(path).has_value());
    EXPECT_EQ(path.cropWidth, 608);
    EXPECT_EQ(path.cropHeight, 1080);

    // Where the face really is against where the window is, every half second.
    std::size_t framed = 0;
    for (int i = 0; i < 60; ++i) framed += inside(face_at(FaceVideo::Moving30, i * 0.5), window_at(path, i * 0.5), 2);
    std::printf("[ figures  ] face inside the planned window in %zu of 60 samples; the path has %zu points\n", framed,
                path.points.size());
    EXPECT_GE(framed, 57u);

    TempDir dir;
    ASSERT_TRUE(render_9_16(source, 30, "track", path, dir / "track.mp4"));
    ASSERT_TRUE(render_9_16(source, 30, "cover", std::nullopt, dir / "cover.mp4"));
    const double track_share = share_with_whole_face(dir / "track.mp4", 30);
    const double cover_share = share_with_whole_face(dir / "cover.mp4", 30);
    std::printf("[ figures  ] whole face found in %.0f %% of the track short, %.0f %% of the cover short\n",
                track_share * 100, cover_share * 100);
    EXPECT_GE(track_share, 0.95);
    EXPECT_LT(cover_share, 0.60);
}

TEST(FaceFraming, AStillFaceWithDetectorJitterDoesNotShakeTheCrop) {
    auto sampled = sample_faces(framing_request(face_video(FaceVideo::Still30), 0, 30));
    ASSERT_TRUE(sampled.has_value()) << sampled.error().message;
    ASSERT_GE(sampled->samples.size(), 59u);
    // The grain makes the detector's box wander (else this test would show nothing).
    double lo = 1e9, hi = -1e9;
    std::size_t seen = 0;
    for (const auto& s : sampled->samples) {
        if (s.faces.empty()) continue;
        ++seen;
        lo = std::min(lo, s.faces.front().centre_x());
        hi = std::max(hi, s.faces.front().centre_x());
    }
    std::printf("[ figures  ] face found in %zu of %zu pictures, its centre wandering over %.1f px\n", seen,
                sampled->samples.size(), hi - lo);
    EXPECT_GE(seen, sampled->samples.size() * 9 / 10);
    EXPECT_GT(hi - lo, 2.0);

    const CropPath path = plan_crop_path(sampled->samples, 30, sampled->source, kPortrait);
    EXPECT_LE(range_x(path), 2.0);
    EXPECT_TRUE(inside(face_at(FaceVideo::Still30, 0), window_at(path, 0)));
}

TEST(FaceFraming, OfALargeStillFaceAndASmallMovingOneTheCropKeepsToTheLargeOne) {
    auto sampled = sample_faces(framing_request(face_video(FaceVideo::LargeAndSmall), 0, 20));
    ASSERT_TRUE(sampled.has_value()) << sampled.error().message;
    // Both faces are found: the choice is the framing's, not the detector's.
    const std::size_t both = std::count_if(sampled->samples.begin(), sampled->samples.end(),
                                           [](const FramingSample& s) { return s.faces.size() >= 2; });
    std::printf("[ figures  ] both faces found in %zu of %zu pictures\n", both, sampled->samples.size());
    EXPECT_GE(both, sampled->samples.size() / 2);

    const CropPath path = plan_crop_path(sampled->samples, 20, sampled->source, kPortrait);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(inside(face_at(FaceVideo::LargeAndSmall, i * 0.5), window_at(path, i * 0.5), 2)) << i * 0.5;
    }
    EXPECT_LE(range_x(path), 2.0);
}

TEST(FaceFraming, ASpanIsSampledFromItsOwnStart) {
    // 10–14 s of the moving face: the pictures' times count from the span's start.
    auto sampled = sample_faces(framing_request(face_video(FaceVideo::Moving30), 10, 4));
    ASSERT_TRUE(sampled.has_value()) << sampled.error().message;
    ASSERT_EQ(sampled->samples.size(), 8u);
    EXPECT_EQ(sampled->source, (FrameSize{1920, 1080}));
    for (const auto& s : sampled->samples) {
        ASSERT_EQ(s.faces.size(), 1u) << s.t;
        const FaceRect truth = face_at(FaceVideo::Moving30, 10 + s.t);
        EXPECT_NEAR(s.faces.front().centre_x(), truth.centre_x(), 20) << s.t;
        EXPECT_FALSE(s.scene_cut) << s.t;
    }
    EXPECT_DOUBLE_EQ(sampled->samples.back().t, 3.5);
}

TEST(FaceFraming, ALongPathRendersWhereItSays) {
    // 500 points (every 6 ms for 3 s, a pixel of zigzag on a ramp from 0 to 1200): far more terms
    // than FFmpeg parses in one sum, so the expression must be grouped to render at all.
    CropPath path{1920, 1080, 608, 1080, {}};
    for (int i = 0; i < 500; ++i) {
        const double t = i * 0.006;
        path.points.push_back({t, std::round(400 * t) + i % 2, 0});
    }
    ASSERT_TRUE(usable_crop_path(path).has_value());
    TempDir dir;
    const fs::path source = face_video(FaceVideo::Moving30);
    ASSERT_TRUE(render_9_16(source, 3, "track", path, dir / "zigzag.mp4"));
    // Moments when the path's window holds part of the photo and the centre window none of it.
    for (double t : {0.5, 1.0}) {
        const std::string frame = grey_thumb(dir / "zigzag.mp4", t);
        EXPECT_LT(thumb_difference(frame, grey_thumb(source, t, window_crop(crop_position_at(path, t).x))), 6) << t;
        EXPECT_GT(thumb_difference(frame, grey_thumb(source, t, window_crop(656))), 6) << t;
    }
}

TEST(FaceFraming, FailuresAreReportedNotGuessed) {
    TempDir dir;
    auto missing = sample_faces(framing_request(dir / "absent.mp4", 0, 5));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "FRAMING_FAILED");
    EXPECT_TRUE(missing.error().message.starts_with("Face framing failed: ")) << missing.error().message;

    FramingRequest no_model = framing_request(face_video(FaceVideo::Moving30), 0, 2);
    no_model.model = dir / "absent.bin";
    auto unusable = sample_faces(no_model);
    ASSERT_FALSE(unusable.has_value());
    EXPECT_TRUE(unusable.error().message.starts_with("Face model unusable: ")) << unusable.error().message;

    std::atomic<bool> cancel{true};
    FramingRequest cancelled = framing_request(face_video(FaceVideo::Moving30), 0, 30);
    cancelled.cancel = &cancel;
    auto stopped = sample_faces(cancelled);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().message, "Face framing cancelled");
}

}  // namespace
}  // namespace vantora
