/*
 * Builds the engine's bilinear sampling tables and applies them. make_taps gives source indices
 * and weights for columns and rows, blend_row forms the horizontal blends of one source row, and
 * blend_rows combines two such lines into destination bytes, driven by Resampler. In both the
 * scalar and SSE paths a double becomes a byte by 32-bit truncation, keeping the low byte.
 */
#include "services/clips/face_resample.hpp"

#include <cstring>

#include "services/clips/face_detail.hpp"

namespace vantora::face_detail {

namespace {

// The engine stores a double in a byte through a 32-bit integer conversion; for values outside
// 0 … 255 (bilinear extrapolation at the far edge when enlarging) that wraps, and so must this.
inline std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(value)); }

}  // namespace

void make_taps(std::int32_t from, std::int32_t to, Taps& taps) {
    taps.index.resize(to);
    taps.weight.resize(to);
    taps.rest.resize(to);
    // Positions are ratio × i with no half-pixel offset. Shrinking 10 to 8 gives ratio 1.25, so
    // column 7 samples 8.75: index 8, weight 0.75.
    const double ratio = static_cast<double>(from) / to;
    for (std::int32_t i = 0; i < to; ++i) {
        const double position = ratio * i;
        std::int32_t index = static_cast<std::int32_t>(position);
        // Clamping to from − 2 keeps index + 1 inside the source, so from must be at least 2. When
        // enlarging, the weight can then pass 1: going from 4 to 8, i = 7 gives position 3.5,
        // index 2, weight 1.5 and rest −0.5.
        index = index <= from - 2 ? index : from - 2;
        taps.index[i] = index;
        taps.weight[i] = position - index;
        taps.rest[i] = 1 - taps.weight[i];
    }
}

void blend_row(const std::uint8_t* row, const Taps& cols, double* out) {
    const auto n = static_cast<std::int32_t>(cols.index.size());
    const std::int32_t* index = cols.index.data();
    std::int32_t x = 0;
#ifdef VANTORA_FACE_SSE
    for (; x + 2 <= n; x += 2) {
        const std::int32_t i0 = index[x];
        const std::int32_t i1 = index[x + 1];
        // Two columns per step, with the same products and sum as the scalar line below.
        const __m128d left = _mm_setr_pd(row[i0], row[i1]);
        const __m128d right = _mm_setr_pd(row[i0 + 1], row[i1 + 1]);
        const __m128d value = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(cols.rest.data() + x), left),
                                         _mm_mul_pd(_mm_loadu_pd(cols.weight.data() + x), right));
        _mm_storeu_pd(out + x, value);
    }
#endif
    for (; x < n; ++x) out[x] = cols.rest[x] * row[index[x]] + cols.weight[x] * row[index[x] + 1];
}

void blend_rows(const double* top, const double* bottom, double rest_y, double weight_y, std::int32_t n,
                std::uint8_t* out) {
    std::int32_t x = 0;
#ifdef VANTORA_FACE_SSE
    const __m128d ry = _mm_set1_pd(rest_y);
    const __m128d wy = _mm_set1_pd(weight_y);
    // This shuffle control picks byte 0 of each 32-bit lane; the −1 entries produce zero bytes.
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

void resize_gray(const std::uint8_t* src, std::int32_t src_w, std::int32_t src_h, std::uint8_t* dest,
                 std::int32_t dest_w, std::int32_t dest_h, Taps& cols, Taps& rows, Resampler& resampler) {
    // Equal sizes copy the pixels unchanged instead of resampling.
    if (src_w == dest_w && src_h == dest_h) {
        std::memcpy(dest, src, static_cast<std::size_t>(src_w) * src_h);
        return;
    }
    make_taps(src_w, dest_w, cols);
    make_taps(src_h, dest_h, rows);
    // Destination rows are written with stride dest_w, so dest must hold dest_w × dest_h bytes.
    resampler.run(cols, rows, dest, dest_w, [&](std::int32_t r, double* out) {
        blend_row(src + static_cast<std::size_t>(r) * src_w, cols, out);
    });
}

}  // namespace vantora::face_detail
