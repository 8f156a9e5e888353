#include "services/clips/face_detector.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#define VANTORA_FACE_SSE 1
#endif

// Exactness: every float and double expression below is written in the engine's types and
// order, and this file is compiled without contraction into fused multiply-adds, so boxes and
// scores match the engine bit for bit. Integer sums may be formed in any order.

namespace vantora {

namespace {

constexpr std::int32_t kWindow = kSeetaWindowSize;
constexpr std::int32_t kWindowPixels = kWindow * kWindow;
// Channels of the SURF integral image: dx and |dx| split by the sign of dy, dy and |dy| split
// by the sign of dx.
constexpr std::int32_t kSurfChannels = 8;
// LAB windows pass only when the window's standard deviation exceeds this (flat areas never do).
constexpr float kMinWindowStdDev = 10.0f;
// Window merging: overlap (intersection over union) above which a window joins a stronger one.
constexpr float kStageMergeOverlap = 0.8f;
constexpr float kFinalMergeOverlap = 0.3f;
// First-hierarchy classifiers the scan evaluates side by side (the frontal model has 3).
constexpr std::size_t kMaxFirstClassifiers = 8;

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
    std::vector<std::uint8_t> taken(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        if (taken[s] != 0) continue;
        taken[s] = 1;
        merged.push_back(windows[s]);
        const Window& kept = windows[s];
        const float area1 = static_cast<float>(std::int64_t{kept.width} * kept.height);
        const float x1 = static_cast<float>(kept.x);
        const float y1 = static_cast<float>(kept.y);
        const float x2 = static_cast<float>(kept.x + kept.width - 1);
        const float y2 = static_cast<float>(kept.y + kept.height - 1);
        double& total = merged.back().score;
        for (std::size_t i = s + 1; i < count; ++i) {
            if (taken[i] != 0) continue;
            const Window& other = windows[i];
            const float x = std::max(x1, static_cast<float>(other.x));
            const float y = std::max(y1, static_cast<float>(other.y));
            const float w = std::min(x2, static_cast<float>(other.x + other.width - 1)) - x + 1;
            const float h = std::min(y2, static_cast<float>(other.y + other.height - 1)) - y + 1;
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

// The engine stores a double in a byte through a 32-bit integer conversion; for values outside
// 0 … 255 (bilinear extrapolation at the far edge when enlarging) that wraps, and so must this.
inline std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(value)); }

// Source column (or row) and weight for every destination column when resizing `from` pixels to
// `to`: the engine's bilinear sampling, clamped so the right-hand neighbour exists.
struct Taps {
    std::vector<std::int32_t> index;
    std::vector<double> weight;
    std::vector<double> rest;  // 1 − weight
};

void make_taps(std::int32_t from, std::int32_t to, Taps& taps) {
    taps.index.resize(to);
    taps.weight.resize(to);
    taps.rest.resize(to);
    const double ratio = static_cast<double>(from) / to;
    for (std::int32_t i = 0; i < to; ++i) {
        const double position = ratio * i;
        std::int32_t index = static_cast<std::int32_t>(position);
        index = index <= from - 2 ? index : from - 2;
        taps.index[i] = index;
        taps.weight[i] = position - index;
        taps.rest[i] = 1 - taps.weight[i];
    }
}

// Horizontal blends of one source row at every destination column: (1 − w)·row[i] + w·row[i + 1].
void blend_row(const std::uint8_t* row, const Taps& cols, double* out) {
    const auto n = static_cast<std::int32_t>(cols.index.size());
    const std::int32_t* index = cols.index.data();
    std::int32_t x = 0;
#ifdef VANTORA_FACE_SSE
    for (; x + 2 <= n; x += 2) {
        const std::int32_t i0 = index[x];
        const std::int32_t i1 = index[x + 1];
        const __m128d left = _mm_setr_pd(row[i0], row[i1]);
        const __m128d right = _mm_setr_pd(row[i0 + 1], row[i1 + 1]);
        const __m128d value = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(cols.rest.data() + x), left),
                                         _mm_mul_pd(_mm_loadu_pd(cols.weight.data() + x), right));
        _mm_storeu_pd(out + x, value);
    }
#endif
    for (; x < n; ++x) out[x] = cols.rest[x] * row[index[x]] + cols.weight[x] * row[index[x] + 1];
}

// One destination row from the blends of its two source rows: (1 − wy)·top + wy·bottom.
void blend_rows(const double* top, const double* bottom, double rest_y, double weight_y, std::int32_t n,
                std::uint8_t* out) {
    std::int32_t x = 0;
#ifdef VANTORA_FACE_SSE
    const __m128d ry = _mm_set1_pd(rest_y);
    const __m128d wy = _mm_set1_pd(weight_y);
    const __m128i low_bytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (; x + 4 <= n; x += 4) {
        const __m128d a = _mm_add_pd(_mm_mul_pd(ry, _mm_loadu_pd(top + x)), _mm_mul_pd(wy, _mm_loadu_pd(bottom + x)));
        const __m128d b =
            _mm_add_pd(_mm_mul_pd(ry, _mm_loadu_pd(top + x + 2)), _mm_mul_pd(wy, _mm_loadu_pd(bottom + x + 2)));
        // Truncation to 32 bits, then the low byte of each: what a scalar store of the double does.
        const __m128i ints = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        const std::int32_t packed = _mm_cvtsi128_si32(_mm_shuffle_epi8(ints, low_bytes));
        std::memcpy(out + x, &packed, 4);
    }
#endif
    for (; x < n; ++x) out[x] = to_byte(rest_y * top[x] + weight_y * bottom[x]);
}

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
                 std::int32_t dest_w, std::int32_t dest_h, Taps& cols, Taps& rows, Resampler& resampler) {
    if (src_w == dest_w && src_h == dest_h) {
        std::memcpy(dest, src, static_cast<std::size_t>(src_w) * src_h);
        return;
    }
    make_taps(src_w, dest_w, cols);
    make_taps(src_h, dest_h, rows);
    resampler.run(cols, rows, dest, dest_w, [&](std::int32_t r, double* out) {
        blend_row(src + static_cast<std::size_t>(r) * src_w, cols, out);
    });
}

// ---- LAB features -------------------------------------------------------------------------

// LAB value of every position (r, c) with r ≤ height − 9, c ≤ width − 9: one bit per 3 × 3 cell
// around the centre cell of a 9 × 9 block, set when the centre cell's sum is at least the cell's.
// Bits, clockwise from the top-left cell: 0x80 0x40 0x20 / 0x08 / 0x01 0x02 0x04 / 0x10.
class LabFeatureMap {
public:
    void compute(const std::uint8_t* image, std::int32_t width, std::int32_t height) {
        width_ = width;
        const std::size_t size = static_cast<std::size_t>(width) * height;
        row_sums_.resize(size);
        cell_sums_.resize(size);
        values_.resize(size);
        // Sums of 3 pixels across, then of 3 of those down (at most 9 × 255: fits 16 bits).
        for (std::int32_t r = 0; r < height; ++r) {
            const std::uint8_t* in = image + static_cast<std::size_t>(r) * width;
            std::int16_t* out = row_sums_.data() + static_cast<std::size_t>(r) * width;
            std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
            const __m128i zero = _mm_setzero_si128();
            const auto widen = [&](const std::uint8_t* p) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            };
            for (; c + 10 <= width; c += 8) {
                const __m128i sum = _mm_add_epi16(_mm_add_epi16(widen(in + c), widen(in + c + 1)), widen(in + c + 2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sum);
            }
#endif
            for (; c + 2 < width; ++c) out[c] = static_cast<std::int16_t>(in[c] + in[c + 1] + in[c + 2]);
        }
        for (std::int32_t r = 0; r + 2 < height; ++r) {
            const std::int16_t* a = row_sums_.data() + static_cast<std::size_t>(r) * width;
            const std::int16_t* b = a + width;
            const std::int16_t* c3 = b + width;
            std::int16_t* out = cell_sums_.data() + static_cast<std::size_t>(r) * width;
            std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
            const auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            for (; c + 10 <= width; c += 8) {
                const __m128i sum = _mm_add_epi16(_mm_add_epi16(load(a + c), load(b + c)), load(c3 + c));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sum);
            }
#endif
            for (; c + 2 < width; ++c) out[c] = static_cast<std::int16_t>(a[c] + b[c] + c3[c]);
        }
        for (std::int32_t r = 0; r + 8 < height; ++r) compute_row(r);
    }

    const std::uint8_t* data() const { return values_.data(); }

private:
    void compute_row(std::int32_t r) {
        const std::int32_t w = width_;
        const std::int16_t* top = cell_sums_.data() + static_cast<std::size_t>(r) * w;
        const std::int16_t* mid = top + 3 * w;
        const std::int16_t* low = top + 6 * w;
        std::uint8_t* out = values_.data() + static_cast<std::size_t>(r) * w;
        const std::int32_t last = w - 9;
        std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
        const auto bit = [](__m128i centre, const std::int16_t* cell, std::int16_t value) {
            const __m128i above = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell)), centre);
            return _mm_andnot_si128(above, _mm_set1_epi16(value));
        };
        for (; c + 7 <= last; c += 8) {
            const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + c + 3));
            __m128i v = bit(centre, top + c, 0x80);
            v = _mm_or_si128(v, bit(centre, top + c + 3, 0x40));
            v = _mm_or_si128(v, bit(centre, top + c + 6, 0x20));
            v = _mm_or_si128(v, bit(centre, mid + c + 6, 0x08));
            v = _mm_or_si128(v, bit(centre, low + c + 6, 0x01));
            v = _mm_or_si128(v, bit(centre, low + c + 3, 0x02));
            v = _mm_or_si128(v, bit(centre, low + c, 0x04));
            v = _mm_or_si128(v, bit(centre, mid + c, 0x10));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(v, v));
        }
#endif
        for (; c <= last; ++c) {
            const std::int16_t centre = mid[c + 3];
            std::uint8_t v = 0;
            v |= centre >= top[c] ? 0x80 : 0;
            v |= centre >= top[c + 3] ? 0x40 : 0;
            v |= centre >= top[c + 6] ? 0x20 : 0;
            v |= centre >= mid[c + 6] ? 0x08 : 0;
            v |= centre >= low[c + 6] ? 0x01 : 0;
            v |= centre >= low[c + 3] ? 0x02 : 0;
            v |= centre >= low[c] ? 0x04 : 0;
            v |= centre >= mid[c] ? 0x10 : 0;
            out[c] = v;
        }
    }

    std::int32_t width_ = 0;
    std::vector<std::int16_t> row_sums_;
    std::vector<std::int16_t> cell_sums_;
    std::vector<std::uint8_t> values_;
};

// Standard deviation of a 40 × 40 window, as the engine forms it from integer sums.
float window_std_dev(const std::uint8_t* image, std::int32_t stride) {
    std::int32_t sum = 0;
    std::uint32_t squares = 0;
#ifdef VANTORA_FACE_SSE
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    __m128i square_sums = zero;
    const auto add = [&](__m128i bytes) {
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        square_sums = _mm_add_epi32(square_sums, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    };
    for (std::int32_t r = 0; r < kWindow; ++r) {
        const std::uint8_t* row = image + static_cast<std::size_t>(r) * stride;
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
        add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 32)));
    }
    sum = _mm_cvtsi128_si32(sums) + _mm_extract_epi32(sums, 2);
    square_sums = _mm_add_epi32(square_sums, _mm_shuffle_epi32(square_sums, _MM_SHUFFLE(1, 0, 3, 2)));
    square_sums = _mm_add_epi32(square_sums, _mm_shuffle_epi32(square_sums, _MM_SHUFFLE(2, 3, 0, 1)));
    squares = static_cast<std::uint32_t>(_mm_cvtsi128_si32(square_sums));
#else
    for (std::int32_t r = 0; r < kWindow; ++r) {
        const std::uint8_t* row = image + static_cast<std::size_t>(r) * stride;
        for (std::int32_t c = 0; c < kWindow; ++c) {
            sum += row[c];
            squares += static_cast<std::uint32_t>(row[c]) * row[c];
        }
    }
#endif
    const double area = kWindowPixels;
    const double mean = sum / area;
    const double m2 = squares / area;
    return static_cast<float>(std::sqrt(m2 - mean * mean));
}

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
    unsigned passes4(const std::uint8_t* const* windows, float* scores) const {
        const std::size_t count = offsets.size();
        const float* table = weights.data();
        const std::int32_t* offset = offsets.data();
        float s0 = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;
        float s3 = 0.0f;
        unsigned alive = 0xF;
        std::size_t i = 0;
        // All four sums advance together while at least two windows are still in.
        while (i < count) {
            for (std::int32_t j = 0; j < kLabGroupSize; ++j, ++i) {
                const float* weights_i = table + i * kLabBins;
                const std::int32_t at = offset[i];
                s0 += weights_i[windows[0][at]];
                s1 += weights_i[windows[1][at]];
                s2 += weights_i[windows[2][at]];
                s3 += weights_i[windows[3][at]];
            }
            const float threshold = thresholds[i - 1];
            const float sums[4] = {s0, s1, s2, s3};
            for (int k = 0; k < 4; ++k) {
                if ((alive & (1u << k)) != 0 && sums[k] < threshold) {
                    alive &= ~(1u << k);
                    scores[k] = sums[k];
                }
            }
            if ((alive & (alive - 1)) == 0) break;  // none or one left
        }
        const float sums[4] = {s0, s1, s2, s3};
        for (int k = 0; k < 4; ++k) {
            if ((alive & (1u << k)) == 0) continue;
            scores[k] = sums[k];
            if (!finish(windows[k], i, scores[k])) alive &= ~(1u << k);
        }
        return alive;
    }

private:
    // The remaining groups, from base classifier `from`, for one window whose sum so far is `score`.
    bool finish(const std::uint8_t* window, std::size_t from, float& score) const {
        const std::size_t count = offsets.size();
        const float* table = weights.data();
        float s = score;
        for (std::size_t i = from; i < count;) {
            for (std::int32_t j = 0; j < kLabGroupSize; ++j, ++i) s += table[i * kLabBins + window[offsets[i]]];
            if (s < thresholds[i - 1]) {
                score = s;
                return false;
            }
        }
        score = s;
        return true;
    }
};

// ---- SURF features and the perceptrons ------------------------------------------------------

// Inner product summed like the engine's SSE code: four running lanes over groups of four
// (leaving the last 1–4 values out), the lanes added left to right, then the rest one by one.
inline float dot(const float* x, const float* w, std::int32_t n) {
    std::int32_t i = 0;
    float sum;
#ifdef VANTORA_FACE_SSE
    __m128 acc = _mm_setzero_ps();
    for (; i < n - 4; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(w + i)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
    float lanes[4] = {0, 0, 0, 0};
    for (; i < n - 4; i += 4) {
        for (int k = 0; k < 4; ++k) lanes[k] = lanes[k] + x[i + k] * w[i + k];
    }
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < n; ++i) sum += x[i] * w[i];
    return sum;
}

// One layer: out[o] = activation(dot(in, row o) + bias[o]). Four rows share each input load.
void run_layer(const MlpLayer& layer, const float* in, float* out, bool output_layer) {
    const std::int32_t n = layer.inputs;
    const float* weights = layer.weights.data();
    std::int32_t o = 0;
#ifdef VANTORA_FACE_SSE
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
    for (; o < layer.outputs; ++o) out[o] = dot(in, weights + static_cast<std::size_t>(o) * n, n);
    for (o = 0; o < layer.outputs; ++o) {
        const float v = out[o] + layer.bias[o];
        out[o] = output_layer ? 1.0f / (1.0f + std::exp(-v)) : (v > 0.0f ? v : 0.0f);
    }
}

class SurfFeatureMap {
public:
    explicit SurfFeatureMap(std::vector<SurfPatch> pool) : pool_(std::move(pool)), cached_(pool_.size()) {}

    // Gradients of a 40 × 40 window (central differences, one-sided and doubled at the borders)
    // summed into an inclusive integral image of the eight channels, stored pixel by pixel.
    void compute(const std::uint8_t* window) {
        for (std::int32_t r = 0; r < kWindow; ++r) {
            const std::uint8_t* p = window + r * kWindow;
            const std::uint8_t* above = window + (r == 0 ? 0 : r - 1) * kWindow;
            const std::uint8_t* below = window + (r == kWindow - 1 ? r : r + 1) * kWindow;
            const std::int32_t y_factor = (r == 0 || r == kWindow - 1) ? 2 : 1;
            std::int32_t* out = integral_.data() + r * kWindow * kSurfChannels;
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
                const __m128i vx = _mm_and_si128(_mm_setr_epi32(gx, ax, gx, ax), keep[gy < 0 ? 1 : 0]);
                const __m128i vy = _mm_and_si128(_mm_setr_epi32(gy, ay, gy, ay), keep[gx < 0 ? 1 : 0]);
                sum_x = _mm_add_epi32(sum_x, vx);
                sum_y = _mm_add_epi32(sum_y, vy);
                const auto* up = reinterpret_cast<const __m128i*>(prev + c * kSurfChannels);
                auto* cell = reinterpret_cast<__m128i*>(out + c * kSurfChannels);
                _mm_storeu_si128(cell, _mm_add_epi32(sum_x, _mm_loadu_si128(up)));
                _mm_storeu_si128(cell + 1, _mm_add_epi32(sum_y, _mm_loadu_si128(up + 1)));
#else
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
        for (auto& entry : cached_) entry.valid = false;
    }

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
    void box_sum(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t* out) const {
        const auto at = [&](std::int32_t r, std::int32_t c) {
            return integral_.data() + (r * kWindow + c) * kSurfChannels;
        };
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

    void compute_feature(const SurfPatch& patch, float* out) const {
        std::array<std::int32_t, kSurfFeatureDim> raw{};
        const std::int32_t cell_w = patch.width / 2;
        const std::int32_t cell_h = patch.height / 2;
        std::int32_t* dest = raw.data();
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
        if (squares != 0) {
            const float norm = static_cast<float>(std::sqrt(squares));
            for (std::int32_t i = 0; i < kSurfFeatureDim; ++i) out[i] = static_cast<float>(raw[i]) / norm;
        } else {
            std::fill(out, out + kSurfFeatureDim, 0.0f);
        }
    }

    std::vector<SurfPatch> pool_;
    std::vector<Cached> cached_;
    std::array<std::int32_t, kWindowPixels * kSurfChannels> integral_{};
    std::array<std::int32_t, kWindow * kSurfChannels> zero_row_{};
};

}  // namespace

struct FaceDetector::Impl {
    FaceDetectorSettings settings;
    float max_scale = 1.0f;
    std::vector<LabClassifier> first;
    // Later hierarchies: per classifier its stages and window sources.
    struct Refiner {
        std::vector<SurfMlpStage> stages;
        std::vector<std::int32_t> sources;
    };
    std::vector<std::vector<Refiner>> refiners;

    LabFeatureMap lab;
    SurfFeatureMap surf{surf_feature_pool()};
    std::vector<std::uint8_t> level;
    Taps cols;
    Taps rows;
    Resampler resampler;
    std::vector<std::uint8_t> padded_row;
    std::array<std::uint8_t, kWindowPixels> window{};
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
    if (auto checked = check_seeta_model(model); !checked) return std::unexpected(checked.error());
    if (model.hierarchies.front().size() > kMaxFirstClassifiers) {
        return std::unexpected(fmt::format("Face model has {} first-hierarchy classifiers (at most {} supported)",
                                           model.hierarchies.front().size(), kMaxFirstClassifiers));
    }

    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->max_scale = kWindow / static_cast<float>(settings.min_face_size);
    for (auto& classifier : model.hierarchies.front()) {
        auto& stage = std::get<LabBoostedStage>(classifier.stages.front());
        impl->first.push_back({std::move(stage.points), std::move(stage.thresholds), std::move(stage.weights), {}});
    }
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

FaceDetector::FaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

// First hierarchy: every window of every pyramid level, largest level first. Level sizes and the
// window's place in the picture use the engine's float arithmetic.
std::vector<FaceBox> FaceDetector::detect(const GrayImage& image) {
    Impl& d = *impl_;
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return {};
    }
    const std::size_t first_count = d.first.size();
    std::vector<std::vector<Window>> proposals(first_count);

    const std::int32_t min_side = std::min(image.width, image.height);
    const float min_scale = static_cast<float>(kWindow) / min_side;
    for (float scale = d.max_scale; scale >= min_scale; scale *= d.settings.pyramid_scale_factor) {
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
        for (auto& classifier : d.first) classifier.place(level_w);

        Window found;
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
                    passed[i] = d.first[i].passes4(features.data(), scores[i].data());
                    any |= passed[i];
                }
                if (any == 0) continue;
                for (int k = 0; k < in_group; ++k) {
                    if ((any & (1u << k)) == 0) continue;
                    // Flat windows (standard deviation up to 10) are never faces.
                    if (!(window_std_dev(pixels + row + xs[k], level_w) > kMinWindowStdDev)) continue;
                    found.x = static_cast<std::int32_t>(xs[k] / scale + 0.5);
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
            const std::int32_t target = refiner.sources.front();
            targets[j] = target;
            auto& boxes = proposals[target];
            boxes.clear();
            for (auto source : refiner.sources) boxes.insert(boxes.end(), merged[source].begin(), merged[source].end());

            for (std::size_t k = 0; k < refiner.stages.size(); ++k) {
                std::size_t kept = 0;
                for (std::size_t m = 0; m < boxes.size(); ++m) {
                    const Window box = boxes[m];
                    if (box.x + box.width <= 0 || box.y + box.height <= 0) continue;
                    if (!crop_window(image, box)) continue;
                    float score = 0;
                    if (!classify(refiner.stages[k], score, outputs)) continue;
                    const float x = static_cast<float>(box.x);
                    const float y = static_cast<float>(box.y);
                    const float w = static_cast<float>(box.width);
                    const float hgt = static_cast<float>(box.height);
                    Window& out = boxes[kept++];
                    out.width = static_cast<std::int32_t>((outputs[3] * 2 - 1) * w + w + 0.5);
                    out.height = out.width;
                    out.x = static_cast<std::int32_t>((outputs[1] * 2 - 1) * w + x + (w - out.width) * 0.5 + 0.5);
                    out.y = static_cast<std::int32_t>((outputs[2] * 2 - 1) * hgt + y + (hgt - out.height) * 0.5 + 0.5);
                    out.score = score;
                }
                boxes.resize(kept);
                const bool last_stage = k + 1 == refiner.stages.size();
                if (!last_stage) {
                    merge_windows(boxes, merged[target], kStageMergeOverlap);
                    boxes = merged[target];
                } else if (last_hierarchy) {
                    merge_windows(boxes, merged[target], kFinalMergeOverlap);
                    boxes = merged[target];
                }
            }
        }
        for (std::size_t j = 0; j < targets.size(); ++j) merged[j] = proposals[targets[j]];
    }
}

// The box's pixels (zero outside the picture) resized to the 40 × 40 window. Boxes the engine
// cannot sample (narrower than 2 pixels, or starting right of or below the picture, where it
// reads outside its buffers) are dropped.
bool FaceDetector::Impl::crop_window(const GrayImage& image, const Window& box) {
    if (box.width < 2 || box.height < 2 || box.x >= image.width || box.y >= image.height) return false;
    make_taps(box.width, kWindow, cols);
    make_taps(box.height, kWindow, rows);
    const bool inside = box.x >= 0 && box.x + box.width <= image.width;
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
    surf.compute(window.data());
    float* input = mlp_input.data();
    for (auto id : stage.feature_ids) {
        std::memcpy(input, surf.feature(id - 1), kSurfFeatureDim * sizeof(float));
        input += kSurfFeatureDim;
    }
    const float* in = mlp_input.data();
    float* buffers[2] = {mlp_a.data(), mlp_b.data()};
    for (std::size_t l = 0; l < stage.layers.size(); ++l) {
        const bool output_layer = l + 1 == stage.layers.size();
        float* out = buffers[l % 2];
        run_layer(stage.layers[l], in, out, output_layer);
        in = out;
    }
    std::memcpy(outputs.data(), in, kSurfOutputs * sizeof(float));
    score = outputs[0];
    return outputs[0] > stage.threshold;
}

}  // namespace vantora
