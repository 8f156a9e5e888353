#pragma once
// Bilinear resizing of grayscale pixels exactly as the face model's engine does it: the pyramid
// levels of the scan and the 40 × 40 crops the later hierarchies examine.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/clips/face_detail.hpp"

namespace vantora::face_detail {

// Source column (or row) and weight for every destination column when resizing `from` pixels to
// `to`: the engine's bilinear sampling, clamped so the right-hand neighbour exists.
struct Taps {
    std::vector<std::int32_t> index;
    std::vector<double> weight;
    std::vector<double> rest;  // 1 − weight
};

void make_taps(std::int32_t from, std::int32_t to, Taps& taps);

// Horizontal blends of one source row at every destination column: (1 − w)·row[i] + w·row[i + 1].
void blend_row(const std::uint8_t* row, const Taps& cols, double* out);

// One destination row from the blends of its two source rows: (1 − wy)·top + wy·bottom.
void blend_rows(const double* top, const double* bottom, double rest_y, double weight_y, std::int32_t n,
                std::uint8_t* out);

// Bilinear resizing as the engine does it. A source row's horizontal blends do not depend on
// the destination row, so each is formed once while consecutive destination rows share it.
class Resampler {
public:
    // `fill(r, out)` writes the horizontal blends of source row r (see blend_row).
    template <typename Fill>
    void run(const Taps& cols, const Taps& rows, std::uint8_t* dest, std::int32_t dest_stride, Fill&& fill) {
        const auto width = static_cast<std::int32_t>(cols.index.size());
        const auto height = static_cast<std::int32_t>(rows.index.size());
        for (auto& line : lines_) line.resize(width);
        row_of_ = {-1, -1};
        for (std::int32_t y = 0; y < height; ++y) {
            const std::int32_t top = rows.index[y];
            const double* top_line = line_for(top, top + 1, fill);
            const double* bottom_line = line_for(top + 1, top, fill);
            blend_rows(top_line, bottom_line, rows.rest[y], rows.weight[y], width,
                       dest + static_cast<std::size_t>(y) * dest_stride);
        }
    }

private:
    // Blends of source row `row`, computed into the slot not holding `keep` when not cached.
    template <typename Fill>
    const double* line_for(std::int32_t row, std::int32_t keep, Fill& fill) {
        for (int k = 0; k < 2; ++k) {
            if (row_of_[k] == row) return lines_[k].data();
        }
        const int slot = row_of_[0] == keep ? 1 : 0;
        fill(row, lines_[slot].data());
        row_of_[slot] = row;
        return lines_[slot].data();
    }

    std::array<std::vector<double>, 2> lines_;
    std::array<std::int32_t, 2> row_of_{-1, -1};
};

// Resizes a whole picture (at least 2 × 2).
void resize_gray(const std::uint8_t* src, std::int32_t src_w, std::int32_t src_h, std::uint8_t* dest,
                 std::int32_t dest_w, std::int32_t dest_h, Taps& cols, Taps& rows, Resampler& resampler);

}  // namespace vantora::face_detail
