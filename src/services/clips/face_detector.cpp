/*
 * Runs a cascade face detector over a grayscale picture. create validates the settings and the
 * model, moves the first stage of each first-hierarchy classifier into a LabClassifier, turns
 * every later hierarchy into Refiner lists of SURF MLP stages, and sizes the MLP buffers to the
 * widest layer. detect builds an image pyramid and scans each level with the first classifiers,
 * four windows at a time. It then merges each classifier's proposals, runs them through refine,
 * and returns merged list 0 cut at the score threshold. Impl's buffers are scratch space that
 * every detect call overwrites.
 */
#include "services/clips/face_detector.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "services/clips/face_detail.hpp"
#include "services/clips/face_lab_features.hpp"
#include "services/clips/face_resample.hpp"
#include "services/clips/face_surf_mlp.hpp"

// Window placement and merging are float arithmetic too: see face_detail.hpp on exactness.

namespace vantora {

using face_detail::blend_row;
using face_detail::kWindow;
using face_detail::kWindowPixels;
using face_detail::LabClassifier;
using face_detail::LabFeatureMap;
using face_detail::make_taps;
using face_detail::Resampler;
using face_detail::resize_gray;
using face_detail::run_layer;
using face_detail::SurfFeatureMap;
using face_detail::Taps;
using face_detail::window_std_dev;

namespace {

// LAB windows pass only when the window's standard deviation exceeds this (flat areas never do).
constexpr float kMinWindowStdDev = 10.0f;
// Window merging: overlap (intersection over union) above which a window joins a stronger one.
constexpr float kStageMergeOverlap = 0.8f;
// Used only after the last stage of the last hierarchy. Being lower than the stage value, it folds
// together boxes that overlap less.
constexpr float kFinalMergeOverlap = 0.3f;
// First-hierarchy classifiers the scan evaluates side by side (the frontal model has 3).
constexpr std::size_t kMaxFirstClassifiers = 8;

// Position and size in picture pixels. After merging, score is the sum of the absorbed scores, not
// their mean.
struct Window {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double score = 0;
};

// Windows sorted by score (strongest first; std::sort as the engine, so ties fall the same way),
// then each window not yet taken keeps its place and absorbs the score of every later window
// that overlaps it by more than `overlap`. Areas are multiplied in 64 bits: equal to the engine's
// 32-bit products wherever those do not overflow.
void merge_windows(std::vector<Window>& windows, std::vector<Window>& merged, float overlap) {
    merged.clear();
    std::sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) { return a.score > b.score; });
    const std::size_t count = windows.size();
    // taken marks windows already kept or absorbed, so each input window contributes to at most
    // one merged entry.
    std::vector<std::uint8_t> taken(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        if (taken[s] != 0) continue;
        taken[s] = 1;
        merged.push_back(windows[s]);
        const Window& kept = windows[s];
        const float area1 = static_cast<float>(std::int64_t{kept.width} * kept.height);
        const float x1 = static_cast<float>(kept.x);
        const float y1 = static_cast<float>(kept.y);
        // Right and bottom edges are inclusive, hence the −1 here and the +1 when width and height
        // are formed. Kept 0,0,40×40 against other 8,0,40×40: w = 39 − 8 + 1 = 32, h = 40,
        // intersection 1280, union 1920, ratio 0.667. That fails the 0.8 stage merge but passes
        // the 0.3 final merge.
        const float x2 = static_cast<float>(kept.x + kept.width - 1);
        const float y2 = static_cast<float>(kept.y + kept.height - 1);
        // The reference into merged stays valid because nothing is pushed into merged until the
        // inner loop ends.
        double& total = merged.back().score;
        for (std::size_t i = s + 1; i < count; ++i) {
            if (taken[i] != 0) continue;
            const Window& other = windows[i];
            const float x = std::max(x1, static_cast<float>(other.x));
            const float y = std::max(y1, static_cast<float>(other.y));
            const float w = std::min(x2, static_cast<float>(other.x + other.width - 1)) - x + 1;
            const float h = std::min(y2, static_cast<float>(other.y + other.height - 1)) - y + 1;
            // Disjoint boxes are skipped before any division.
            if (w <= 0 || h <= 0) continue;
            const float area2 = static_cast<float>(std::int64_t{other.width} * other.height);
            const float intersection = w * h;
            const float union_area = area1 + area2 - intersection;
            if (intersection / union_area > overlap) {
                taken[i] = 1;
                total += other.score;
            }
        }
    }
}

}  // namespace

struct FaceDetector::Impl {
    FaceDetectorSettings settings;
    // Set in create to kWindow / min_face_size, so the first pyramid level shrinks a face of
    // min_face_size pixels to the window size.
    float max_scale = 1.0f;
    std::vector<LabClassifier> first;
    // Later hierarchies: per classifier its stages and window sources.
    struct Refiner {
        std::vector<SurfMlpStage> stages;
        std::vector<std::int32_t> sources;
    };
    // refiners[h − 1] holds model hierarchy h.
    std::vector<std::vector<Refiner>> refiners;

    LabFeatureMap lab;
    SurfFeatureMap surf{surf_feature_pool()};
    // Pixels of the current pyramid level when it differs from the picture; reused from level to
    // level.
    std::vector<std::uint8_t> level;
    Taps cols;
    Taps rows;
    Resampler resampler;
    // Zero-filled copy of a row that runs past the picture's edge, or stands in for a row outside
    // it.
    std::vector<std::uint8_t> padded_row;
    std::array<std::uint8_t, kWindowPixels> window{};
    // mlp_input holds the concatenated SURF features. mlp_a and mlp_b alternate as layer outputs.
    std::vector<float> mlp_input;
    std::vector<float> mlp_a;
    std::vector<float> mlp_b;

    void refine(const GrayImage& image, std::vector<std::vector<Window>>& proposals,
                std::vector<std::vector<Window>>& merged);
    bool crop_window(const GrayImage& image, const Window& box);
    bool classify(const SurfMlpStage& stage, float& score, std::array<float, kSurfOutputs>& outputs);
};

std::expected<FaceDetector, std::string> FaceDetector::create(SeetaModel model, FaceDetectorSettings settings) {
    if (settings.min_face_size < 20) {
        return std::unexpected(fmt::format("Minimum face size {} is below 20", settings.min_face_size));
    }
    if (!(settings.score_threshold >= 0)) return std::unexpected(std::string("Score threshold must not be negative"));
    if (!(settings.pyramid_scale_factor >= 0.01f && settings.pyramid_scale_factor <= 0.99f)) {
        return std::unexpected(std::string("Pyramid scale factor must lie between 0.01 and 0.99"));
    }
    if (settings.step_x < 1 || settings.step_y < 1) return std::unexpected(std::string("Window steps must be at least 1"));
    // Model checks run before the front() accesses that follow.
    if (auto checked = check_seeta_model(model); !checked) return std::unexpected(checked.error());
    if (model.hierarchies.front().size() > kMaxFirstClassifiers) {
        return std::unexpected(fmt::format("Face model has {} first-hierarchy classifiers (at most {} supported)",
                                           model.hierarchies.front().size(), kMaxFirstClassifiers));
    }

    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->max_scale = kWindow / static_cast<float>(settings.min_face_size);
    for (auto& classifier : model.hierarchies.front()) {
        // Only the first stage of each first-hierarchy classifier is used. std::get throws
        // std::bad_variant_access if that stage is not a LabBoostedStage.
        auto& stage = std::get<LabBoostedStage>(classifier.stages.front());
        impl->first.push_back({std::move(stage.points), std::move(stage.thresholds), std::move(stage.weights), {}});
    }
    // Tracks the largest layer width over all later stages, so one set of buffers serves every
    // layer.
    std::size_t widest = 0;
    for (std::size_t h = 1; h < model.hierarchies.size(); ++h) {
        auto& level = impl->refiners.emplace_back();
        for (auto& classifier : model.hierarchies[h]) {
            Impl::Refiner refiner;
            refiner.sources = std::move(classifier.window_sources);
            for (auto& stage : classifier.stages) {
                auto& mlp = std::get<SurfMlpStage>(stage);
                for (const auto& layer : mlp.layers) widest = std::max({widest, static_cast<std::size_t>(layer.inputs),
                                                                        static_cast<std::size_t>(layer.outputs)});
                refiner.stages.push_back(std::move(mlp));
            }
            level.push_back(std::move(refiner));
        }
    }
    impl->mlp_input.resize(widest);
    impl->mlp_a.resize(widest);
    impl->mlp_b.resize(widest);
    return FaceDetector(std::move(impl));
}

// Defining these where Impl is complete lets unique_ptr<Impl> destroy it.
FaceDetector::FaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

// First hierarchy: every window of every pyramid level, largest level first. Level sizes and the
// window's place in the picture use the engine's float arithmetic.
std::vector<FaceBox> FaceDetector::detect(const GrayImage& image) {
    Impl& d = *impl_;
    // A zero or negative size, or a pixel count that does not match width × height, gives no
    // faces.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return {};
    }
    const std::size_t first_count = d.first.size();
    std::vector<std::vector<Window>> proposals(first_count);

    const std::int32_t min_side = std::min(image.width, image.height);
    // At this scale the shorter side equals kWindow. If max_scale is already below it, no level is
    // scanned and no faces are found.
    const float min_scale = static_cast<float>(kWindow) / min_side;
    for (float scale = d.max_scale; scale >= min_scale; scale *= d.settings.pyramid_scale_factor) {
        // Truncation toward zero; at scale 1 the size matches the picture and resampling is
        // skipped.
        const auto level_w = static_cast<std::int32_t>(image.width * scale);
        const auto level_h = static_cast<std::int32_t>(image.height * scale);
        // Levels too small for one window (rounding at the smallest scale) hold no proposals.
        if (level_w < kWindow || level_h < kWindow) continue;
        const std::uint8_t* pixels = image.pixels.data();
        if (level_w != image.width || level_h != image.height) {
            d.level.resize(static_cast<std::size_t>(level_w) * level_h);
            resize_gray(image.pixels.data(), image.width, image.height, d.level.data(), level_w, level_h, d.cols, d.rows,
                        d.resampler);
            pixels = d.level.data();
        }
        d.lab.compute(pixels, level_w, level_h);
        // Each classifier is told the level width before its features are read.
        for (auto& classifier : d.first) classifier.place(level_w);

        Window found;
        // The window size mapped back to picture pixels and rounded. x and y are mapped the same
        // way below.
        found.width = static_cast<std::int32_t>(kWindow / scale + 0.5);
        found.height = found.width;
        const std::int32_t last_x = level_w - kWindow;
        for (std::int32_t y = 0; y <= level_h - kWindow; y += d.settings.step_y) {
            found.y = static_cast<std::int32_t>(y / scale + 0.5);
            const std::size_t row = static_cast<std::size_t>(y) * level_w;
            for (std::int32_t x0 = 0; x0 <= last_x; x0 += 4 * d.settings.step_x) {
                // Four windows along the row (the last group repeats its final window to fill up).
                std::array<std::int32_t, 4> xs{};
                std::array<const std::uint8_t*, 4> features{};
                int in_group = 0;
                for (int k = 0; k < 4; ++k) {
                    const std::int32_t x = x0 + k * d.settings.step_x;
                    if (x <= last_x) in_group = k + 1;
                    xs[k] = std::min(x, x0 + (in_group - 1) * d.settings.step_x);
                    features[k] = d.lab.data() + row + xs[k];
                }
                std::array<std::array<float, 4>, kMaxFirstClassifiers> scores{};
                std::array<unsigned, kMaxFirstClassifiers> passed{};
                unsigned any = 0;
                for (std::size_t i = 0; i < first_count; ++i) {
                    // The result is a bit mask: bit k is set when window k passed, and
                    // scores[i][k] holds its score.
                    passed[i] = d.first[i].passes4(features.data(), scores[i].data());
                    any |= passed[i];
                }
                if (any == 0) continue;
                // Stopping at in_group keeps the repeated filler window from being proposed twice.
                for (int k = 0; k < in_group; ++k) {
                    if ((any & (1u << k)) == 0) continue;
                    // Flat windows (standard deviation up to 10) are never faces.
                    if (!(window_std_dev(pixels + row + xs[k], level_w) > kMinWindowStdDev)) continue;
                    found.x = static_cast<std::int32_t>(xs[k] / scale + 0.5);
                    // A window that passes several classifiers goes into each of their lists, with
                    // each classifier's own score.
                    for (std::size_t i = 0; i < first_count; ++i) {
                        if ((passed[i] & (1u << k)) == 0) continue;
                        found.score = static_cast<double>(scores[i][k]);
                        proposals[i].push_back(found);
                    }
                }
            }
        }
    }

    std::vector<std::vector<Window>> merged(first_count);
    for (std::size_t i = 0; i < first_count; ++i) {
        merge_windows(proposals[i], merged[i], kStageMergeOverlap);
        // Emptied because refine reuses these lists as working storage.
        proposals[i].clear();
    }
    d.refine(image, proposals, merged);

    std::vector<FaceBox> faces;
    for (const auto& w : merged[0]) {
        // The engine cuts the list at the first box below the threshold, later ones included.
        if (w.score < d.settings.score_threshold) break;
        faces.push_back({w.x, w.y, w.width, w.height, w.score});
    }
    return faces;
}

// Later hierarchies, with the engine's buffer juggling: classifier j of a hierarchy gathers the
// merged windows of its sources into the proposal list of its first source, runs its stages
// (each keeps, scores and re-places the windows it accepts; windows are merged between stages and
// after the last stage of the last hierarchy), then the results become the merged lists 0, 1, ….
void FaceDetector::Impl::refine(const GrayImage& image, std::vector<std::vector<Window>>& proposals,
                                std::vector<std::vector<Window>>& merged) {
    std::array<float, kSurfOutputs> outputs{};
    std::vector<std::int32_t> targets;
    for (std::size_t h = 0; h < refiners.size(); ++h) {
        const bool last_hierarchy = h + 1 == refiners.size();
        targets.resize(refiners[h].size());
        for (std::size_t j = 0; j < refiners[h].size(); ++j) {
            const Refiner& refiner = refiners[h][j];
            // The first source's proposal list becomes this classifier's working list.
            const std::int32_t target = refiner.sources.front();
            targets[j] = target;
            auto& boxes = proposals[target];
            boxes.clear();
            for (auto source : refiner.sources) boxes.insert(boxes.end(), merged[source].begin(), merged[source].end());

            for (std::size_t k = 0; k < refiner.stages.size(); ++k) {
                std::size_t kept = 0;
                for (std::size_t m = 0; m < boxes.size(); ++m) {
                    const Window box = boxes[m];
                    // Boxes lying wholly left of or above the picture are skipped without a crop.
                    if (box.x + box.width <= 0 || box.y + box.height <= 0) continue;
                    if (!crop_window(image, box)) continue;
                    float score = 0;
                    if (!classify(refiner.stages[k], score, outputs)) continue;
                    const float x = static_cast<float>(box.x);
                    const float y = static_cast<float>(box.y);
                    const float w = static_cast<float>(box.width);
                    const float hgt = static_cast<float>(box.height);
                    // Compacts in place: kept ≤ m, and the box was copied before being
                    // overwritten.
                    Window& out = boxes[kept++];
                    // Outputs 1–3 are mapped from 0–1 to −1–1 as offsets. With w = 100 and
                    // outputs[3] = 0.55: 0.1 × 100 + 100 + 0.5 = 110.5, giving 110. With x = 50
                    // and outputs[1] = 0.5: 50 − 5 + 0.5 = 45.5, giving 45.
                    out.width = static_cast<std::int32_t>((outputs[3] * 2 - 1) * w + w + 0.5);
                    out.height = out.width;
                    out.x = static_cast<std::int32_t>((outputs[1] * 2 - 1) * w + x + (w - out.width) * 0.5 + 0.5);
                    out.y = static_cast<std::int32_t>((outputs[2] * 2 - 1) * hgt + y + (hgt - out.height) * 0.5 + 0.5);
                    out.score = score;
                }
                boxes.resize(kept);
                const bool last_stage = k + 1 == refiner.stages.size();
                // The last stage of an earlier hierarchy is not merged; its boxes pass on
                // unmerged. Merging writes into merged[target], so a later classifier of the same
                // hierarchy that lists this target as a source reads that result.
                if (!last_stage) {
                    merge_windows(boxes, merged[target], kStageMergeOverlap);
                    boxes = merged[target];
                } else if (last_hierarchy) {
                    merge_windows(boxes, merged[target], kFinalMergeOverlap);
                    boxes = merged[target];
                }
            }
        }
        // Classifier j's result becomes merged list j; any list beyond this hierarchy's classifier
        // count keeps its old content.
        for (std::size_t j = 0; j < targets.size(); ++j) merged[j] = proposals[targets[j]];
    }
}

// The box's pixels (zero outside the picture) resized to the 40 × 40 window. Boxes the engine
// cannot sample (narrower than 2 pixels, or starting right of or below the picture, where it
// reads outside its buffers) are dropped.
bool FaceDetector::Impl::crop_window(const GrayImage& image, const Window& box) {
    // Boxes passing this test may still start left of or above the picture; those parts are
    // zero-filled below.
    if (box.width < 2 || box.height < 2 || box.x >= image.width || box.y >= image.height) return false;
    make_taps(box.width, kWindow, cols);
    make_taps(box.height, kWindow, rows);
    // When the box lies horizontally within the picture, the row is blended straight from the
    // picture without a copy.
    const bool inside = box.x >= 0 && box.x + box.width <= image.width;
    // With box.x = −5, width 20 and a picture 100 wide, columns 5–20 of the box are copied from
    // picture columns 0–15. With box.x = 90, columns 0–10 are copied.
    const std::int32_t visible_from = std::max(0, -box.x);
    const std::int32_t visible_to = std::min(box.width, image.width - box.x);
    resampler.run(cols, rows, window.data(), kWindow, [&](std::int32_t r, double* out) {
        const std::int32_t y = box.y + r;
        if (y < 0 || y >= image.height) {
            padded_row.assign(static_cast<std::size_t>(box.width), 0);
            blend_row(padded_row.data(), cols, out);
            return;
        }
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        if (inside) {
            blend_row(row + box.x, cols, out);
            return;
        }
        padded_row.assign(static_cast<std::size_t>(box.width), 0);
        std::memcpy(padded_row.data() + visible_from, row + box.x + visible_from,
                    static_cast<std::size_t>(visible_to - visible_from));
        blend_row(padded_row.data(), cols, out);
    });
    return true;
}

bool FaceDetector::Impl::classify(const SurfMlpStage& stage, float& score, std::array<float, kSurfOutputs>& outputs) {
    // Reads the window filled by crop_window, which must run first.
    surf.compute(window.data());
    float* input = mlp_input.data();
    for (auto id : stage.feature_ids) {
        // Feature ids count from 1.
        std::memcpy(input, surf.feature(id - 1), kSurfFeatureDim * sizeof(float));
        input += kSurfFeatureDim;
    }
    const float* in = mlp_input.data();
    // Layers alternate between the two buffers; only the final layer gets the output flag.
    float* buffers[2] = {mlp_a.data(), mlp_b.data()};
    for (std::size_t l = 0; l < stage.layers.size(); ++l) {
        const bool output_layer = l + 1 == stage.layers.size();
        float* out = buffers[l % 2];
        run_layer(stage.layers[l], in, out, output_layer);
        in = out;
    }
    std::memcpy(outputs.data(), in, kSurfOutputs * sizeof(float));
    score = outputs[0];
    // The stage accepts only a score strictly above its threshold.
    return outputs[0] > stage.threshold;
}

}  // namespace vantora
