#pragma once
// The face scan's later hierarchies: SURF features of a 40 × 40 window and the perceptron layers
// that score them.
#include <array>
#include <cstdint>
#include <vector>

#include "services/clips/face_detail.hpp"
#include "services/clips/seeta_model.hpp"

namespace vantora::face_detail {

// Channels of the SURF integral image: dx and |dx| split by the sign of dy, dy and |dy| split
// by the sign of dx.
inline constexpr std::int32_t kSurfChannels = 8;

// One layer: out[o] = activation(dot(in, row o) + bias[o]). Four rows share each input load.
void run_layer(const MlpLayer& layer, const float* in, float* out, bool output_layer);

class SurfFeatureMap {
public:
    explicit SurfFeatureMap(std::vector<SurfPatch> pool);

    // Gradients of a 40 × 40 window (central differences, one-sided and doubled at the borders)
    // summed into an inclusive integral image of the eight channels, stored pixel by pixel.
    void compute(const std::uint8_t* window);

    // The L2-normalised 32 values of pool entry `index` (0-based) for the current window.
    const float* feature(std::int32_t index) {
        Cached& entry = cached_[index];
        if (!entry.valid) {
            compute_feature(pool_[index], entry.values.data());
            entry.valid = true;
        }
        return entry.values.data();
    }

private:
    struct Cached {
        bool valid = false;
        std::array<float, kSurfFeatureDim> values{};
    };

    // Channel sums of the integral image over rows [top, bottom) and columns [left, right).
    void box_sum(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t* out) const;
    void compute_feature(const SurfPatch& patch, float* out) const;

    std::vector<SurfPatch> pool_;
    std::vector<Cached> cached_;
    std::array<std::int32_t, kWindowPixels * kSurfChannels> integral_{};
    std::array<std::int32_t, kWindow * kSurfChannels> zero_row_{};
};

}  // namespace vantora::face_detail
