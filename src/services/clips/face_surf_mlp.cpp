/*
 * Scores face candidates in two steps. SurfFeatureMap::compute turns one kWindow × kWindow
 * grayscale window into an eight-channel integral image of gradients. feature() then derives each
 * pool patch's L2-normalised vector from that image and caches it. run_layer applies one fully
 * connected layer to such values. compute must run before feature() for each new window, because
 * it is the only step that marks cached vectors stale. In run_layer, every raw dot product is
 * written first; bias and activation are applied in a second pass over the outputs.
 */
#include "services/clips/face_surf_mlp.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "services/clips/face_detail.hpp"

namespace vantora::face_detail {

namespace {

// Inner product summed like the engine's SSE code: four running lanes over groups of four
// (leaving the last 1–4 values out), the lanes added left to right, then the rest one by one.
inline float dot(const float* x, const float* w, std::int32_t n) {
    // The group loop runs while i < n − 4, so the tail always gets between 1 and 4 values when n >
    // 0. For n = 8, one group covers 0–3 and the tail covers 4–7; n = 0 returns 0.
    std::int32_t i = 0;
    float sum;
#ifdef VANTORA_FACE_SSE
    __m128 acc = _mm_setzero_ps();
    // Float addition is not associative, so the grouping and lane order set the rounding of the
    // result.
    for (; i < n - 4; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(w + i)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
    float lanes[4] = {0, 0, 0, 0};
    for (; i < n - 4; i += 4) {
        // Keeps the same four partial sums, and adds them in the same order, as the SSE branch.
        for (int k = 0; k < 4; ++k) lanes[k] = lanes[k] + x[i + k] * w[i + k];
    }
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < n; ++i) sum += x[i] * w[i];
    return sum;
}

}  // namespace

// Weights are row-major, with row o starting at o × n. `in` and `out` must be separate buffers,
// because out[o] is written while later rows still read `in`.
void run_layer(const MlpLayer& layer, const float* in, float* out, bool output_layer) {
    const std::int32_t n = layer.inputs;
    const float* weights = layer.weights.data();
    std::int32_t o = 0;
#ifdef VANTORA_FACE_SSE
    // Handles four rows at a time, so each input load is shared by four products.
    for (; o + 4 <= layer.outputs; o += 4) {
        const float* w0 = weights + static_cast<std::size_t>(o) * n;
        const float* w1 = w0 + n;
        const float* w2 = w1 + n;
        const float* w3 = w2 + n;
        __m128 a0 = _mm_setzero_ps();
        __m128 a1 = _mm_setzero_ps();
        __m128 a2 = _mm_setzero_ps();
        __m128 a3 = _mm_setzero_ps();
        std::int32_t i = 0;
        // Uses the same group bound as dot, so each row is summed in the same order as the scalar
        // path.
        for (; i < n - 4; i += 4) {
            const __m128 v = _mm_loadu_ps(in + i);
            a0 = _mm_add_ps(a0, _mm_mul_ps(v, _mm_loadu_ps(w0 + i)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(v, _mm_loadu_ps(w1 + i)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(v, _mm_loadu_ps(w2 + i)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(v, _mm_loadu_ps(w3 + i)));
        }
        alignas(16) float lanes[4][4];
        _mm_store_ps(lanes[0], a0);
        _mm_store_ps(lanes[1], a1);
        _mm_store_ps(lanes[2], a2);
        _mm_store_ps(lanes[3], a3);
        const float* rows[4] = {w0, w1, w2, w3};
        for (int k = 0; k < 4; ++k) {
            float sum = lanes[k][0] + lanes[k][1] + lanes[k][2] + lanes[k][3];
            for (std::int32_t t = i; t < n; ++t) sum += in[t] * rows[k][t];
            out[o + k] = sum;
        }
    }
#endif
    // Starts where the SSE loop stopped: the leftover rows when outputs is not a multiple of 4, or
    // every row (o = 0) without SSE.
    for (; o < layer.outputs; ++o) out[o] = dot(in, weights + static_cast<std::size_t>(o) * n, n);
    for (o = 0; o < layer.outputs; ++o) {
        const float v = out[o] + layer.bias[o];
        // The output layer uses the logistic sigmoid (v = 0 → 0.5); hidden layers use ReLU (v =
        // −1.2 → 0).
        out[o] = output_layer ? 1.0f / (1.0f + std::exp(-v)) : (v > 0.0f ? v : 0.0f);
    }
}

SurfFeatureMap::SurfFeatureMap(std::vector<SurfPatch> pool) : pool_(std::move(pool)), cached_(pool_.size()) {}

void SurfFeatureMap::compute(const std::uint8_t* window) {
    for (std::int32_t r = 0; r < kWindow; ++r) {
        const std::uint8_t* p = window + r * kWindow;
        // Border rows clamp to themselves, so row 0 takes a one-sided difference, below minus
        // itself.
        const std::uint8_t* above = window + (r == 0 ? 0 : r - 1) * kWindow;
        const std::uint8_t* below = window + (r == kWindow - 1 ? r : r + 1) * kWindow;
        // A one-sided difference spans one pixel, not two, so it is doubled to match the scale of
        // a central difference.
        const std::int32_t y_factor = (r == 0 || r == kWindow - 1) ? 2 : 1;
        // Row-major storage with kSurfChannels consecutive ints per pixel. Each cell holds the
        // row's running sum plus the integral cell directly above.
        std::int32_t* out = integral_.data() + r * kWindow * kSurfChannels;
        // For row 0, zero_row_ acts as the all-zero row above the image.
        const std::int32_t* prev = r == 0 ? zero_row_.data() : out - kWindow * kSurfChannels;
#ifdef VANTORA_FACE_SSE
        // Channel masks by the sign of the other gradient: lanes (v, |v|) kept when it is not
        // negative, lanes (v, |v|) of the upper pair kept when it is.
        const __m128i keep[2] = {_mm_setr_epi32(-1, -1, 0, 0), _mm_setr_epi32(0, 0, -1, -1)};
        __m128i sum_x = _mm_setzero_si128();
        __m128i sum_y = _mm_setzero_si128();
#else
        std::array<std::int32_t, kSurfChannels> sums{};
#endif
        for (std::int32_t c = 0; c < kWindow; ++c) {
            std::int32_t gx;
            if (c == 0) {
                // Example: p[0] = 10 and p[1] = 16 give gx = 12.
                gx = (p[1] - p[0]) * 2;
            } else if (c == kWindow - 1) {
                gx = (p[c] - p[c - 1]) * 2;
            } else {
                gx = p[c + 1] - p[c - 1];
            }
            const std::int32_t gy = (below[c] - above[c]) * y_factor;
            const std::int32_t ax = gx < 0 ? -gx : gx;
            const std::int32_t ay = gy < 0 ? -gy : gy;
#ifdef VANTORA_FACE_SSE
            // When gy ≥ 0, (gx, |gx|) go to channels 0–1; otherwise they go to 2–3. vy does the
            // same for channels 4–7, keyed on the sign of gx.
            const __m128i vx = _mm_and_si128(_mm_setr_epi32(gx, ax, gx, ax), keep[gy < 0 ? 1 : 0]);
            const __m128i vy = _mm_and_si128(_mm_setr_epi32(gy, ay, gy, ay), keep[gx < 0 ? 1 : 0]);
            sum_x = _mm_add_epi32(sum_x, vx);
            sum_y = _mm_add_epi32(sum_y, vy);
            // Unaligned loads and stores are used because the int32 rows are not guaranteed to be
            // 16-byte aligned. cell + 1 holds channels 4–7.
            const auto* up = reinterpret_cast<const __m128i*>(prev + c * kSurfChannels);
            auto* cell = reinterpret_cast<__m128i*>(out + c * kSurfChannels);
            _mm_storeu_si128(cell, _mm_add_epi32(sum_x, _mm_loadu_si128(up)));
            _mm_storeu_si128(cell + 1, _mm_add_epi32(sum_y, _mm_loadu_si128(up + 1)));
#else
            // Example: gx = −3, gy = 5 adds −3 to channel 0 and 3 to channel 1, because gy ≥ 0. It
            // adds 5 to channels 6 and 7, because gx < 0.
            const bool y_up = gy >= 0;
            const bool x_up = gx >= 0;
            sums[0] += y_up ? gx : 0;
            sums[1] += y_up ? ax : 0;
            sums[2] += y_up ? 0 : gx;
            sums[3] += y_up ? 0 : ax;
            sums[4] += x_up ? gy : 0;
            sums[5] += x_up ? ay : 0;
            sums[6] += x_up ? 0 : gy;
            sums[7] += x_up ? 0 : ay;
            for (std::int32_t k = 0; k < kSurfChannels; ++k) {
                out[c * kSurfChannels + k] = sums[k] + prev[c * kSurfChannels + k];
            }
#endif
        }
    }
    // Marks every cached feature stale, so feature() recomputes it from the new integral image.
    for (auto& entry : cached_) entry.valid = false;
}

void SurfFeatureMap::box_sum(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                             std::int32_t* out) const {
    const auto at = [&](std::int32_t r, std::int32_t c) {
        return integral_.data() + (r * kWindow + c) * kSurfChannels;
    };
    // With an inclusive integral I, the sum is I(b−1, r−1) − I(t−1, r−1) − I(b−1, l−1) + I(t−1,
    // l−1). Corners at row or column −1 count as zero. This requires top < bottom and left <
    // right, all inside the window.
    const std::int32_t* br = at(bottom - 1, right - 1);
    const std::int32_t* tr = top > 0 ? at(top - 1, right - 1) : nullptr;
    const std::int32_t* bl = left > 0 ? at(bottom - 1, left - 1) : nullptr;
    const std::int32_t* tl = top > 0 && left > 0 ? at(top - 1, left - 1) : nullptr;
    for (std::int32_t k = 0; k < kSurfChannels; ++k) {
        std::int32_t v = br[k];
        if (tr != nullptr) v -= tr[k];
        if (bl != nullptr) v -= bl[k];
        if (tl != nullptr) v += tl[k];
        out[k] = v;
    }
}

void SurfFeatureMap::compute_feature(const SurfPatch& patch, float* out) const {
    std::array<std::int32_t, kSurfFeatureDim> raw{};
    // Splits the patch into 2 × 2 cells; an odd size drops its last row or column (a width of 7
    // gives two cells 3 wide).
    const std::int32_t cell_w = patch.width / 2;
    const std::int32_t cell_h = patch.height / 2;
    std::int32_t* dest = raw.data();
    // Cells are stored top-left, top-right, bottom-left, bottom-right, each contributing eight
    // channel sums.
    for (std::int32_t cy = 0; cy < 2; ++cy) {
        for (std::int32_t cx = 0; cx < 2; ++cx) {
            const std::int32_t top = patch.y + cy * cell_h;
            const std::int32_t left = patch.x + cx * cell_w;
            box_sum(top, left, top + cell_h, left + cell_w, dest);
            dest += kSurfChannels;
        }
    }
    // The engine squares in 32 bits (wrapping for extreme contrast) before widening.
    double squares = 0.0;
    for (auto v : raw) {
        const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(v));
        squares += static_cast<double>(square);
    }
    // A flat patch has all sums zero, and gives a zero vector instead of dividing by zero.
    if (squares != 0) {
        const float norm = static_cast<float>(std::sqrt(squares));
        for (std::int32_t i = 0; i < kSurfFeatureDim; ++i) out[i] = static_cast<float>(raw[i]) / norm;
    } else {
        std::fill(out, out + kSurfFeatureDim, 0.0f);
    }
}

}  // namespace vantora::face_detail
