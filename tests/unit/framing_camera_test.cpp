// Face framing of "track" shorts: who the camera follows and how it moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "services/framing/camera_path.hpp"
#include "services/framing/crop_filter.hpp"
#include "services/framing/crop_geometry.hpp"
#include "services/framing/main_face.hpp"

namespace vantora {
namespace {

constexpr FrameSize kHd{1920, 1080};
constexpr FrameSize kPortraitOut{1080, 1920};
constexpr FrameSize kHdCrop{608, 1080};

// A square face of side `size` whose centre is at (cx, 500).
FaceRect face_at(double cx, double size = 200) { return {cx - size / 2, 500 - size / 2, size, size}; }

// Samples every 0.5 s; faces(i) gives the faces of sample i.
template <typename Faces>
std::vector<FramingSample> every_half_second(int count, Faces faces) {
    std::vector<FramingSample> samples;
    for (int i = 0; i < count; ++i) samples.push_back({i * 0.5, faces(i), false});
    return samples;
}

// The followed face's centre per sample, -1 for nobody.
std::vector<double> followed_centres(const std::vector<FramingTarget>& targets) {
    std::vector<double> out;
    for (const auto& t : targets) out.push_back(t.face ? t.face->centre_x() : -1);
    return out;
}

double path_range_x(const CropPath& path) {
    const auto [lo, hi] = std::minmax_element(path.points.begin(), path.points.end(),
                                              [](const CropPoint& a, const CropPoint& b) { return a.x < b.x; });
    return hi->x - lo->x;
}

TEST(CropGeometry, WindowOfTheOutputsShape) {
    struct Case {
        FrameSize source, output, crop;
    };
    const Case cases[] = {
        {{1920, 1080}, {1080, 1920}, {608, 1080}},   // 607.5 rounds to the even 608
        {{1920, 1080}, {1080, 1080}, {1080, 1080}},
        {{1920, 1080}, {1920, 1080}, {1920, 1080}},  // same shape: the whole frame
        {{1080, 1920}, {1920, 1080}, {1080, 608}},   // portrait source, landscape short: moves vertically
        {{1080, 1920}, {1080, 1920}, {1080, 1920}},
        {{1280, 720}, {1080, 1920}, {406, 720}},     // 405 is odd
        {{641, 360}, {1080, 1920}, {202, 360}},      // 202.5 → 202
        {{1079, 1920}, {1080, 1920}, {1079, 1918}},  // a hair narrower than 9:16: never wider than the source
        {{0, 1080}, {1080, 1920}, {0, 0}},
        {{1920, 1080}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crop_window_size(c.source, c.output), c.crop)
            << c.source.width << "x" << c.source.height << " into " << c.output.width << "x" << c.output.height;
    }
}

TEST(CropGeometry, FaceCentredAcrossWithEyesInTheUpperThird) {
    struct Case {
        const char* name;
        FaceRect face;
        FrameSize source, crop;
        CropPosition at;
    };
    const Case cases[] = {
        {"centred across", {800, 300, 200, 200}, kHd, kHdCrop, {596, 0}},
        {"at the left edge", {10, 300, 200, 200}, kHd, kHdCrop, {0, 0}},
        {"at the right edge", {1800, 300, 110, 110}, kHd, kHdCrop, {1312, 0}},
        // Eyes at 900 + 0.38 × 200 = 976, a third of 608 above them.
        {"portrait source, eyes a third down", {440, 900, 200, 200}, {1080, 1920}, {1080, 608}, {0, 976 - 608.0 / 3}},
        {"eyes near the top stay in frame", {440, 20, 200, 200}, {1080, 1920}, {1080, 608}, {0, 0}},
        {"a broken box goes to the centre", {std::nan(""), 300, 200, 200}, kHd, kHdCrop, {656, 0}},
    };
    for (const auto& c : cases) {
        const CropPosition at = face_framing(c.face, c.source, c.crop);
        EXPECT_NEAR(at.x, c.at.x, 1e-9) << c.name;
        EXPECT_NEAR(at.y, c.at.y, 1e-9) << c.name;
    }
    EXPECT_EQ(centre_framing(kHd, kHdCrop), (CropPosition{656, 0}));
}

TEST(MainFace, WhoTheCameraFollows) {
    struct Case {
        const char* name;
        std::vector<FramingSample> samples;
        std::vector<double> followed;  // centre x per sample, -1 for nobody
    };
    const auto big = [](double cx) { return face_at(cx, 300); };
    const Case cases[] = {
        {"nobody", every_half_second(3, [](int) { return std::vector<FaceRect>{}; }), {-1, -1, -1}},
        {"the large face, not the small one",
         every_half_second(4, [&](int) { return std::vector<FaceRect>{face_at(1500, 100), big(400)}; }),
         {400, 400, 400, 400}},
        {"a face of similar size never takes over",
         every_half_second(6,
                           [](int i) {
                               return i == 0 ? std::vector<FaceRect>{face_at(400)}
                                             : std::vector<FaceRect>{face_at(1400, 240), face_at(400)};
                           }),
         {400, 400, 400, 400, 400, 400}},
        {"a much larger face takes over after the hold",
         every_half_second(6,
                           [&](int i) {
                               return i == 0 ? std::vector<FaceRect>{face_at(400)}
                                             : std::vector<FaceRect>{face_at(400), big(1400)};
                           }),
         // rival from 0.5 s, followed from 2.0 s
         {400, 400, 400, 400, 1400, 1400}},
        {"a larger face seen for less than the hold does not",
         every_half_second(6,
                           [&](int i) {
                               return i == 2 || i == 3 ? std::vector<FaceRect>{face_at(400), big(1400)}
                                                       : std::vector<FaceRect>{face_at(400)};
                           }),
         {400, 400, 400, 400, 400, 400}},
        {"a briefly missed face keeps its place",
         every_half_second(6,
                           [](int i) {
                               return i >= 1 && i <= 4 ? std::vector<FaceRect>{face_at(1400, 150)}
                                                       : std::vector<FaceRect>{face_at(400), face_at(1400, 150)};
                           }),
         {400, 400, 400, 400, 400, 400}},
        {"a face gone for good is given up, then another followed after the hold",
         every_half_second(12,
                           [](int i) {
                               return i == 0 ? std::vector<FaceRect>{face_at(400), face_at(1400, 150)}
                                             : std::vector<FaceRect>{face_at(1400, 150)};
                           }),
         // unseen since 0: lost at 2.5 s (more than 2 s), its place kept while the other face is
         // considered, which is followed 1.5 s later
         {400, 400, 400, 400, 400, 400, 400, 400, 1400, 1400, 1400, 1400}},
        {"a face gone for good with nobody else leaves a centre crop",
         every_half_second(8, [](int i) { return i == 0 ? std::vector<FaceRect>{face_at(400)} : std::vector<FaceRect>{}; }),
         {400, 400, 400, 400, 400, -1, -1, -1}},
        {"a lost face seen again is followed again",
         every_half_second(10,
                           [](int i) {
                               return i == 0 || i >= 7 ? std::vector<FaceRect>{face_at(400)} : std::vector<FaceRect>{};
                           }),
         {400, 400, 400, 400, 400, -1, -1, 400, 400, 400}},
        {"the same person moving is kept",
         every_half_second(6,
                           [](int i) {
                               return std::vector<FaceRect>{face_at(400 + 60 * i), face_at(1600 - 60 * i, 190)};
                           }),
         {400, 460, 520, 580, 640, 700}},
        {"a face appearing at the start of a scene frames it at once",
         every_half_second(3,
                           [](int i) { return i < 1 ? std::vector<FaceRect>{} : std::vector<FaceRect>{face_at(900)}; }),
         {900, 900, 900}},
        {"a face appearing mid-scene is followed after the hold",
         every_half_second(8,
                           [](int i) { return i < 3 ? std::vector<FaceRect>{} : std::vector<FaceRect>{face_at(900)}; }),
         {-1, -1, -1, -1, -1, -1, 900, 900}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(followed_centres(follow_main_face(c.samples)), c.followed) << c.name;
    }
}

TEST(MainFace, ANewSceneIsFramedAtOnce) {
    auto samples = every_half_second(6, [](int i) {
        if (i < 3) return std::vector<FaceRect>{face_at(400)};
        if (i == 3) return std::vector<FaceRect>{};
        return std::vector<FaceRect>{face_at(1500, 150)};
    });
    samples[3].scene_cut = true;
    const auto targets = follow_main_face(samples);
    ASSERT_EQ(targets.size(), 6u);
    // Nobody in the cut's own frame: the face seen half a second later frames the new scene.
    EXPECT_EQ(followed_centres(targets), (std::vector<double>{400, 400, 400, 1500, 1500, 1500}));
    std::vector<bool> cuts;
    for (const auto& t : targets) cuts.push_back(t.cut);
    EXPECT_EQ(cuts, (std::vector<bool>{true, false, false, true, false, false}));
}

TEST(CameraPath, AStillFaceWithDetectorJitterNeverMovesTheCrop) {
    // ±15 px of jitter in position and ±8 px in size, as the detector gives on a still face.
    const double jitter[] = {0, 11, -7, 15, -15, 3, -9, 12, -4, 8};
    const auto samples = every_half_second(60, [&](int i) {
        const double j = jitter[i % 10];
        return std::vector<FaceRect>{{1200 + j, 400 - j / 2, 220 + j / 2, 220 + j / 2}};
    });
    const CropPath path = plan_crop_path(samples, 30, kHd, kPortraitOut);
    EXPECT_EQ(path.cropWidth, 608);
    EXPECT_EQ(path.cropHeight, 1080);
    EXPECT_LE(path_range_x(path), 2.0);
    EXPECT_NEAR(path.points.front().x, 1310 - 304, 16);
}

TEST(CameraPath, PansEaseInRespectTheSpeedLimitAndSettleOnTheTarget) {
    // One person leaves on the left at 2 s and another is seen on the right, without a scene
    // change: the first is given up after 2 s unseen, the second followed 1.5 s later (5.5 s) with
    // a pan.
    const auto samples = every_half_second(40, [](int i) {
        return std::vector<FaceRect>{i < 4 ? face_at(400) : face_at(1500)};
    });
    const CameraSettings camera;
    const CropPath path = plan_crop_path(samples, 20, kHd, kPortraitOut);
    const double top_speed = camera.max_speed * 608;
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        const auto& a = path.points[i - 1];
        const auto& b = path.points[i];
        ASSERT_GT(b.t, a.t) << "no jump without a scene change, at " << a.t;
        const double speed = (b.x - a.x) / (b.t - a.t);
        EXPECT_LE(std::abs(speed), top_speed * 1.01 + 1 / (b.t - a.t)) << "at " << a.t;
    }
    // Still on the first face's spot (400 − 304) until the pan, which starts when the second face
    // is followed (5.5 s) or at most half a second sooner (the plan aims a little ahead), and whose
    // first tenth of a second covers less than half a full-speed tenth: it eases in.
    int first_move = 0;
    while (first_move < 200 && crop_position_at(path, first_move / 10.0).x == 96) ++first_move;
    EXPECT_GE(first_move, 50);
    EXPECT_LE(first_move, 55);
    EXPECT_LT(crop_position_at(path, first_move / 10.0).x - 96, top_speed * 0.1 / 2);
    // Settled within the settle distance of the face's framing, and still afterwards.
    const CropPosition end = crop_position_at(path, 20);
    EXPECT_NEAR(end.x, 1500 - 304, camera.settle * 608 + 1);
    EXPECT_EQ(crop_position_at(path, 15).x, end.x);
}

TEST(CameraPath, ACutJumpsAtItsOwnTime) {
    auto samples = every_half_second(20, [](int i) { return std::vector<FaceRect>{i < 10 ? face_at(400) : face_at(1500)}; });
    samples[10].scene_cut = true;
    const CropPath path = plan_crop_path(samples, 10, kHd, kPortraitOut);
    const auto cut = std::adjacent_find(path.points.begin(), path.points.end(),
                                        [](const CropPoint& a, const CropPoint& b) { return a.t == b.t; });
    ASSERT_NE(cut, path.points.end());
    EXPECT_DOUBLE_EQ(cut->t, 5.0);
    EXPECT_EQ(cut->x, 96);
    EXPECT_EQ(std::next(cut)->x, 1196);
    EXPECT_EQ(crop_position_at(path, 4.99).x, 96);
    EXPECT_EQ(crop_position_at(path, 5.0).x, 1196);
}

TEST(CameraPath, FollowsASlowlyMovingFaceAndStaysInTheFrame) {
    // Left to right and back over 30 s, about 90 px/s.
    const auto samples = every_half_second(61, [](int i) {
        const double t = i * 0.5;
        const double x = 100 + 1720 * (1 - std::abs(1 - t / 15));
        return std::vector<FaceRect>{face_at(x)};
    });
    const CropPath path = plan_crop_path(samples, 30, kHd, kPortraitOut);
    for (const auto& s : samples) {
        const CropPosition at = crop_position_at(path, s.t);
        const FaceRect& f = s.faces.front();
        EXPECT_GE(f.x, at.x) << "face cut on the left at " << s.t;
        EXPECT_LE(f.x + f.width, at.x + 608) << "face cut on the right at " << s.t;
    }
    // Followed at a steady speed, not in half-second jerks: a few straight legs (26 when this was
    // written), not one per step.
    EXPECT_LE(path.points.size(), 40u);
    for (const auto& p : path.points) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 1920 - 608);
        EXPECT_EQ(p.y, 0);
    }
}

TEST(CameraPath, NobodyGivesAStillCentreCrop) {
    const CropPath path = plan_crop_path(every_half_second(10, [](int) { return std::vector<FaceRect>{}; }), 5, kHd,
                                         kPortraitOut);
    EXPECT_EQ(path, centre_crop_path(5, kHd, kPortraitOut));
    EXPECT_EQ(path.points.front(), (CropPoint{0, 656, 0}));
    EXPECT_EQ(path.points.back(), (CropPoint{5, 656, 0}));
    EXPECT_EQ(path.points.size(), 2u);
}

TEST(CameraPath, EdgeDurationsAndPointBudget) {
    const auto face = every_half_second(1, [](int) { return std::vector<FaceRect>{face_at(900)}; });
    EXPECT_EQ(plan_crop_path(face, 0, kHd, kPortraitOut).points, (std::vector<CropPoint>{{0, 596, 0}}));
    EXPECT_EQ(plan_crop_path(face, std::nan(""), kHd, kPortraitOut).points.size(), 1u);
    EXPECT_EQ(plan_crop_path({}, 2, kHd, kPortraitOut).points.back(), (CropPoint{2, 656, 0}));

    // A face darting about for a minute: many moves, still at most the budget of points.
    const auto darting = every_half_second(120, [](int i) { return std::vector<FaceRect>{face_at(i % 3 == 0 ? 300 : 1600)}; });
    FramingSettings settings;
    settings.subject.hold_sec = 0;
    settings.subject.lost_after_sec = 0;
    settings.camera.max_points = 20;
    const CropPath path = plan_crop_path(darting, 60, kHd, kPortraitOut, settings);
    EXPECT_LE(path.points.size(), 20u);
    EXPECT_GT(path_range_x(path), 300);
}

}  // namespace
}  // namespace vantora
