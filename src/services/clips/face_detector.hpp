#pragma once
// Frontal face detection with the SeetaFace funnel cascade. Gives the same boxes and scores as the
// model's own engine (SeetaFace Detection 1.0 built with SSE) for the same grayscale picture and
// settings: its pyramid, window arithmetic, float evaluation order and window merging are kept.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "services/clips/gray_image.hpp"
#include "services/clips/seeta_model.hpp"

namespace vantora {

struct FaceBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Sum of the final scores of the windows merged into this box (larger is surer).
    double score = 0;

    bool operator==(const FaceBox&) const = default;
};

// The engine's own defaults are minimum face 20 and threshold 3.85; these are the values clip
// detection runs with.
struct FaceDetectorSettings {
    std::int32_t min_face_size = 40;     // pixels, at least 20
    float score_threshold = 2.0f;        // at least 0
    float pyramid_scale_factor = 0.8f;   // 0.01 … 0.99: each pyramid level is this much smaller
    std::int32_t step_x = 4;             // sliding-window steps, at least 1
    std::int32_t step_y = 4;
};

// Holds the model and scratch buffers; one detector serves any number of pictures, one at a time
// (detect() is not safe to call from two threads at once on the same object).
class FaceDetector {
public:
    // Refuses settings outside the ranges above with a sentence naming the setting.
    static std::expected<FaceDetector, std::string> create(SeetaModel model, FaceDetectorSettings settings = {});

    // Faces in `image`, in the engine's order (strongest window first). Empty for an empty picture,
    // one whose pixel count does not match its size, or one smaller than the minimum face.
    std::vector<FaceBox> detect(const GrayImage& image);

    FaceDetector(FaceDetector&&) noexcept;
    FaceDetector& operator=(FaceDetector&&) noexcept;
    ~FaceDetector();

private:
    struct Impl;
    explicit FaceDetector(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantora
