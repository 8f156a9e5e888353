// Single-thread timings of the frontal face detector (minimum face 40, threshold 2.0, pyramid 0.8,
// step 4 × 4): the 550 × 694 group fixture, a 1280 × 720 frame holding two copies of it enlarged to
// the frame's height, and decoding the fixture to grayscale. Prints figures; judges nothing.
//   ./build/release/bench/face_detector_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/clips/face_detector.hpp"
#include "services/clips/gray_jpeg.hpp"

namespace {

using namespace vantora;

const std::string kFaceModel = VANTORA_FACE_MODEL;
const std::string kFixture = std::string(VANTORA_FIXTURES_DIR) + "/faces_group.jpg";

// Prints the reason with the program's name to stderr and exits with status 1, so a missing model
// or fixture ends the whole run instead of timing a failed call.
[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "face_detector_bench: %s\n", why.c_str());
    std::exit(1);
}

// Each step returns an expected-style value: an error goes to give_up, otherwise the value is
// moved on. Every detection benchmark calls this before its timed loop, so reading the model is
// left out of those figures and BM_LoadModel times it on its own.
FaceDetector make_detector() {
    auto model = read_seeta_model(kFaceModel);
    if (!model) give_up(model.error());
    auto detector = FaceDetector::create(std::move(*model));
    if (!detector) give_up(detector.error());
    return std::move(*detector);
}

GrayImage fixture() {
    auto image = read_gray_jpeg(kFixture);
    if (!image) give_up(image.error());
    return std::move(*image);
}

// Nearest-neighbour enlargement of the fixture to 720 rows, placed twice on a mid-grey 1280 × 720
// frame (the thumbnail-sized picture of a two-person video).
GrayImage hd_frame() {
    const GrayImage source = fixture();
    GrayImage frame;
    frame.width = 1280;
    frame.height = 720;
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 128);
    // Integer division keeps the aspect ratio and rounds down: 550 × 720 / 694 = 570, so each copy
    // is 570 columns wide.
    const int scaled_w = source.width * frame.height / source.height;
    for (int copy = 0; copy < 2; ++copy) {
        // Copy 0 starts at column 0 and copy 1 at 1280 − 570 = 710, which leaves 140 grey columns
        // between them; the copies stay apart only while the scaled width is under 640.
        const int left = copy * (frame.width - scaled_w);
        for (int y = 0; y < frame.height; ++y) {
            // Source indices stay in range because y < 720 and x < 570: y = 719 maps to row 719 ×
            // 694 / 720 = 693, and x = 569 maps to column 569 × 550 / 570 = 549.
            const int sy = y * source.height / frame.height;
            for (int x = 0; x < scaled_w; ++x) {
                const int sx = x * source.width / scaled_w;
                frame.pixels[static_cast<std::size_t>(y) * frame.width + left + x] =
                    source.pixels[static_cast<std::size_t>(sy) * source.width + sx];
            }
        }
    }
    return frame;
}

void report(benchmark::State& state, const std::vector<FaceBox>& faces) {
    // Runs once after the loop, so it shows the last iteration's result; the label describes only
    // the first box.
    state.counters["faces"] = static_cast<double>(faces.size());
    if (!faces.empty()) {
        const auto& f = faces.front();
        state.SetLabel("first face " + std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) +
                       "x" + std::to_string(f.height) + " score " + std::to_string(f.score));
    }
}

void BM_DetectFixture550x694(benchmark::State& state) {
    FaceDetector detector = make_detector();
    const GrayImage image = fixture();
    std::vector<FaceBox> faces;
    // The image is prepared outside the loop, so each iteration times one detect call and the
    // assignment of its result.
    for (auto _ : state) {
        faces = detector.detect(image);
        benchmark::DoNotOptimize(faces.data());
    }
    report(state, faces);
}
// MinTime(2.0) keeps iterating for at least two seconds, and the figures are reported in
// milliseconds.
BENCHMARK(BM_DetectFixture550x694)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DetectFrame1280x720(benchmark::State& state) {
    FaceDetector detector = make_detector();
    const GrayImage image = hd_frame();
    std::vector<FaceBox> faces;
    for (auto _ : state) {
        faces = detector.detect(image);
        benchmark::DoNotOptimize(faces.data());
    }
    report(state, faces);
}
BENCHMARK(BM_DetectFrame1280x720)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeFixtureGray(benchmark::State& state) {
    // The whole file is read before the loop so that only decoding is timed; if the file cannot be
    // opened, the byte vector is empty and the first decode goes to give_up.
    std::ifstream in(kFixture, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        auto image = decode_gray_jpeg(bytes);
        if (!image) give_up(image.error());
        benchmark::DoNotOptimize(image->pixels.data());
    }
}
BENCHMARK(BM_DecodeFixtureGray)->Unit(benchmark::kMillisecond);

void BM_LoadModel(benchmark::State& state) {
    for (auto _ : state) {
        auto model = read_seeta_model(kFaceModel);
        // DoNotOptimize on the result keeps the compiler from dropping the read.
        benchmark::DoNotOptimize(model.has_value());
    }
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses the benchmark library's flags such as --benchmark_repetitions.
BENCHMARK_MAIN();
