/*
 * Tests the face pipeline end to end: a binary cascade model is parsed and checked, a JPEG is
 * decoded to grey pixels, and the detector's boxes and scores are compared with reference numbers
 * from the engine. The file also covers the helpers around detection: reading a thumbnail's time
 * from its name, summing one picture's faces into a sample, turning samples into timed segments,
 * and finding the model file on disk. Most detector tests build their input from one fixture
 * picture through crop, half and two_up_hd, so every expected box depends on that fixture's
 * pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "services/clips/face_detector.hpp"
#include "services/clips/face_segments.hpp"
#include "services/clips/gray_jpeg.hpp"
#include "services/clips/seeta_model.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Both paths come from build-time macros, so every test that reads the model or the fixture fails
// if these files are absent.
const fs::path kModel = VANTORA_FACE_MODEL;
const fs::path kFixture = fs::path(VANTORA_FIXTURES_DIR) / "faces_group.jpg";

// The default-constructed iterator marks end of stream, so the whole file is copied into the
// vector in one step.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions returning
// void; on failure the test goes on with an empty GrayImage and the error is still reported.
GrayImage fixture() {
    auto image = read_gray_jpeg(kFixture);
    EXPECT_TRUE(image.has_value()) << image.error();
    return image.value_or(GrayImage{});
}

// Reads the model from kModel and builds a detector without passing settings, reporting either
// failure with its error text.
FaceDetector detector() {
    auto model = read_seeta_model(kModel);
    EXPECT_TRUE(model.has_value()) << model.error();
    auto made = FaceDetector::create(std::move(model.value()));
    EXPECT_TRUE(made.has_value()) << made.error();
    return std::move(made.value());
}

// ---- picture transforms for the comparison table (integer arithmetic only) ----

GrayImage crop(const GrayImage& s, int x0, int y0, int w, int h) {
    // Copies a w × h window whose top-left corner is (x0, y0) and checks no bounds, so the window
    // must lie inside the source; crop(g, 200, 150, 350, 544) on the 550 × 694 fixture ends
    // exactly at column 549 and row 693.
    GrayImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out.pixels[y * w + x] = s.pixels[(y + y0) * s.width + x + x0];
    }
    return out;
}

// 2 × 2 averages, rounded.
GrayImage half(const GrayImage& s) {
    // Integer division drops a trailing odd column or row, so 550 × 694 becomes 275 × 347.
    GrayImage out{s.width / 2, s.height / 2, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const auto at = [&](int dx, int dy) { return int{s.pixels[(2 * y + dy) * s.width + 2 * x + dx]}; };
            // Adding 2 before dividing by 4 rounds to nearest: the sum 7 gives 9 / 4 = 2, while 5
            // gives 7 / 4 = 1.
            out.pixels[y * out.width + x] = static_cast<std::uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    }
    return out;
}

// Two nearest-neighbour copies enlarged to 720 rows on a grey 1280 × 720 frame.
GrayImage two_up_hd(const GrayImage& s) {
    GrayImage frame{1280, 720, std::vector<std::uint8_t>(1280 * 720, 128)};
    // Width that keeps the source's aspect at 720 rows; for the 550 × 694 fixture, 550 × 720 / 694
    // = 570 after truncation.
    const int scaled_w = s.width * frame.height / s.height;
    for (int copy = 0; copy < 2; ++copy) {
        // Copy 0 starts at column 0 and copy 1 at 1280 − 570 = 710, so the two copies touch
        // opposite edges with a grey gap between them.
        const int left = copy * (frame.width - scaled_w);
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < scaled_w; ++x) {
                frame.pixels[y * frame.width + left + x] =
                    s.pixels[(y * s.height / frame.height) * s.width + x * s.width / scaled_w];
            }
        }
    }
    return frame;
}

// Sky, a textured ridge line and water: detailed enough for the first stage to look closely,
// with nothing face-like in it.
GrayImage landscape() {
    // The fixed seed makes the noise, and so the detector's answer, identical on every run.
    GrayImage out{640, 360, std::vector<std::uint8_t>(640 * 360)};
    std::uint32_t state = 12345;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Linear congruential step on 32 bits; unsigned wrap-around is defined, so overflow is
            // intended here.
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0..15, so noise ranges from −8 to 7.
            const int noise = static_cast<int>(state >> 28) - 8;
            // The ridge height swings between 150 − 65 = 85 and 150 + 65 = 215 rows as x changes.
            const double ridge = 150 + 40 * std::sin(x / 53.0) + 25 * std::sin(x / 17.0 + 1.3);
            const double shore = 280 + 6 * std::sin(x / 31.0);
            int v;
            // Sky above the ridge is a smooth gradient, the band down to the shore carries the
            // sine texture plus full noise, and the water below gets half noise.
            if (y < ridge) {
                v = 200 - y / 3;
            } else if (y < shore) {
                v = 70 + static_cast<int>(30 * std::sin(x / 9.0) * std::sin(y / 7.0)) + noise;
            } else {
                v = 120 + static_cast<int>(10 * std::sin(y * 1.7)) + noise / 2;
            }
            // The clamp keeps the sums inside 0..255 before the narrowing cast.
            out.pixels[y * out.width + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
    return out;
}

TEST(FaceDetector, FindsTheFixtureFaceAsTheEngineDoes) {
    auto d = detector();
    const auto faces = d.detect(fixture());
    // ASSERT stops the test before faces[0] is read if nothing or too much was found.
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].x, 158);
    EXPECT_EQ(faces[0].y, 216);
    EXPECT_EQ(faces[0].width, 224);
    EXPECT_EQ(faces[0].height, 224);
    EXPECT_NEAR(faces[0].score, 24.264, 0.0005);
    EXPECT_DOUBLE_EQ(faces[0].score, 24.264002084732056);  // the engine's double, to the last bits
    // The same picture again through the reused detector gives the same answer.
    EXPECT_EQ(d.detect(fixture()), faces);
}

// Expected boxes and scores (printed to 17 digits) are what SeetaFace Detection 1.0 (built with
// SSE4.1, same settings) reports for the same grayscale pixels: faces cut by the picture's edge (boxes reaching outside),
// small faces, and a frame whose second face outscores the first after merging.
TEST(FaceDetector, MatchesTheEngineOnCropsAndScales) {
    // make builds each case's input from the fixture, and expected lists boxes in the order detect
    // returns them, so a result sorted by position would fail the two-copy case.
    struct Case {
        std::string name;
        std::function<GrayImage(const GrayImage&)> make;
        std::vector<FaceBox> expected;
    };
    const std::vector<Case> cases = {
        {"cut on the left", [](const GrayImage& g) { return crop(g, 200, 150, 350, 544); },
         {{-30, 78, 208, 208, 15.346798002719879}}},
        {"cut at the top and right", [](const GrayImage& g) { return crop(g, 0, 250, 330, 444); },
         {{150, -3, 176, 176, 3.6845709681510925}}},
        {"cut at the bottom", [](const GrayImage& g) { return crop(g, 100, 0, 300, 400); },
         {{43, 224, 218, 218, 3.9168912768363953}}},
        {"half size", [](const GrayImage& g) { return half(g); }, {{79, 106, 113, 113, 15.230078279972076}}},
        {"quarter size", [](const GrayImage& g) { return half(half(g)); }, {{46, 56, 49, 49, 11.598865866661072}}},
        {"two copies on a 1280 x 720 frame", [](const GrayImage& g) { return two_up_hd(g); },
         {{877, 224, 232, 232, 15.861405909061432}, {161, 227, 236, 236, 17.805874764919281}}},
    };
    // One detector serves every case, which also checks that earlier inputs leave no trace on
    // later ones.
    auto d = detector();
    const GrayImage source = fixture();
    for (const auto& c : cases) {
        const auto faces = d.detect(c.make(source));
        // The count is asserted first so the indexed comparisons below never read past either
        // vector.
        ASSERT_EQ(faces.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            EXPECT_EQ(faces[i].x, c.expected[i].x) << c.name;
            EXPECT_EQ(faces[i].y, c.expected[i].y) << c.name;
            EXPECT_EQ(faces[i].width, c.expected[i].width) << c.name;
            EXPECT_EQ(faces[i].height, c.expected[i].height) << c.name;
            EXPECT_DOUBLE_EQ(faces[i].score, c.expected[i].score) << c.name;
        }
    }
}

TEST(FaceDetector, FindsNothingWhereThereIsNoFace) {
    auto d = detector();
    EXPECT_TRUE(d.detect(landscape()).empty());
    // Flat grey never passes the first stage's contrast test.
    EXPECT_TRUE(d.detect(GrayImage{640, 360, std::vector<std::uint8_t>(640 * 360, 128)}).empty());
}

TEST(FaceDetector, IgnoresPicturesItCannotScan) {
    auto d = detector();
    const GrayImage face = fixture();
    // Pixel count not matching the size: refused rather than read past the buffer.
    EXPECT_TRUE(d.detect(GrayImage{550, 694, std::vector<std::uint8_t>(550 * 694 - 1, 90)}).empty());
    // The empty image and the 0 × 10 image both have pixel counts that match their sizes, so they
    // are refused for having nothing to scan rather than as a mismatch.
    EXPECT_TRUE(d.detect(GrayImage{}).empty());
    EXPECT_TRUE(d.detect(GrayImage{0, 10, {}}).empty());
    // Smaller than the 40-pixel window on one side: nothing to scan, and nothing read outside.
    EXPECT_TRUE(d.detect(crop(face, 200, 250, 300, 39)).empty());
    // One pixel wide: the window does not fit across, whatever the height.
    EXPECT_TRUE(d.detect(crop(face, 250, 250, 1, 300)).empty());
}

TEST(FaceDetector, RefusesSettingsOutsideTheirRange) {
    struct Case {
        // Each case sets one field through a designated initializer and leaves the rest at their
        // defaults, so only that field can cause the refusal.
        FaceDetectorSettings settings;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{.min_face_size = 19}, "Minimum face size 19 is below 20"},
        {{.score_threshold = -1.0f}, "Score threshold must not be negative"},
        {{.pyramid_scale_factor = 1.0f}, "Pyramid scale factor must lie between 0.01 and 0.99"},
        {{.pyramid_scale_factor = 0.0f}, "Pyramid scale factor must lie between 0.01 and 0.99"},
        {{.step_x = 0}, "Window steps must be at least 1"},
        {{.step_y = -4}, "Window steps must be at least 1"},
    };
    for (const auto& c : cases) {
        // The model is read again for each case because create takes it by move.
        auto model = read_seeta_model(kModel);
        ASSERT_TRUE(model.has_value());
        auto made = FaceDetector::create(std::move(*model), c.settings);
        ASSERT_FALSE(made.has_value()) << c.message;
        EXPECT_EQ(made.error(), c.message);
    }
}

TEST(FaceDetector, RefusesModelsWhoseTablesDisagree) {
    struct Case {
        std::string name;
        std::function<void(SeetaModel&)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"LAB weights short",
         [](SeetaModel& m) { std::get<LabBoostedStage>(m.hierarchies[0][1].stages[0]).weights.pop_back(); },
         "Face model has a LAB classifier with inconsistent tables"},
        {"MLP bias short",
         [](SeetaModel& m) { std::get<SurfMlpStage>(m.hierarchies[2][0].stages[0]).layers[1].bias.pop_back(); },
         "Face model has an MLP whose layer sizes do not fit together"},
        {"window source gone", [](SeetaModel& m) { m.hierarchies[0].pop_back(); }, "Face model has an unknown window source 2"},
        {"empty", [](SeetaModel& m) { m.hierarchies.clear(); }, "Face model has no classifiers"},
    };
    for (const auto& c : cases) {
        auto model = read_seeta_model(kModel);
        ASSERT_TRUE(model.has_value());
        c.damage(*model);
        auto made = FaceDetector::create(std::move(*model));
        ASSERT_FALSE(made.has_value()) << c.name;
        EXPECT_EQ(made.error(), c.message) << c.name;
    }
}

TEST(SeetaModel, ReadsTheFrontalCascade) {
    auto model = read_seeta_model(kModel);
    ASSERT_TRUE(model.has_value()) << model.error();
    ASSERT_EQ(model->hierarchies.size(), 3u);
    ASSERT_EQ(model->hierarchies[0].size(), 3u);
    for (const auto& classifier : model->hierarchies[0]) {
        ASSERT_EQ(classifier.stages.size(), 1u);
        const auto& lab = std::get<LabBoostedStage>(classifier.stages[0]);
        EXPECT_EQ(lab.points.size(), 150u);
        // 256 weights per point, one table per point.
        EXPECT_EQ(lab.weights.size(), 150u * 256u);
        EXPECT_TRUE(classifier.window_sources.empty());
    }
    ASSERT_EQ(model->hierarchies[1].size(), 1u);
    EXPECT_EQ(model->hierarchies[1][0].window_sources, (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(model->hierarchies[1][0].stages.size(), 2u);
    ASSERT_EQ(model->hierarchies[2].size(), 1u);
    const auto& last = std::get<SurfMlpStage>(model->hierarchies[2][0].stages.at(0));
    // The first entry is the first layer's input size and each later entry is a layer's output
    // size, so a four-layer chain yields five numbers.
    std::vector<std::int32_t> sizes{last.layers.front().inputs};
    for (const auto& layer : last.layers) sizes.push_back(layer.outputs);
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{512, 256, 128, 64, 4}));
    EXPECT_EQ(surf_feature_pool().size(), 56u);
}

// A small model of the same layout (one LAB classifier of 10 bases, one 32-feature MLP behind it),
// written field by field so single fields can be damaged.
struct TinyModel {
    // The offsets record where single fields were written, so a test can overwrite exactly that
    // field with put.
    std::vector<std::uint8_t> bytes;
    std::size_t lab_bins_at = 0;
    std::size_t lab_point_at = 0;
    std::size_t surf_type_at = 0;
    std::size_t feature_id_at = 0;
    std::size_t input_size_at = 0;
    std::size_t source_at = 0;

    // Writes little-endian: 255 becomes the bytes FF 00 00 00.
    void i32(std::int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
    }
    // The float's bit pattern is copied unchanged and then written like an integer.
    void f32(float v) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        i32(static_cast<std::int32_t>(raw));
    }
    // Same byte order as i32, but it overwrites four bytes already written instead of appending.
    void put(std::size_t at, std::int32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k));
    }

    TinyModel() {
        i32(2);  // hierarchies
        i32(1);  // classifiers in the first
        i32(1);  // stages
        i32(0);  // LAB
        i32(10);
        lab_bins_at = bytes.size();
        i32(255);
        lab_point_at = bytes.size();
        // The points run from (0, 31) to (9, 22); setting the first x to 32 yields (32, 31), which
        // the parser reports as outside the window.
        for (int i = 0; i < 10; ++i) {
            i32(i);
            i32(31 - i);
        }
        for (int i = 0; i < 10; ++i) f32(-1.0f);
        // 10 × 256 weights, the same 256 per point as the real model.
        for (int i = 0; i < 10 * 256; ++i) f32(0.01f);
        // A count of −1 stands for a classifier with no window sources.
        i32(-1);  // no window sources
        i32(1);   // classifiers in the second
        i32(1);   // stages
        surf_type_at = bytes.size();
        i32(1);  // SURF MLP
        i32(3);  // layers: input, hidden, output
        i32(1);  // features
        feature_id_at = bytes.size();
        i32(7);
        f32(0.5f);
        input_size_at = bytes.size();
        // 32 inputs for the one feature; 33 is refused in RefusesDamagedModels.
        i32(32);
        i32(2);
        for (int i = 0; i < 32 * 2 + 2; ++i) f32(0.1f);
        i32(4);
        for (int i = 0; i < 2 * 4 + 4; ++i) f32(0.2f);
        i32(1);  // window sources
        source_at = bytes.size();
        // Source 0 names the single classifier of the first hierarchy, so 1 points past it.
        i32(0);
    }
};

TEST(SeetaModel, RefusesDamagedModels) {
    const TinyModel good;
    ASSERT_TRUE(parse_seeta_model(good.bytes).has_value());

    // Every shorter prefix is refused as truncated, never read past its end.
    for (std::size_t size = 0; size < good.bytes.size(); size += (size < 64 || good.bytes.size() - size < 64) ? 1 : 97) {
        // first(size) hands the parser a view that ends early, so any read past size would run
        // beyond the bytes it was given.
        const auto parsed = parse_seeta_model(std::span(good.bytes).first(size));
        ASSERT_FALSE(parsed.has_value()) << size;
        EXPECT_TRUE(parsed.error().starts_with("Face model is truncated at byte")) << size << ": " << parsed.error();
    }

    struct Case {
        std::string name;
        std::function<void(TinyModel&)> damage;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no hierarchies", [](TinyModel& m) { m.put(0, 0); }, "Face model has an invalid hierarchy count (0) at byte 0"},
        {"absurd hierarchy count", [](TinyModel& m) { m.put(0, 1 << 30); },
         "Face model has an invalid hierarchy count (1073741824) at byte 0"},
        {"unknown classifier type", [](TinyModel& m) { m.put(m.surf_type_at, 7); },
         "Face model has an unknown classifier type 7"},
        {"LAB bins", [](TinyModel& m) { m.put(m.lab_bins_at, 100); }, "Face model has a LAB classifier with 100 bins"},
        {"LAB point outside the window", [](TinyModel& m) { m.put(m.lab_point_at, 32); },
         "Face model has a LAB feature outside the window (32, 31)"},
        {"SURF feature id 0", [](TinyModel& m) { m.put(m.feature_id_at, 0); }, "Face model has an unknown SURF feature id 0"},
        {"SURF feature id past the pool", [](TinyModel& m) { m.put(m.feature_id_at, 56); },
         "Face model has an unknown SURF feature id 56"},
        {"MLP input not matching its features", [](TinyModel& m) { m.put(m.input_size_at, 33); },
         "Face model has an MLP input of 33 values for 1 SURF features"},
        {"window source not in the first hierarchy", [](TinyModel& m) { m.put(m.source_at, 1); },
         "Face model has an unknown window source 1"},
        {"LAB stage after the first hierarchy", [](TinyModel& m) { m.put(m.surf_type_at, 0); }, ""},
    };
    for (const auto& c : cases) {
        TinyModel model;
        c.damage(model);
        const auto parsed = parse_seeta_model(model.bytes);
        ASSERT_FALSE(parsed.has_value()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(parsed.error(), c.message) << c.name;
        }
    }
}

TEST(SeetaModel, ReportsUnreadableFiles) {
    testing::TempDir dir;
    // Both a missing file and a directory in its place must fail with the same read prefix.
    auto missing = read_seeta_model(dir / "absent.bin");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("Failed to read face model: ")) << missing.error();

    auto folder = read_seeta_model(dir.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().starts_with("Failed to read face model: ")) << folder.error();

    const auto real = file_bytes(kModel);
    ASSERT_GT(real.size(), 1000u);
    // The sizes are 0, 3 (shorter than one four-byte count), half and one byte short of the real
    // file; each must be reported as truncated.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, real.size() / 2, real.size() - 1}) {
        const fs::path cut = dir / "cut.bin";
        testing::write_file(cut, std::string(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(size)));
        auto parsed = read_seeta_model(cut);
        ASSERT_FALSE(parsed.has_value()) << size;
        EXPECT_TRUE(parsed.error().starts_with("Face model is truncated at byte")) << parsed.error();
    }
}

TEST(GrayJpeg, DecodesToLumaOrSaysWhyNot) {
    const auto bytes = file_bytes(kFixture);
    auto image = decode_gray_jpeg(bytes);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 550);
    EXPECT_EQ(image->height, 694);
    EXPECT_EQ(image->pixels.size(), 550u * 694u);

    // A file cut short still gives the whole picture (the decoder fills what is missing).
    auto cut = decode_gray_jpeg(std::span(bytes).first(bytes.size() / 2));
    ASSERT_TRUE(cut.has_value()) << cut.error();
    EXPECT_EQ(cut->width, 550);

    // A header that is not a JPEG must be refused with the "Not a JPEG picture" prefix.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    auto not_jpeg = decode_gray_jpeg(png);
    ASSERT_FALSE(not_jpeg.has_value());
    EXPECT_TRUE(not_jpeg.error().starts_with("Not a JPEG picture: ")) << not_jpeg.error();
    // Empty input and a 20-byte head of the real file are both refused, unlike the half file
    // above.
    EXPECT_FALSE(decode_gray_jpeg({}).has_value());
    EXPECT_FALSE(decode_gray_jpeg(std::span(bytes).first(20)).has_value());

    auto missing = read_gray_jpeg("/nonexistent/thumb.jpg");
    ASSERT_FALSE(missing.has_value());
    // The error text starts with the path it failed to read.
    EXPECT_TRUE(missing.error().starts_with("Failed to read /nonexistent/thumb.jpg: ")) << missing.error();
}

// ---- face segments ----

TEST(FaceSegments, ThumbnailTimeFromFileName) {
    struct Case {
        std::string name;
        double seconds;
    };
    // Only names of the form prefix, underscore, digits with at most one leading '+', then a
    // lowercase ".jpg" are read, as milliseconds: 0012500 gives 12.5 s. A leading folder is
    // dropped for both slash kinds. The largest 64-bit value is accepted and one more is refused,
    // and every refused name gives 0.
    const std::vector<Case> cases = {
        {"abc_0012500.jpg", 12.5},
        {"abc_0.jpg", 0.0},
        {"abc_+1500.jpg", 1.5},
        {"abc_18446744073709551615.jpg", 18446744073709551615.0 / 1000.0},
        {"Thumbnails/abc_2000.jpg", 2.0},
        {"Thumbnails\\abc_3000.jpg", 3.0},
        {"abc_12.5.jpg", 0.0},
        {"abc_.jpg", 0.0},
        {"abc_-5.jpg", 0.0},
        {"ABC_100.jpg", 0.0},
        {"abc_+.jpg", 0.0},
        {"abc_++5.jpg", 0.0},
        {"abc_100.JPG", 0.0},
        {"abc_100.jpeg", 0.0},
        {"abc_1 00.jpg", 0.0},
        {"abc100.jpg", 0.0},
        {"abcd_100.jpg", 0.0},
        {"abc_18446744073709551616.jpg", 0.0},
        {"abc_batch_0001.jpg", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbnail_time(c.name, "abc"), c.seconds) << c.name;
}

TEST(FaceSegments, SampleOfOnePicture) {
    struct Case {
        std::string name;
        std::vector<FaceBox> faces;
        std::int32_t width;
        std::int32_t height;
        FaceSample expected;
    };
    // A sample holds the time, the face count, 1.0 when any face is seen, and four times the
    // largest face's share of the frame, capped at 1. For the fixture that is 4 × 224 × 224 / (550
    // × 694) ≈ 0.526.
    const std::vector<Case> cases = {
        {"no face", {}, 640, 360, {4.0, 0, 0.0, 0.0}},
        {"two faces: the larger counts",
         {{10, 10, 50, 50, 3.0}, {100, 100, 100, 100, 9.0}},
         640,
         360,
         {4.0, 2, 1.0, 4.0 * (100.0 * 100.0) / (640.0 * 360.0)}},
        {"a face filling a quarter of the frame or more is capped at 1", {{0, 0, 200, 200, 5.0}}, 400, 400, {4.0, 1, 1.0, 1.0}},
        {"the fixture's face", {{158, 216, 224, 224, 24.264}}, 550, 694, {4.0, 1, 1.0, 4.0 * 224 * 224 / (550.0 * 694.0)}},
    };
    for (const auto& c : cases) EXPECT_EQ(face_sample(4.0, c.faces, c.width, c.height), c.expected) << c.name;
    // Only the larger face counts: 4 × 100 × 100 / (640 × 360) = 40000 / 230400 ≈ 0.1736.
    EXPECT_NEAR(face_sample(0, {{0, 0, 100, 100, 1}, {0, 0, 50, 50, 1}}, 640, 360).mainSpeakerScore, 0.1736, 1e-4);
}

TEST(FaceSegments, SegmentsFromSamples) {
    // Sorted by time, equal times in their original order; each lasts 10 s, cut at the end.
    const std::vector<FaceSample> samples = {
        {20.0, 1, 1.0, 0.5}, {0.0, 0, 0.0, 0.0}, {10.0, 2, 1.0, 0.25}, {0.0, 3, 1.0, 0.75}, {28.0, 1, 1.0, 0.1}};
    // Segments end at time + 10 capped at the duration, not at the next sample's start, so 20–30
    // overlaps 28–31.5.
    const std::vector<FaceSegment> expected = {{0.0, 10.0, 0, 0.0, 0.0},   {0.0, 10.0, 3, 1.0, 0.75},
                                               {10.0, 20.0, 2, 1.0, 0.25}, {20.0, 30.0, 1, 1.0, 0.5},
                                               {28.0, 31.5, 1, 1.0, 0.1}};
    EXPECT_EQ(face_segments(samples, 31.5), expected);
    // With no samples there is one face-free segment over the whole duration, even when that
    // duration is zero.
    EXPECT_EQ(face_segments({}, 42.0), (std::vector<FaceSegment>{{0.0, 42.0, 0, 0.0, 0.0}}));
    EXPECT_EQ(face_segments({}, 0.0), (std::vector<FaceSegment>{{0.0, 0.0, 0, 0.0, 0.0}}));
    EXPECT_EQ(neutral_face_segment(7.5), (FaceSegment{0.0, 7.5, 0, 0.0, 0.0}));
}

TEST(FaceSegments, ModelSearchOrder) {
    testing::TempDir dir;
    FaceModelSearchRoots roots{dir / "app", dir / "data", dir / "repo" / "src"};
    const std::string name = "seeta_fd_frontal_v1.0.bin";
    // The order is app resources, app models, the data folder's Vantora models, and then the
    // repository's src models.
    const std::vector<fs::path> all = {dir / "app" / "resources" / "models" / name, dir / "app" / "models" / name,
                                       dir / "data" / "Vantora" / "models" / name, dir / "repo" / "src" / "models" / name};
    EXPECT_EQ(face_model_candidates(roots), all);
    // Roots set to nullopt contribute no candidates.
    FaceModelSearchRoots bare{std::nullopt, std::nullopt, dir / "repo" / "src"};
    EXPECT_EQ(face_model_candidates(bare), (std::vector<fs::path>{all[3]}));

    EXPECT_EQ(locate_face_model(roots), std::nullopt);
    // Later candidates are found when earlier ones are missing; a folder under the name is no file.
    for (int i = 3; i >= 0; --i) {
        if (i == 2) {
            fs::create_directories(all[i]);
            EXPECT_EQ(locate_face_model(roots), all[3]);
            fs::remove(all[i]);
        }
        testing::write_file(all[i], "model");
        EXPECT_EQ(locate_face_model(roots), all[i]) << i;
    }
}

TEST(FaceSegments, ThumbnailNamesOfOneVideo) {
    // Names are kept only when they start with the video name plus an underscore and end in
    // ".jpg", whatever lies between. The order matches a byte-wise string sort, so an uppercase
    // letter comes before lowercase and a name with bytes above 0x7F comes last.
    EXPECT_EQ(video_thumbnail_names({"v_20000.jpg", "w_0.jpg", "v_10000.jpg", "v.jpg", "v_batch_0001.jpg", "vv_1.jpg",
                                     "v_\xC3\xA9.jpg", "v_Z.jpg"},
                                    "v"),
              (std::vector<std::string>{"v_10000.jpg", "v_20000.jpg", "v_Z.jpg", "v_batch_0001.jpg", "v_\xC3\xA9.jpg"}));
}

}  // namespace
}  // namespace vantora
