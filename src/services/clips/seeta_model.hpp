#pragma once
// The SeetaFace frontal face model file ("seeta_fd_frontal_v1.0.bin", BSD licence beside it) read
// into plain tables. The file is a funnel-structured cascade: a first hierarchy of boosted LAB
// classifiers that scan every window of an image pyramid, then hierarchies of SURF-feature
// multilayer perceptrons that re-examine (and re-place) the windows that survived.
//
// Layout (all values little-endian 32-bit, int32 unless marked float):
//   hierarchy count; per hierarchy: classifier count; per classifier: stage count, then per stage
//   a type (0 = LAB boosted, 1 = SURF MLP) and its body, then the window-source count and ids.
//   LAB body:  base count n, bin count b; n × (x, y); n float thresholds; n × (b + 1) float weights.
//   SURF body: layer count L, feature count f; f feature ids; float threshold; input size; then
//              L − 1 times: output size o, input × o float weights (one row per output), o float bias.
// Only the shapes the detector can evaluate are accepted (see parse_seeta_model).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantora {

// Side of the square window every classifier looks at, in pixels.
inline constexpr std::int32_t kSeetaWindowSize = 40;
// LAB features are read at offsets 0 … 31 inside a window: the 3 × 3 grid of 3 × 3 cells needs 9 pixels.
inline constexpr std::int32_t kLabMaxOffset = kSeetaWindowSize - 9;
// A LAB base classifier has one weight per 8-bit feature value.
inline constexpr std::int32_t kLabBins = 256;
// The running sum of a LAB classifier is tested after every group of this many base classifiers.
inline constexpr std::int32_t kLabGroupSize = 10;
// Values per SURF feature: 2 × 2 cells × 8 gradient channels.
inline constexpr std::int32_t kSurfFeatureDim = 32;
// Outputs of a SURF MLP: the score, then the window's x, y and size corrections.
inline constexpr std::int32_t kSurfOutputs = 4;

// Base classifier i reads the LAB value v at points[i] (relative to the window) and adds
// weights[i × 256 + v]; after base classifiers 10, 20, … the sum must reach thresholds[i − 1].
struct LabBoostedStage {
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    std::vector<Point> points;
    std::vector<float> thresholds;
    std::vector<float> weights;
};

struct MlpLayer {
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    std::vector<float> weights;  // outputs rows of `inputs` values
    std::vector<float> bias;
};

// Hidden layers use ReLU, the last layer a sigmoid; a window passes when output 0 > threshold.
struct SurfMlpStage {
    std::vector<std::int32_t> feature_ids;  // 1-based, see surf_feature_pool()
    float threshold = 0;
    std::vector<MlpLayer> layers;
};

using SeetaStage = std::variant<LabBoostedStage, SurfMlpStage>;

struct SeetaClassifier {
    std::vector<SeetaStage> stages;
    // Classifiers of the first hierarchy whose windows this one examines (empty in the first).
    std::vector<std::int32_t> window_sources;
};

struct SeetaModel {
    std::vector<std::vector<SeetaClassifier>> hierarchies;
};

// One SURF feature: a patch of the 40 × 40 window split into 2 × 2 cells.
struct SurfPatch {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The engine's fixed pool of SURF patches (56 of them), in the order the model's ids refer to:
// aspect ratios 1:1, 1:2, 2:1, 2:3, 3:2; sizes from 16 pixels up in steps of one pixel where the
// ratio and the 2 × 2 cells divide evenly; positions every 16 pixels, rows outer.
std::vector<SurfPatch> surf_feature_pool();

// Parses and checks a model held in memory. Refused with a sentence saying why: a truncated file
// ("Face model is truncated at byte 1234"), sizes that cannot be right, and layouts the detector
// cannot run (the first hierarchy must be single-stage LAB classifiers with group-sized bases and
// offsets inside the window; later ones SURF MLPs of at least two layers whose input matches their
// features and whose output has 4 values, taking windows from existing first-hierarchy classifiers).
// Bytes after the last hierarchy are ignored, as the engine does.
std::expected<SeetaModel, std::string> parse_seeta_model(std::span<const std::uint8_t> bytes);

// The layout rules above, for a model however it was made (parse_seeta_model applies them; the
// detector checks again, as a model may be built in memory).
std::expected<void, std::string> check_seeta_model(const SeetaModel& model);

// Reads the file and parses it; an unreadable file gives "Failed to read face model: <reason>".
std::expected<SeetaModel, std::string> read_seeta_model(const std::filesystem::path& path);

}  // namespace vantora
