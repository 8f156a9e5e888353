// Face framing of "track" shorts: the path as FFmpeg draws it, and the sampled pictures it is made from.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "services/framing/crop_filter.hpp"
#include "services/framing/frame_sampler.hpp"
#include "services/shorts/short_render.hpp"

namespace vantora {
namespace {

// The window has the source's full height of 1080; its width 608 is close to 1080 x 9/16 = 607.5,
// the shape of the 1080:1920 output used below.
CropPath hd_path(std::vector<CropPoint> points) { return {1920, 1080, 608, 1080, std::move(points)}; }

// Each leg between neighbouring points becomes one term, change times clip((t-start)/length,0,1),
// which ramps from 0 to the whole change over the leg. A leg with no change adds nothing, and a
// leg of zero length becomes a step written with gte(t,start). In the pan left, x holds 100 until
// t=2 and then moves -60 over 1 s.
TEST(CropFilter, AxisExpressions) {
    struct Case {
        const char* name;
        std::vector<CropPoint> points;
        const char* x;
    };
    const Case cases[] = {
        {"still", {{0, 100, 0}, {30, 100, 0}}, "100"},
        {"one point", {{0, 656, 0}}, "656"},
        {"hold then pan left", {{0, 100, 0}, {2, 100, 0}, {3, 40, 0}}, "100-60*clip((t-2)/1,0,1)"},
        {"pan right in two legs", {{0, 0, 0}, {0.5, 10, 0}, {1.25, 40, 0}},
         "0+10*clip((t-0)/0.5,0,1)+30*clip((t-0.5)/0.75,0,1)"},
        {"a cut", {{0, 96, 0}, {5, 96, 0}, {5, 1196, 0}, {10, 1196, 0}}, "96+1100*gte(t,5)"},
    };
    // Every case keeps y at 0, so the y expression is expected to be the constant "0".
    for (const auto& c : cases) {
        const CropPath path = hd_path(c.points);
        EXPECT_EQ(crop_axis_expression(path, &CropPoint::x), c.x) << c.name;
        EXPECT_EQ(crop_axis_expression(path, &CropPoint::y), "0") << c.name;
    }
}

// Expects the terms after the leading start value to be split into parenthesised groups, each
// starting from 0.
TEST(CropFilter, LongPathsAreWrittenInGroupsFFmpegCanParse) {
    // 100 points zigzagging by a pixel every tenth of a second: 99 terms.
    std::vector<CropPoint> points;
    // Point i is at i/10 seconds with x alternating 0, 1, 0, 1, so every leg changes by +1 or -1
    // and none is dropped as a hold.
    for (int i = 0; i < 100; ++i) points.push_back({i / 10.0, double(i % 2), 0});
    const std::string x = crop_axis_expression(hd_path(points), &CropPoint::x);
    EXPECT_TRUE(x.starts_with("0+(0+1*clip((t-0)/0.1,0,1)-1*clip((t-0.1)/0.1,0,1)+1*clip((t-0.2)/0.1,0,1)")) << x;
    // Terms per group: the text between one "+(0" and the next.
    std::vector<std::size_t> per_group;
    // Each group begins at "+(0"; the scan takes the text up to the next such marker, or to the
    // end for the last group, and counts its "clip(" occurrences, one per term.
    for (auto at = x.find("+(0"); at != std::string::npos;) {
        const auto next = x.find("+(0", at + 1);
        const std::string group = x.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::size_t clips = 0;
        for (auto c = group.find("clip("); c != std::string::npos; c = group.find("clip(", c + 1)) ++clips;
        per_group.push_back(clips);
        at = next;
    }
    // The 99 terms fall into groups of 40, 40 and 19.
    EXPECT_EQ(per_group, (std::vector<std::size_t>{40, 40, 19}));
    // Lengths and times to the millisecond, whatever the stored values.
    const std::string odd = crop_axis_expression(hd_path({{0, 0, 0}, {0.30000000000000004, 8, 0}, {1.23456, 9, 0}}),
                                                 &CropPoint::x);
    // Times are written rounded to thousandths: 0.30000000000000004 appears as 0.3, and the second
    // leg's length 1.23456 - 0.3 = 0.93456 appears as 0.935. The changes are 8 and then 9 - 8 = 1.
    EXPECT_EQ(odd, "0+8*clip((t-0)/0.3,0,1)+1*clip((t-0.3)/0.935,0,1)");
}

// Expects linear interpolation within a leg and clamping outside the path: t=-1 gives the first
// point and t=60 the last. At t=2.5, halfway from (100,0) to (40,20), the position is (70,10). At
// t=5 two points share the time and the later one, 1000, wins, so t=5.5 is halfway to 1100, giving
// 1050.
TEST(CropFilter, PositionAtATimeFollowsTheSameSegments) {
    const CropPath path = hd_path({{0, 100, 0}, {2, 100, 0}, {3, 40, 20}, {5, 40, 20}, {5, 1000, 0}, {6, 1100, 0}});
    struct Case {
        double t;
        CropPosition at;
    };
    const Case cases[] = {{-1, {100, 0}}, {0, {100, 0}},   {2, {100, 0}},    {2.5, {70, 10}}, {3, {40, 20}},
                          {4.999, {40, 20}}, {5, {1000, 0}}, {5.5, {1050, 0}}, {60, {1100, 0}}};
    for (const auto& c : cases) {
        const CropPosition at = crop_position_at(path, c.t);
        EXPECT_NEAR(at.x, c.at.x, 1e-9) << c.t;
        EXPECT_NEAR(at.y, c.at.y, 1e-9) << c.t;
    }
}

TEST(CropFilter, OnlyUsablePathsAreDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CropPath path;
        bool usable;
    };
    // Each refused case breaks one property of an otherwise normal path. The planner's path has
    // two points at t=5, so equal neighbouring times, a cut, must stay acceptable while a later
    // point at an earlier time is refused.
    const Case cases[] = {
        {"made by the planner", hd_path({{0, 96, 0}, {5, 96, 0}, {5, 1196, 0}}), true},
        {"window wider than the source", {1920, 1080, 2000, 1080, {{0, 0, 0}}}, false},
        {"window taller than the source", {1920, 1080, 608, 1200, {{0, 0, 0}}}, false},
        {"no size", {0, 0, 0, 0, {{0, 0, 0}}}, false},
        {"no points", hd_path({}), false},
        {"time going back", hd_path({{0, 1, 0}, {2, 1, 0}, {1, 1, 0}}), false},
        {"negative time", hd_path({{-1, 1, 0}}), false},
        {"not a number", hd_path({{0, nan, 0}}), false},
        {"infinite time", hd_path({{0, 1, 0}, {std::numeric_limits<double>::infinity(), 1, 0}}), false},
        {"too many points", hd_path(std::vector<CropPoint>(kMaxCropPathPoints + 1)), false},
    };
    // Only whether an optional comes back is checked, not the path it holds.
    for (const auto& c : cases) EXPECT_EQ(usable_crop_path(c.path).has_value(), c.usable) << c.name;
}

// The tracked chain crops first, with the window clamped by min(iw,...) and min(ih,...) so it
// cannot exceed the decoded picture, then scales the crop to the output size; captions are
// appended as an ass filter after scaling.
TEST(CropFilter, TrackedShortsCropAlongThePathInTheOneChain) {
    ShortsConfig track;
    track.videoFit = "track";
    const CropPath path = hd_path({{0, 100, 0}, {2, 100, 0}, {3, 40, 0}});
    const std::string tracked =
        "crop=w='min(iw,608)':h='min(ih,1080)':x='100-60*clip((t-2)/1,0,1)':y='0',scale=1080:1920";
    EXPECT_EQ(tracked_crop_filter(path, {1080, 1920}), tracked);
    EXPECT_EQ(short_video_filter(track, "short_001_30s.ass", path), tracked + ",ass=short_001_30s.ass");

    // Without a usable path, or with a background colour, "track" is a centre crop like "cover".
    const std::string cover = "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920";
    // Leaving out the path and passing an empty path both fall back to the cover chain, which
    // scales up to fill 1080:1920 and crops the centre.
    EXPECT_EQ(short_video_filter(track, std::nullopt), cover);
    EXPECT_EQ(short_video_filter(track, std::nullopt, hd_path({})), cover);
    track.backgroundMode = "color";
    // With backgroundMode set to "color" and a usable path, the expected result is still the
    // tracked chain; no subtitle file is given, so no ass filter follows.
    EXPECT_EQ(short_video_filter(track, std::nullopt, path), tracked);
    // Other fits ignore a path.
    ShortsConfig cover_fit;
    cover_fit.videoFit = "cover";
    // A fit other than "track" gives the cover chain even when a usable path is passed.
    EXPECT_EQ(short_video_filter(cover_fit, std::nullopt, path), cover);
}

// Times are printed with three decimals, so 29.99951 becomes 30.000, and -ss comes before -i. The
// filter samples two pictures per second, has showinfo log each picture's time and size, shrinks
// each picture to fit 640 x 640, and converts it to gray; the pictures go to stdout as a stream of
// PGM images.
TEST(FrameSampler, OneFFmpegRunPipesSmallGrayPictures) {
    EXPECT_EQ(frame_sampling_arguments("/w/P/Original/v.mp4", 30, 29.99951),
              (std::vector<std::string>{"-hide_banner", "-nostdin", "-nostats", "-ss", "30.000", "-i",
                                        "/w/P/Original/v.mp4", "-t", "30.000", "-an", "-sn", "-dn", "-vf",
                                        "fps=2:round=up,showinfo=checksum=0,scale=640:640:force_original_aspect_ratio="
                                        "decrease,format=gray",
                                        "-f", "image2pipe", "-c:v", "pgm", "pipe:1"}));
    // Element 13 is the value after -vf; the options change only the sampling rate and the
    // bounding square.
    EXPECT_EQ(frame_sampling_arguments("a.mkv", 0, 10, {.pictures_per_second = 4, .longest_side = 320})[13],
              "fps=4:round=up,showinfo=checksum=0,scale=320:320:force_original_aspect_ratio=decrease,format=gray");
}

// A line is expected to parse only when it carries the showinfo tag, a numeric pts_time and a
// positive WxH size. Config lines, a truncated size, a non-numeric or missing time, a zero width,
// an untagged line and an empty line all give nothing.
TEST(FrameSampler, ShowinfoLines) {
    struct Case {
        const char* line;
        std::optional<SampledFrameInfo> info;
    };
    const Case cases[] = {
        {"[Parsed_showinfo_1 @ 0x5581d34860c0] n:   1 pts:      1 pts_time:0.5     pos:    96346 fmt:yuv420p "
         "sar:1/1 s:1920x1080 i:P iskey:0 type:P ",
         SampledFrameInfo{0.5, {1920, 1080}}},
        {"[Parsed_showinfo_1 @ 0x55] n:  12 pts:     12 pts_time:6 pos: -1 fmt:yuv420p sar:1/1 s:1080x1920 i:P",
         SampledFrameInfo{6, {1080, 1920}}},
        {"[Parsed_showinfo_1 @ 0x55] config in time_base: 1/2, frame_rate: 2/1", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x55] color_range:unknown color_space:unknown", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x55] n:   1 pts:      1 pts_time:0.5 s:1920x", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x55] n:   1 pts:      1 pts_time:abc s:1920x1080", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x55] n:   1 pts:      1 s:1920x1080", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x55] n:   1 pts_time:1 s:0x1080", std::nullopt},
        {"n:   1 pts_time:1 s:1920x1080 (not from showinfo)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_showinfo_line(c.line), c.info) << '"' << c.line << '"';
}

// Builds a binary PGM (P5) with maxval 255; header_extra can insert a comment line before the
// size, and pixel i holds base + i, so pgm(3, 2, 10) holds 10 to 15.
std::string pgm(int w, int h, unsigned char base, std::string header_extra = "") {
    std::string out = "P5\n" + header_extra + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) out += static_cast<char>(base + i);
    return out;
}

// Chunks of 1 and 7 bytes split the headers and pixels across feeds, so the reader must carry
// partial data between calls; the whole stream in one feed must give the same two pictures, with
// nothing left pending.
TEST(FrameSampler, PgmPicturesInChunksOfAnySize) {
    const std::string stream = pgm(3, 2, 10) + pgm(2, 2, 200, "# made by a test\n");
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        PgmStreamReader reader;
        std::vector<GrayImage> got;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.feed(std::string_view(stream).substr(at, chunk), [&](GrayImage&& p) { got.push_back(std::move(p)); });
        }
        ASSERT_EQ(got.size(), 2u) << chunk;
        EXPECT_EQ(got[0].width, 3);
        EXPECT_EQ(got[0].height, 2);
        EXPECT_EQ(got[0].pixels, (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(got[1].pixels, (std::vector<std::uint8_t>{200, 201, 202, 203}));
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(FrameSampler, NotAPgmStreamStopsReading) {
    struct Case {
        std::string bytes;
        const char* error;  // empty: no error, the picture is only incomplete
        std::size_t pictures;
    };
    // The last case is the 11-byte header of a 2 x 2 picture plus one of its four pixels:
    // incomplete, but not an error.
    const Case cases[] = {
        {"P6\n2 2\n255\n............", "Not a PGM picture", 0},
        {pgm(2, 2, 0) + "GIF89a", "Not a PGM picture", 1},
        {"P5\n2 2\n65535\n", "Unsupported PGM picture: 2 x 2, maxval 65535", 0},
        {"P5\n0 2\n255\n", "Unsupported PGM picture: 0 x 2, maxval 255", 0},
        {"P5\n20000 2\n255\n", "Unsupported PGM picture: 20000 x 2, maxval 255", 0},
        {"P5\n2x2\n255\n", "Malformed PGM header", 0},
        {"P5\n1234567 2\n255\n", "Malformed PGM header", 0},
        {pgm(2, 2, 0).substr(0, 12), "", 0},
    };
    for (const auto& c : cases) {
        PgmStreamReader reader;
        std::size_t pictures = 0;
        // feed hands each complete picture to the callback, so a picture before the bad bytes is
        // still delivered, as in the GIF case.
        reader.feed(c.bytes, [&](GrayImage&&) { ++pictures; });
        // Later bytes are ignored once the stream is broken.
        if (reader.failed()) reader.feed(pgm(1, 1, 0), [&](GrayImage&&) { ++pictures; });
        EXPECT_EQ(reader.error(), c.error) << c.bytes.substr(0, 20);
        EXPECT_EQ(pictures, c.pictures) << c.bytes.substr(0, 20);
    }
}

// Fills a w x h picture row by row, pixel (x, y) at index y*w + x, each value truncated to a byte.
GrayImage picture(int w, int h, const std::function<int(int, int)>& value) {
    GrayImage p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) p.pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(value(x, y));
    }
    return p;
}

// Expects picture_change to stay within 0 to 1 and to reach kSceneCutChange only for a different
// shot: moving the bright square, even across the frame, stays below it, while new tones, the same
// two tones laid out as a checkerboard, or a different size count as a cut.
TEST(FrameSampler, SceneChangesStandOutFromMovement) {
    // A grey studio with a bright square (a face) somewhere.
    const auto studio = [](int square_x) {
        // A 160 x 90 picture at grey 90 with a 30 x 40 square of 220 whose left edge is at
        // square_x.
        return picture(160, 90, [=](int x, int y) { return x >= square_x && x < square_x + 30 && y >= 20 && y < 60 ? 220 : 90; });
    };
    const GrayImage here = studio(20);
    struct Case {
        const char* name;
        GrayImage next;
        bool cut;
    };
    const Case cases[] = {
        {"the same picture", here, false},
        {"the face moved a little", studio(28), false},
        {"the face moved across the frame", studio(110), false},
        {"another shot, darker", picture(160, 90, [](int x, int) { return 20 + x / 8; }), true},
        {"the same tones rearranged", picture(160, 90, [](int x, int y) { return (x / 20 + y / 15) % 2 ? 220 : 90; }), true},
        {"a picture of another size", picture(80, 45, [](int, int) { return 90; }), true},
    };
    for (const auto& c : cases) {
        const double change = picture_change(here, c.next);
        EXPECT_GE(change, 0) << c.name;
        EXPECT_LE(change, 1) << c.name;
        EXPECT_EQ(change >= kSceneCutChange, c.cut) << c.name << ": " << change;
    }
    EXPECT_EQ(picture_change(here, here), 0);
    // Empty pictures, and pictures whose 3 pixels do not match 2 x 2 = 4, are expected to count as
    // a full change of 1, even against an identical copy.
    EXPECT_EQ(picture_change(GrayImage{}, GrayImage{}), 1);
    EXPECT_EQ(picture_change(GrayImage{2, 2, {1, 2, 3}}, GrayImage{2, 2, {1, 2, 3}}), 1);
}

}  // namespace
}  // namespace vantora
