#pragma once
// The face scan's first hierarchy: LAB values of a pyramid level, the boosted LAB classifiers that
// judge its windows, and the window contrast they are gated on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/clips/face_detail.hpp"
#include "services/clips/seeta_model.hpp"

namespace vantora::face_detail {

// LAB value of every position (r, c) with r ≤ height − 9, c ≤ width − 9: one bit per 3 × 3 cell
// around the centre cell of a 9 × 9 block, set when the centre cell's sum is at least the cell's.
// Bits, clockwise from the top-left cell: 0x80 0x40 0x20 / 0x08 / 0x01 0x02 0x04 / 0x10.
class LabFeatureMap {
public:
    void compute(const std::uint8_t* image, std::int32_t width, std::int32_t height);

    const std::uint8_t* data() const { return values_.data(); }

private:
    void compute_row(std::int32_t r);

    std::int32_t width_ = 0;
    std::vector<std::int16_t> row_sums_;
    std::vector<std::int16_t> cell_sums_;
    std::vector<std::uint8_t> values_;
};

// Standard deviation of a 40 × 40 window, as the engine forms it from integer sums.
float window_std_dev(const std::uint8_t* image, std::int32_t stride);

struct LabClassifier {
    std::vector<LabBoostedStage::Point> points;
    std::vector<float> thresholds;
    std::vector<float> weights;
    std::vector<std::int32_t> offsets;  // points as offsets into the current pyramid level

    void place(std::int32_t stride) {
        offsets.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) offsets[i] = points[i].y * stride + points[i].x;
    }

    // The engine's evaluation: the sum runs over groups of ten and stops at the first group whose
    // running total falls below that group's last threshold. Four windows are evaluated together
    // through the first group (four independent sums the processor overlaps); each still in the
    // race continues alone. Bit k of the result is set when window k passes; scores[k] is its sum.
    unsigned passes4(const std::uint8_t* const* windows, float* scores) const;

private:
    // The remaining groups, from base classifier `from`, for one window whose sum so far is `score`.
    bool finish(const std::uint8_t* window, std::size_t from, float& score) const;
};

}  // namespace vantora::face_detail
